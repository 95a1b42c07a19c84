/*
 * Defines the integer position of a chunk, with conversion to voxels, wrapping moves, a total
 * order, a distance and a hash. Equality, ordering and hashing let it serve as a key in ordered
 * and unordered containers alike. The arithmetic widens to 64 bits or goes through unsigned
 * values, so that extreme indices do not overflow a signed 32-bit integer.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "core/Worlds/VoxelCoord.hpp"

namespace Kestrelmoor::Core::Worlds {

// A chunk of 32x32x32 voxels, by signed 32-bit chunk indices (Y vertical).
struct ChunkCoord {
    std::int32_t X = 0;
    std::int32_t Y = 0;
    std::int32_t Z = 0;

    constexpr ChunkCoord() = default;
    constexpr ChunkCoord(std::int32_t x, std::int32_t y, std::int32_t z) : X(x), Y(y), Z(z) {}

    // The chunk's minimum voxel.
    constexpr VoxelCoord Origin() const
    {
        // Widened before multiplying, as an index times 32 may not fit 32 bits. Chunk -1 starts at
        // voxel -32 and ends at -1.
        return {static_cast<std::int64_t>(X) * 32, static_cast<std::int64_t>(Y) * 32,
                static_cast<std::int64_t>(Z) * 32};
    }

    // Moved by whole chunks, wrapping around at 32 bits.
    constexpr ChunkCoord Offset(std::int32_t dx, std::int32_t dy, std::int32_t dz) const
    {
        return {Wrap(X, dx), Wrap(Y, dy), Wrap(Z, dz)};
    }

    // -1, 0 or +1 by X, then Y, then Z.
    static constexpr int Compare(const ChunkCoord& a, const ChunkCoord& b)
    {
        // Compared rather than subtracted, because the difference of two far-apart indices could
        // overflow.
        if (a.X != b.X)
            return a.X < b.X ? -1 : 1;
        if (a.Y != b.Y)
            return a.Y < b.Y ? -1 : 1;
        if (a.Z != b.Z)
            return a.Z < b.Z ? -1 : 1;
        return 0;
    }

    // The largest of |dx|, |dy|, |dz| in chunks, computed wide so it cannot overflow.
    static constexpr std::int64_t ChebyshevDistance(const ChunkCoord& a, const ChunkCoord& b)
    {
        const std::int64_t dx = Abs(static_cast<std::int64_t>(a.X) - b.X);
        const std::int64_t dy = Abs(static_cast<std::int64_t>(a.Y) - b.Y);
        const std::int64_t dz = Abs(static_cast<std::int64_t>(a.Z) - b.Z);
        return dx > dy ? (dx > dz ? dx : dz) : (dy > dz ? dy : dz);
    }

    std::string ToString() const;

    friend constexpr bool operator==(const ChunkCoord&, const ChunkCoord&) = default;
    friend constexpr bool operator<(const ChunkCoord& a, const ChunkCoord& b) { return Compare(a, b) < 0; }

private:
    static constexpr std::int64_t Abs(std::int64_t v) { return v < 0 ? -v : v; }
    static constexpr std::int32_t Wrap(std::int32_t a, std::int32_t d)
    {
        // Unsigned addition wraps where signed overflow would be undefined: 2147483647 moved by 1
        // becomes -2147483648.
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(d));
    }
};

} // namespace Kestrelmoor::Core::Worlds

template <>
struct std::hash<Kestrelmoor::Core::Worlds::ChunkCoord> {
    std::size_t operator()(const Kestrelmoor::Core::Worlds::ChunkCoord& c) const noexcept
    {
        // The cast to unsigned keeps a negative index from being sign-extended to 64 bits: -1
        // enters as 0xFFFFFFFF. Each further step mixes in shifted copies of h, so the result
        // depends on the order of the indices.
        std::uint64_t h = static_cast<std::uint32_t>(c.X) * 0x9E3779B97F4A7C15ull;
        h ^= static_cast<std::uint32_t>(c.Y) * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
        h ^= static_cast<std::uint32_t>(c.Z) * 0x165667B19E3779F9ull + (h << 6) + (h >> 2);
        return static_cast<std::size_t>(h);
    }
};
