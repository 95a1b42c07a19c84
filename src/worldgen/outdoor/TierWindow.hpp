#pragma once

#include <cstdint>

#include "worldgen/outdoor/OutdoorHash.hpp"

namespace Kestrelmoor::WorldGen::Outdoor {

// The 16 x 16 windows in which every tier is solved and cached. Cell coordinates are signed
// 64-bit; cell arithmetic wraps around at 64 bits, so every coordinate has a window and a halo.
class TierWindow {
public:
    static constexpr std::int32_t Size = 16;
    static constexpr std::int32_t CellCount = Size * Size;

    // The window of a cell: floor division by 16 (cell -1 lies in window -1).
    static constexpr std::int64_t Of(std::int64_t cell) { return cell >> 4; }

    // The entry of a cell in its window's 256 entries (cell -1 has index 15 on its axis).
    static constexpr std::int32_t IndexOf(std::int64_t x, std::int64_t z)
    {
        return static_cast<std::int32_t>(((z & 15) << 4) | (x & 15));
    }

    // Global cell 16 * window + local, for local -1 ... 16 (the halo included).
    static constexpr std::int64_t CellOf(std::int64_t window, std::int32_t local)
    {
        return static_cast<std::int64_t>(static_cast<std::uint64_t>(window) * Size +
                                         static_cast<std::uint64_t>(static_cast<std::int64_t>(local)));
    }

    // The solver seed of window (wx, wz) of tier t (0 continent, 1 terrain, 2 region, 3 zone).
    static constexpr std::uint64_t Seed(std::uint64_t worldSeed, std::uint64_t tier, std::int64_t wx, std::int64_t wz)
    {
        return OutdoorHash::Hash(worldSeed, tier, wx, wz);
    }
};

} // namespace Kestrelmoor::WorldGen::Outdoor
