#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace Kestrelmoor::WorldGen::Outdoor {

// The kind of a 4096-voxel terrain cell.
enum class TerrainKind : std::uint8_t {
    Water = 0,
    Beach = 1,
    FloodPlain = 2,
    Rolling = 3,
    Foothill = 4,
    Peak = 5,
    Lake = 6,
};

inline constexpr std::int32_t TerrainKindCount = 7;

// Open water and lakes: the kinds with no dry ground.
constexpr bool IsWater(TerrainKind kind)
{
    return kind == TerrainKind::Water || kind == TerrainKind::Lake;
}

constexpr std::string_view ToString(TerrainKind kind)
{
    constexpr std::array<std::string_view, TerrainKindCount> names{"Water",    "Beach", "FloodPlain", "Rolling",
                                                                   "Foothill", "Peak",  "Lake"};
    const auto i = static_cast<std::uint8_t>(kind);
    return i < names.size() ? names[i] : std::string_view("Unknown");
}

} // namespace Kestrelmoor::WorldGen::Outdoor
