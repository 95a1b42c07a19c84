#pragma once

#include <optional>
#include <string_view>

#include "client/config/FxMode.hpp"

namespace Kestrelmoor::Client::Rendering {

// Parsing, cycling and naming of the post-processing levels.
class FxModes {
public:
    // "off", "low" or "full" in any letter case; no value for anything else and for no text.
    static std::optional<FxMode> Parse(std::optional<std::string_view> text);

    // Off -> Low -> Full -> Off.
    static FxMode Next(FxMode mode);

    // The text shown when the level changes.
    static std::string_view Label(FxMode mode);
};

} // namespace Kestrelmoor::Client::Rendering
