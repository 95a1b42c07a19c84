/*
 * Defines the fixed-point position value and its std::hash, so that positions can be keys in
 * unordered containers. Equality and hash use the same three coordinates, which keeps equal
 * positions at equal hashes.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace Kestrelmoor::Simulation {

// A position in fixed units: 256 per voxel on each axis, Y up.
struct FixedPos {
    std::int64_t X = 0;
    std::int64_t Y = 0;
    std::int64_t Z = 0;

    std::string ToString() const;
    friend constexpr bool operator==(const FixedPos&, const FixedPos&) = default;
};

} // namespace Kestrelmoor::Simulation

template <>
struct std::hash<Kestrelmoor::Simulation::FixedPos> {
    std::size_t operator()(const Kestrelmoor::Simulation::FixedPos& p) const noexcept
    {
        // Unsigned arithmetic makes the overflow of these products well defined, also for negative
        // coordinates.
        std::uint64_t h = static_cast<std::uint64_t>(p.X) * 0x9E3779B97F4A7C15ull;
        h ^= static_cast<std::uint64_t>(p.Y) * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
        h ^= static_cast<std::uint64_t>(p.Z) * 0x165667B19E3779F9ull + (h << 6) + (h >> 2);
        return static_cast<std::size_t>(h);
    }
};
