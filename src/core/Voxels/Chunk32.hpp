#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "core/Worlds/ChunkCoord.hpp"

namespace Kestrelmoor::Core::Voxels {

// One chunk of 32x32x32 material ids. Shared by pointer between caches, meshers and physics;
// once handed out by a chunk source its voxels no longer change.
class Chunk32 {
public:
    static constexpr int Size = 32;
    static constexpr int VoxelCount = Size * Size * Size;
    static constexpr int ByteCount = VoxelCount * 2;

    // Voxel (x, y, z) is element x + 32*z + 1024*y.
    std::array<std::uint16_t, VoxelCount> Voxels{};
    bool IsEmpty = true;
    std::int32_t X = 0;
    std::int32_t Y = 0;
    std::int32_t Z = 0;

    Chunk32() = default;
    explicit Chunk32(const Worlds::ChunkCoord& coord) : X(coord.X), Y(coord.Y), Z(coord.Z) {}

    Worlds::ChunkCoord Coord() const { return {X, Y, Z}; }

    static constexpr int Index(int x, int y, int z) { return x + Size * z + Size * Size * y; }

    std::uint16_t Get(int x, int y, int z) const { return Voxels[static_cast<std::size_t>(Index(x, y, z))]; }

    // The write primitive: a non-zero id clears IsEmpty; writing never sets it back.
    void Set(int x, int y, int z, std::uint16_t id)
    {
        Voxels[static_cast<std::size_t>(Index(x, y, z))] = id;
        if (id != 0)
            IsEmpty = false;
    }

    // Recomputes IsEmpty exactly.
    void Reindex();

    // XXH64, seed 0, over the 65,536 voxel bytes in little-endian order.
    std::uint64_t ComputeChecksum() const;
};

using Chunk32Ptr = std::shared_ptr<Chunk32>;

} // namespace Kestrelmoor::Core::Voxels
