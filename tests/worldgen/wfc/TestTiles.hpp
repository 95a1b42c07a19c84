#pragma once

#include <cstdint>

#include "worldgen/wfc/TileDefinition.hpp"

namespace Kestrelmoor::WorldGen::Wfc {

// A four-sided tile with the given id, weight and North, East, South, West labels.
inline TileDefinition Tile(std::int32_t id, std::int32_t weight, std::uint16_t n, std::uint16_t e, std::uint16_t s,
                           std::uint16_t w)
{
    TileDefinition t;
    t.Id = id;
    t.Weight = weight;
    t.North = n;
    t.East = e;
    t.South = s;
    t.West = w;
    return t;
}

} // namespace Kestrelmoor::WorldGen::Wfc
