#pragma once

#include <cstdint>
#include <memory>

#include "worldgen/tiers/CityTheme.hpp"

namespace Kestrelmoor::WorldGen::Tiers {

// Where the map, the boards and the structures stage ask for the theme of the city around a point.
// Callable from any thread; the answer is a pure function of the world seed and the point.
class ICityThemeProvider {
public:
    virtual ~ICityThemeProvider() = default;

    // The theme of the city nearest to column (x, z), or null when there is none.
    virtual std::shared_ptr<const CityTheme> ThemeAt(std::int64_t x, std::int64_t z) const = 0;
};

} // namespace Kestrelmoor::WorldGen::Tiers
