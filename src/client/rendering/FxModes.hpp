#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace Kestrelmoor::Client::Rendering {

// The post-processing level.
enum class FxMode : std::int32_t { Off = 0, Low = 1, Full = 2 };

class FxModes {
public:
    // "off", "low" or "full" in any letter case; anything else is no mode.
    static std::optional<FxMode> Parse(std::string_view text);
};

} // namespace Kestrelmoor::Client::Rendering
