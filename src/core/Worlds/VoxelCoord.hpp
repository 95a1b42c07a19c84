#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace Kestrelmoor::Core::Worlds {

struct ChunkCoord;

// Three signed 32-bit values, each 0..31: a voxel's position inside its chunk.
struct LocalVoxel {
    std::int32_t X = 0;
    std::int32_t Y = 0;
    std::int32_t Z = 0;
    friend constexpr bool operator==(const LocalVoxel&, const LocalVoxel&) = default;
};

// A voxel of the world: signed 64-bit indices, Y vertical.
struct VoxelCoord {
    std::int64_t X = 0;
    std::int64_t Y = 0;
    std::int64_t Z = 0;

    constexpr VoxelCoord() = default;
    constexpr VoxelCoord(std::int64_t x, std::int64_t y, std::int64_t z) : X(x), Y(y), Z(z) {}

    // The chunk holding the voxel: floor division by 32 on each axis.
    ChunkCoord ToChunk() const;
    // The floor remainder of each field modulo 32.
    constexpr LocalVoxel LocalInChunk() const
    {
        return {static_cast<std::int32_t>(X & 31), static_cast<std::int32_t>(Y & 31),
                static_cast<std::int32_t>(Z & 31)};
    }

    std::string ToString() const;
    friend constexpr bool operator==(const VoxelCoord&, const VoxelCoord&) = default;
};

} // namespace Kestrelmoor::Core::Worlds

template <>
struct std::hash<Kestrelmoor::Core::Worlds::VoxelCoord> {
    std::size_t operator()(const Kestrelmoor::Core::Worlds::VoxelCoord& v) const noexcept
    {
        std::uint64_t h = static_cast<std::uint64_t>(v.X) * 0x9E3779B97F4A7C15ull;
        h ^= static_cast<std::uint64_t>(v.Y) * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
        h ^= static_cast<std::uint64_t>(v.Z) * 0x165667B19E3779F9ull + (h << 6) + (h >> 2);
        return static_cast<std::size_t>(h);
    }
};
