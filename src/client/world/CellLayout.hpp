#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Kestrelmoor::Client::World {

// What stands in one 64 x 64 cell of the development pattern world: a park of a few trees, or a
// house with one tree beside it. Immutable once made; positions are cell-local voxels.
struct CellLayout {
    struct Tree {
        std::int32_t X = 0;
        std::int32_t Z = 0;
        std::int32_t Height = 0;
        friend bool operator==(const Tree&, const Tree&) = default;
    };

    std::vector<Tree> Trees;
    bool HasBuilding = false;
    std::int32_t MinX = 0; // the building's box, inclusive
    std::int32_t MaxX = 0;
    std::int32_t MinZ = 0;
    std::int32_t MaxZ = 0;
    std::int32_t Storeys = 0; // 2..5
    std::uint16_t WallMaterial = 0;
    std::int32_t DoorX = 0; // the left of the two door columns

    // The layout of cell (cx, cz) of the world with this seed.
    static CellLayout Create(std::uint64_t seed, std::int64_t cx, std::int64_t cz);

    // The material at cell-local (lx, lz), h voxels above the ground level (h = 0 is the first
    // voxel above the grass).
    std::uint16_t MaterialAt(std::int32_t lx, std::int32_t h, std::int32_t lz) const;

    std::string ToString() const;
    friend bool operator==(const CellLayout&, const CellLayout&) = default;
};

} // namespace Kestrelmoor::Client::World
