/*
 * Decides what stands in a cell and answers which material fills each of its voxels. Create makes
 * all random draws once and stores only a few numbers; MaterialAt then works out any voxel from
 * those numbers alone, so it needs no voxel storage and gives the same answer in any order of
 * calls.
 */
#include "client/world/CellLayout.hpp"

#include <array>
#include <cstdlib>

#include "core/Determinism/DeterministicRng.hpp"
#include "core/Determinism/SeedDerivation.hpp"
#include "core/RecordText.hpp"
#include "core/Voxels/MaterialIds.hpp"

namespace Kestrelmoor::Client::World {

namespace Ids = Core::Voxels::MaterialIds;
using Core::Determinism::DeterministicRng;
using Core::Determinism::SeedDerivation;

namespace {

constexpr std::array<std::uint16_t, 3> WallMaterials{Ids::PlasterPink, Ids::PlasterBlue, Ids::BrickYellow};
constexpr std::int32_t StoreyHeight = 5;

} // namespace

CellLayout CellLayout::Create(std::uint64_t seed, std::int64_t cx, std::int64_t cz)
{
    // The generator depends on the seed and the cell alone, so a dropped layout can be made again
    // unchanged. The order of the draws below is part of the result: moving or adding one changes
    // the world.
    DeterministicRng rng(
        SeedDerivation::Mix(SeedDerivation::Mix(SeedDerivation::Mix(seed, 4), static_cast<std::uint64_t>(cx)),
                            static_cast<std::uint64_t>(cz)));
    CellLayout layout;
    if (rng.NextInt(1001) < 250) {
        const std::int32_t count = rng.NextInt(3) + 3;
        for (std::int32_t i = 0; i < count; ++i) {
            Tree tree;
            tree.X = rng.NextInt(47) + 12;
            tree.Z = rng.NextInt(47) + 12;
            tree.Height = rng.NextInt(3) + 3;
            layout.Trees.push_back(tree);
        }
        return layout;
    }

    const std::int32_t w = rng.NextInt(9) + 16;
    const std::int32_t d = rng.NextInt(9) + 16;
    // The box stays within 12..57: a width of 24 leaves x0 in 12..34, so MaxX is at most 57.
    const std::int32_t x0 = rng.NextInt(47 - w) + 12;
    const std::int32_t z0 = rng.NextInt(47 - d) + 12;
    layout.HasBuilding = true;
    layout.Storeys = rng.NextInt(4) + 2;
    layout.WallMaterial = WallMaterials[static_cast<std::size_t>(rng.NextInt(3))];
    layout.MinX = x0;
    layout.MaxX = x0 + w - 1;
    layout.MinZ = z0;
    layout.MaxZ = z0 + d - 1;
    layout.DoorX = x0 + w / 2;
    Tree tree;
    // Four columns off the west wall where there is room, otherwise four off the east wall.
    tree.X = x0 > 16 ? x0 - 4 : x0 + w + 3;
    tree.Z = z0 + d / 2;
    tree.Height = rng.NextInt(2) + 3;
    layout.Trees.push_back(tree);
    return layout;
}

std::uint16_t CellLayout::MaterialAt(std::int32_t lx, std::int32_t h, std::int32_t lz) const
{
    if (h < 0)
        return Ids::Air;
    for (const Tree& tree : Trees) {
        // Tested before the crown so the trunk keeps the middle: a tree of height 3 is trunk at h
        // 0 to 2, a full 3 x 3 of leaves at 3 and a plus at 2 and 4.
        if (h < tree.Height && lx == tree.X && lz == tree.Z)
            return Ids::TreeTrunk;
        // The crown: a plus-shaped layer at the trunk's height with single voxels above and
        // below it.
        if (std::abs(h - tree.Height) <= 1 && std::abs(lx - tree.X) <= 1 && std::abs(lz - tree.Z) <= 1 &&
            (h == tree.Height || lx == tree.X || lz == tree.Z))
            return Ids::TreeLeaves;
    }
    if (!HasBuilding || lx < MinX || lx > MaxX || lz < MinZ || lz > MaxZ)
        return Ids::Air;

    // Two storeys put the roof at h = 10 and one wooden floor at h = 5.
    const std::int32_t top = Storeys * StoreyHeight;
    if (h > top)
        return Ids::Air;
    if (h == top)
        return Ids::RoofRed;
    const bool inside = lx > MinX && lx < MaxX && lz > MinZ && lz < MaxZ;
    if (inside)
        return h > 0 && h % StoreyHeight == 0 ? Ids::WoodFloor : Ids::Air;

    // Tested before the windows, because a door column may also be a window column at h = 2.
    if (lz == MinZ && h < 3 && (lx == DoorX || lx == DoorX + 1))
        return Ids::DoorWood;
    const bool corner = (lx == MinX || lx == MaxX) && (lz == MinZ || lz == MaxZ);
    const std::int32_t level = h % StoreyHeight;
    if (!corner && (level == 2 || level == 3)) {
        const bool constantX = lx == MinX || lx == MaxX;
        // Distance along the wall from its low end: windows fill t = 1, 2, 5, 6 and so on, at h =
        // 2, 3, 7, 8 and so on.
        const std::int32_t t = constantX ? lz - MinZ : lx - MinX;
        if (t % 4 == 1 || t % 4 == 2)
            return Ids::Glass;
    }
    return WallMaterial;
}

std::string CellLayout::ToString() const
{
    return Core::RecordText("CellLayout")
        .Field("Trees", Trees.size())
        .Field("HasBuilding", HasBuilding)
        .Field("MinX", MinX)
        .Field("MaxX", MaxX)
        .Field("MinZ", MinZ)
        .Field("MaxZ", MaxZ)
        .Field("Storeys", Storeys)
        .Field("WallMaterial", WallMaterial)
        .Field("DoorX", DoorX)
        .Str();
}

} // namespace Kestrelmoor::Client::World
