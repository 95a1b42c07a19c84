#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "worldgen/wfc/Direction.hpp"

namespace Kestrelmoor::WorldGen::Wfc {

// One tile of a tiling problem: an id the caller gives meaning to, its share of the random roll
// and the labels of its sides. Two tiles may touch across an edge when the facing labels are equal.
struct TileDefinition {
    std::int32_t Id = 0;
    std::int32_t Weight = 1;
    // Side labels of a four-sided tile, used when Ports is absent.
    std::uint16_t North = 0;
    std::uint16_t East = 0;
    std::uint16_t South = 0;
    std::uint16_t West = 0;
    // Side labels of a tile with any number of sides; absent for a four-sided tile.
    std::optional<std::vector<std::uint16_t>> Ports;

    // A four-sided tile with the given id, weight and North, East, South, West labels.
    static TileDefinition Square(std::int32_t id, std::int32_t weight, std::uint16_t north = 0, std::uint16_t east = 0,
                                 std::uint16_t south = 0, std::uint16_t west = 0)
    {
        TileDefinition tile;
        tile.Id = id;
        tile.Weight = weight;
        tile.North = north;
        tile.East = east;
        tile.South = south;
        tile.West = west;
        return tile;
    }

    int PortCount() const { return Ports ? static_cast<int>(Ports->size()) : 4; }

    // The label of one of the four sides (anything past South is West).
    std::uint16_t Port(Direction d) const;

    // The label of side sideLabel: an element of Ports when present, else side 0-3.
    std::uint16_t Port(int sideLabel) const;

    friend bool operator==(const TileDefinition&, const TileDefinition&) = default;
};

} // namespace Kestrelmoor::WorldGen::Wfc
