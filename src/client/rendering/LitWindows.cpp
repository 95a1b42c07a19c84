/*
 * Decides per voxel and hour whether a light is on: the clock gives an hour, the hour a per-mille
 * share, and a hash of position and hour is compared with that share. The answer is stable within
 * an hour and needs no stored state.
 */
#include "client/rendering/LitWindows.hpp"

#include <array>

#include "core/IntMath.hpp"

namespace Kestrelmoor::Client::Rendering {

namespace {

// Per-mille share of lit windows by hour: evening busiest, a few all night, none by day.
constexpr std::array<int, 24> PermilleByHour{
    150, 150, 150, 150, 150,                  // 0-4
    300, 300,                                 // 5-6
    0,   0,   0,   0,   0,   0,   0, 0, 0, 0, // 7-16
    600, 600, 600, 600, 600, 600,             // 17-22
    150,                                      // 23
};

} // namespace

int LitWindows::HourOf(std::int64_t ticks)
{
    // Tick -1 wraps to 863999, which the division below turns into hour 23; a plain remainder
    // would stay negative.
    const std::int64_t inDay = Core::FloorMod(ticks, TicksPerDay);
    return static_cast<int>(inDay / TicksPerHour);
}

int LitWindows::LitPermille(int hour)
{
    if (hour < 0 || hour >= static_cast<int>(PermilleByHour.size()))
        return 0;
    return PermilleByHour[static_cast<std::size_t>(hour)];
}

std::uint32_t LitWindows::Hash(std::int64_t x, std::int64_t y, std::int64_t z, std::uint32_t salt)
{
    std::uint32_t h = (static_cast<std::uint32_t>(x) * 0x9E3779B1u) ^ (static_cast<std::uint32_t>(y) * 0x85EBCA77u) ^
                      (static_cast<std::uint32_t>(z) * 0xC2B2AE3Du) ^ (salt * 0x27D4EB2Fu);
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

bool LitWindows::IsLit(std::int64_t x, std::int64_t y, std::int64_t z, int hour)
{
    const int permille = LitPermille(hour);
    // At 600 per mille a remainder of 599 is lit and 600 is not.
    return permille > 0 &&
           Hash(x, y, z, static_cast<std::uint32_t>(hour)) % 1000u < static_cast<std::uint32_t>(permille);
}

} // namespace Kestrelmoor::Client::Rendering
