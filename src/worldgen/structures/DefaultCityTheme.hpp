#pragma once

#include <memory>

#include "worldgen/tiers/CityTheme.hpp"

namespace Kestrelmoor::WorldGen::Structures {

// The one theme buildings take where no theme provider is given.
class DefaultCityTheme {
public:
    static constexpr const char* Name = "Kestrelmoor";

    // The shared default theme, built on first use.
    static const std::shared_ptr<const Tiers::CityTheme>& Instance();
};

} // namespace Kestrelmoor::WorldGen::Structures
