#pragma once

#include <cstdint>
#include <string_view>

namespace Kestrelmoor::Client::Rendering {

// Which windows and room lights are lit at night. The chunk shader evaluates the same hash per
// voxel (ShaderSource), so the CPU and the GPU agree bit for bit on every voxel and hour.
class LitWindows {
public:
    static constexpr std::int64_t TicksPerDay = 864000;
    static constexpr std::int64_t TicksPerHour = 36000;

    // Hour 0..23 of the world clock; negative clocks wrap into the previous day.
    static int HourOf(std::int64_t ticks);

    // Share of lit windows in thousandths for an hour; 0 for any value outside 0..23.
    static int LitPermille(int hour);

    // The lit-roll hash of a voxel's world coordinates, each taken as its unsigned 32-bit
    // (two's-complement) pattern, salted with the hour.
    static std::uint32_t Hash(std::int64_t x, std::int64_t y, std::int64_t z, std::uint32_t salt);

    // A voxel is lit when the hour's share is above 0 and its hash mod 1000 falls below it.
    static bool IsLit(std::int64_t x, std::int64_t y, std::int64_t z, int hour);

    // GLSL of the same rule: uint litHash(ivec3 voxel, uint salt) and
    // bool litWindow(ivec3 voxel, int hour, int permille), for inclusion in fragment stages.
    static constexpr std::string_view ShaderSource = R"GLSL(
uint litHash(ivec3 voxel, uint salt)
{
    uvec3 u = uvec3(voxel);
    uint h = (u.x * 0x9E3779B1u) ^ (u.y * 0x85EBCA77u) ^ (u.z * 0xC2B2AE3Du) ^ (salt * 0x27D4EB2Fu);
    h ^= h >> 15u;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12u;
    h *= 0x297A2D39u;
    h ^= h >> 15u;
    return h;
}

bool litWindow(ivec3 voxel, int hour, int permille)
{
    return permille > 0 && litHash(voxel, uint(hour)) % 1000u < uint(permille);
}
)GLSL";
};

} // namespace Kestrelmoor::Client::Rendering
