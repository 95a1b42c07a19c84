#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace Kestrelmoor::WorldGen::Structures {

// An axis-aligned box of voxels with half-open bounds: the minimum corner lies inside, the maximum
// corner outside. Used for building bounds, stamp bounds, clear boxes, shells and clearance queries.
struct VoxelBox {
    std::int64_t MinX = 0;
    std::int64_t MinY = 0;
    std::int64_t MinZ = 0;
    std::int64_t MaxX = 0;
    std::int64_t MaxY = 0;
    std::int64_t MaxZ = 0;

    // Negative for an inverted box.
    std::int64_t SizeX() const;
    std::int64_t SizeY() const;
    std::int64_t SizeZ() const;

    // True when any axis holds no voxel; an inverted box is empty.
    bool IsEmpty() const { return MinX >= MaxX || MinY >= MaxY || MinZ >= MaxZ; }

    bool Contains(std::int64_t x, std::int64_t y, std::int64_t z) const
    {
        return MinX <= x && x < MaxX && MinY <= y && y < MaxY && MinZ <= z && z < MaxZ;
    }

    // Whether the half-open ranges overlap on every axis. Boxes that only touch do not intersect.
    // Emptiness is deliberately not consulted: a flat box (MinX == MaxX == v) still intersects a box
    // whose x range holds v strictly inside; the clearance queries rely on that.
    bool Intersects(const VoxelBox& other) const
    {
        return MinX < other.MaxX && other.MinX < MaxX && MinY < other.MaxY && other.MinY < MaxY && MinZ < other.MaxZ &&
               other.MinZ < MaxZ;
    }

    // The larger minima and the smaller maxima, per axis; not normalised, so boxes that do not
    // overlap give an inverted, empty box.
    VoxelBox Intersect(const VoxelBox& other) const;

    std::size_t Hash() const;
    std::string ToString() const;

    friend bool operator==(const VoxelBox&, const VoxelBox&) = default;
};

} // namespace Kestrelmoor::WorldGen::Structures

template <>
struct std::hash<Kestrelmoor::WorldGen::Structures::VoxelBox> {
    std::size_t operator()(const Kestrelmoor::WorldGen::Structures::VoxelBox& box) const noexcept { return box.Hash(); }
};
