#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace Kestrelmoor::WorldGen::Wfc {

// A side of a square cell. On a grid North is row y - 1 and East column x + 1; on the ground plane
// North is -Z and East is +X, so a grid row is a z coordinate. Side d faces side (d + 2) mod 4 of
// the neighbour.
enum class Direction : std::uint8_t {
    North = 0,
    East = 1,
    South = 2,
    West = 3,
};

inline constexpr std::array<Direction, 4> AllDirections{Direction::North, Direction::East, Direction::South,
                                                        Direction::West};

// The neighbour's side that faces side d.
constexpr Direction Opposite(Direction d)
{
    return static_cast<Direction>((static_cast<std::uint8_t>(d) + 2) & 3);
}

// Step to the neighbour across side d: x (East +1) and z / grid row (North -1).
constexpr int OffsetX(Direction d)
{
    constexpr std::array<int, 4> dx{0, 1, 0, -1};
    return dx[static_cast<std::uint8_t>(d)];
}

constexpr int OffsetZ(Direction d)
{
    constexpr std::array<int, 4> dz{-1, 0, 1, 0};
    return dz[static_cast<std::uint8_t>(d)];
}

// The side's bit in an edge mask (road edges, river edges): North 1, East 2, South 4, West 8.
constexpr std::uint8_t EdgeBit(Direction d)
{
    return static_cast<std::uint8_t>(1u << static_cast<std::uint8_t>(d));
}

constexpr std::string_view ToString(Direction d)
{
    constexpr std::array<std::string_view, 4> names{"North", "East", "South", "West"};
    const auto i = static_cast<std::uint8_t>(d);
    return i < names.size() ? names[i] : std::string_view("Unknown");
}

} // namespace Kestrelmoor::WorldGen::Wfc
