/*
 * Works out where a building's lift shaft and landing door lie in world voxels, and gathers the
 * lifts around a point. FromPlacement asks BuildingGeometry whether there is a shaft and how the
 * core is turned, then maps fixed core-local points through that one facing. LiftsNear turns a
 * square into zone cells, runs FromPlacement on each placement planned there and sorts the results
 * by id. No state is kept between calls.
 */
#include "worldgen/structures/LiftLayout.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include "core/Determinism/SeedDerivation.hpp"
#include "core/IntMath.hpp"
#include "core/RecordText.hpp"
#include "worldgen/structures/BuildingGeometry.hpp"
#include "worldgen/structures/BuildingPlacement.hpp"
#include "worldgen/structures/StructurePopulator.hpp"

namespace Kestrelmoor::WorldGen::Structures {

namespace LiftLayoutDetail {

// Side of a zone cell in voxels. Quotients by it go to GetZoneEntry as cell indices, so both must
// use the same cell size.
constexpr std::int64_t ZoneCellVoxels = 256;

std::int32_t SignOf(std::int32_t v)
{
    return (v > 0) - (v < 0);
}

// x + d, held inside the 64-bit range so a scan around a far point cannot overflow.
std::int64_t SaturatingOffset(std::int64_t x, std::int64_t d)
{
    // Two 64-bit values always fit a 128-bit sum, whereas a 64-bit signed overflow would be
    // undefined before any clamp could act.
    const __int128 sum = static_cast<__int128>(x) + d;
    return static_cast<std::int64_t>(
        std::clamp<__int128>(sum, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()));
}

} // namespace LiftLayoutDetail

// Stores the values unchecked. Many neighbouring parameters share a type, so swapped arguments
// still compile.
LiftLayout::LiftLayout(std::uint64_t liftId, std::int64_t seed, std::int64_t minX, std::int64_t maxX, std::int64_t minZ,
                       std::int64_t maxZ, std::int64_t baseY, std::int32_t storeyHeight, std::int32_t floors,
                       std::int64_t doorX, std::int64_t doorZ, bool doorAlongX, std::int32_t doorWidth,
                       std::int32_t doorHeight, std::int32_t outX, std::int32_t outZ)
    : LiftId(liftId),
      Seed(seed),
      MinX(minX),
      MaxX(maxX),
      MinZ(minZ),
      MaxZ(maxZ),
      BaseY(baseY),
      StoreyHeight(storeyHeight),
      Floors(floors),
      DoorX(doorX),
      DoorZ(doorZ),
      DoorAlongX(doorAlongX),
      DoorWidth(doorWidth),
      DoorHeight(doorHeight),
      OutX(outX),
      OutZ(outZ)
{}

std::optional<LiftLayout> LiftLayout::FromPlacement(const BuildingPlacement& placement)
{
    if (!BuildingGeometry::HasLiftShaft(placement))
        return std::nullopt;
    const std::int32_t floors = BuildingGeometry::LiftServedStoreys(placement);
    const GridPoint core = BuildingGeometry::CorePosition(placement.ModulesX, placement.ModulesZ);
    // One facing serves every CoreLocal call below, so shaft, door and outward step turn together;
    // mixing facings would detach the door from the shaft.
    const Wfc::Direction face =
        BuildingGeometry::CoreMouthFace(placement, core.X, core.Z, 0, static_cast<std::int32_t>(placement.Storeys));
    const std::int64_t ox = placement.OriginX + std::int64_t{core.X} * BuildingPlacement::ModuleSize;
    const std::int64_t oz = placement.OriginZ + std::int64_t{core.Z} * BuildingPlacement::ModuleSize;

    // The shaft: four core-local corners, mapped into the module and bounded.
    static constexpr std::array<std::array<std::int32_t, 2>, 4> Corners{{{-7, 16}, {-7, 21}, {-2, 16}, {-2, 21}}};
    std::int64_t minX = std::numeric_limits<std::int64_t>::max();
    std::int64_t maxX = std::numeric_limits<std::int64_t>::min();
    // Copies the extreme start values, so this has to come before the loop narrows minX and maxX.
    std::int64_t minZ = minX;
    std::int64_t maxZ = maxX;
    // Turning the core can swap or flip the axes, so no corner is known to be the lowest; all four
    // are bounded. Core-local -7..-2 by 16..21 gives a shaft 6 voxels square, ends included.
    for (const auto& [a, b] : Corners) {
        const GridPoint p = BuildingGeometry::CoreLocal(face, a, b);
        minX = std::min(minX, ox + p.X);
        maxX = std::max(maxX, ox + p.X);
        minZ = std::min(minZ, oz + p.Z);
        maxZ = std::max(maxZ, oz + p.Z);
    }

    // The landing door along the shaft's mouth side, and the step out of it.
    const GridPoint d1 = BuildingGeometry::CoreLocal(face, -7, 15);
    // The door line is core-local row 15, just outside the shaft's row 16. Columns -7 to -3 are 5
    // voxels, matching StandardDoorWidth, so a change to either must be made in both.
    const GridPoint d2 = BuildingGeometry::CoreLocal(face, -3, 15);
    const GridPoint e = BuildingGeometry::CoreLocal(face, -7, 14);
    // The id depends on the building seed alone, so placements sharing a seed share a lift id.
    const std::uint64_t liftId =
        Core::Determinism::SeedDerivation::Derive(static_cast<std::uint64_t>(placement.Seed), "lift", 0);
    return LiftLayout(liftId, placement.Seed, minX, maxX, minZ, maxZ, std::int64_t{placement.GroundY} + 2,
                      placement.StoreyHeight, floors, ox + std::min(d1.X, d2.X), oz + std::min(d1.Z, d2.Z),
                      d1.Z == d2.Z, StandardDoorWidth, StandardDoorHeight, LiftLayoutDetail::SignOf(e.X - d1.X),
                      LiftLayoutDetail::SignOf(e.Z - d1.Z));
}

std::string LiftLayout::ToString() const
{
    return Core::RecordText("LiftLayout")
        .Field("LiftId", LiftId)
        .Field("Seed", Seed)
        .Field("MinX", MinX)
        .Field("MaxX", MaxX)
        .Field("MinZ", MinZ)
        .Field("MaxZ", MaxZ)
        .Field("BaseY", BaseY)
        .Field("StoreyHeight", StoreyHeight)
        .Field("Floors", Floors)
        .Field("DoorX", DoorX)
        .Field("DoorZ", DoorZ)
        .Field("DoorAlongX", DoorAlongX)
        .Field("DoorWidth", DoorWidth)
        .Field("DoorHeight", DoorHeight)
        .Field("OutX", OutX)
        .Field("OutZ", OutZ)
        .Str();
}

std::int64_t LiftRegistry::VoxelFloorDiv(std::int64_t a, std::int64_t b)
{
    return Core::FloorDiv(a, b);
}

std::vector<LiftLayout> LiftRegistry::LiftsNear(const StructurePopulator& structures, std::int64_t x, std::int64_t z,
                                                std::int64_t radius)
{
    using LiftLayoutDetail::SaturatingOffset;
    using LiftLayoutDetail::ZoneCellVoxels;
    // Floor division keeps negative coordinates in the right cell: x = -10 with radius 20 spans
    // -30..10, cells -1 to 0, while truncation would give 0 for both and miss cell -1.
    const std::int64_t cx0 = VoxelFloorDiv(SaturatingOffset(x, -radius), ZoneCellVoxels);
    const std::int64_t cx1 = VoxelFloorDiv(SaturatingOffset(x, radius), ZoneCellVoxels);
    const std::int64_t cz0 = VoxelFloorDiv(SaturatingOffset(z, -radius), ZoneCellVoxels);
    const std::int64_t cz1 = VoxelFloorDiv(SaturatingOffset(z, radius), ZoneCellVoxels);
    std::vector<LiftLayout> lifts;
    for (std::int64_t cx = cx0; cx <= cx1; ++cx) {
        for (std::int64_t cz = cz0; cz <= cz1; ++cz) {
            const auto entry = structures.GetZoneEntry(cx, cz);
            // Whole cells are taken, so a lift may lie farther away than radius; callers needing
            // an exact distance must filter.
            for (const auto& placement : entry->Plan->Placements) {
                if (auto lift = LiftLayout::FromPlacement(*placement))
                    lifts.push_back(*lift);
            }
        }
    }
    // Ids are unique per building seed; the stable sort keeps the scan order for equal ids.
    std::ranges::stable_sort(lifts, {}, &LiftLayout::LiftId);
    return lifts;
}

} // namespace Kestrelmoor::WorldGen::Structures
