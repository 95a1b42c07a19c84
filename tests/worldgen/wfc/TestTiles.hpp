#pragma once

#include <cstdint>

#include "worldgen/wfc/TileDefinition.hpp"

namespace Kestrelmoor::WorldGen::Wfc {

// A four-sided tile with the given id, weight and North, East, South, West labels.
inline TileDefinition Tile(std::int32_t id, std::int32_t weight, std::uint16_t n, std::uint16_t e, std::uint16_t s,
                           std::uint16_t w)
{
    return TileDefinition::Square(id, weight, n, e, s, w);
}

} // namespace Kestrelmoor::WorldGen::Wfc
