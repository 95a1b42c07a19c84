#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace Kestrelmoor::WorldGen::Structures {

// An axis-aligned box of voxels with half-open bounds: the minimum corner lies inside, the
// maximum corner outside. A box whose maximum is not above its minimum on some axis is empty.
struct VoxelBox {
    std::int64_t MinX = 0;
    std::int64_t MinY = 0;
    std::int64_t MinZ = 0;
    std::int64_t MaxX = 0;
    std::int64_t MaxY = 0;
    std::int64_t MaxZ = 0;

    constexpr std::int64_t SizeX() const { return MaxX - MinX; }
    constexpr std::int64_t SizeY() const { return MaxY - MinY; }
    constexpr std::int64_t SizeZ() const { return MaxZ - MinZ; }

    constexpr bool IsEmpty() const { return MinX >= MaxX || MinY >= MaxY || MinZ >= MaxZ; }

    constexpr bool Contains(std::int64_t x, std::int64_t y, std::int64_t z) const
    {
        return MinX <= x && x < MaxX && MinY <= y && y < MaxY && MinZ <= z && z < MaxZ;
    }

    // Whether the half-open ranges overlap on every axis; boxes that only touch do not. Emptiness
    // is not consulted, so a flat box still meets a box that straddles its plane.
    constexpr bool Intersects(const VoxelBox& other) const
    {
        return MinX < other.MaxX && other.MinX < MaxX && MinY < other.MaxY && other.MinY < MaxY &&
               MinZ < other.MaxZ && other.MinZ < MaxZ;
    }

    // The larger minima and the smaller maxima per axis; inverted (and so empty) when the boxes
    // do not overlap.
    constexpr VoxelBox Intersect(const VoxelBox& other) const
    {
        return {MinX > other.MinX ? MinX : other.MinX, MinY > other.MinY ? MinY : other.MinY,
                MinZ > other.MinZ ? MinZ : other.MinZ, MaxX < other.MaxX ? MaxX : other.MaxX,
                MaxY < other.MaxY ? MaxY : other.MaxY, MaxZ < other.MaxZ ? MaxZ : other.MaxZ};
    }

    std::string ToString() const;

    friend constexpr bool operator==(const VoxelBox&, const VoxelBox&) = default;
};

} // namespace Kestrelmoor::WorldGen::Structures

template <>
struct std::hash<Kestrelmoor::WorldGen::Structures::VoxelBox> {
    std::size_t operator()(const Kestrelmoor::WorldGen::Structures::VoxelBox& box) const noexcept;
};
