/*
 * Works out which detached houses of a suburban cell get a garage, and where it and its driveway
 * lie in world voxels. Collect picks the houses and tries their neighbouring yard tiles,
 * RoadNeighbor finds a yard's street side, and TryBuild sets the box there and asks DrivewayRect
 * for the strip to the street.
 */
#include "worldgen/structures/DrivewayGarages.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "core/Determinism/SeedDerivation.hpp"
#include "worldgen/outdoor/OutdoorWorld.hpp"

namespace Kestrelmoor::WorldGen::Structures {

namespace DrivewayGaragesDetail {

using Wfc::Direction;

constexpr std::int64_t CellVoxels = 256;
constexpr std::int32_t TileVoxels = 64;

bool InGrid(std::int32_t x, std::int32_t z)
{
    return x >= 0 && z >= 0 && x < 4 && z < 4;
}

// Tiles are stored row by row, so (1, 2) is entry 1 + 4 * 2 = 9. The index is not checked: call
// InGrid first.
ParcelUse UseAt(const ZoneParcelPlan& plan, std::int32_t x, std::int32_t z)
{
    return plan.Tiles[static_cast<std::size_t>(x + 4 * z)];
}

std::pair<std::int32_t, std::int32_t> Step(std::int32_t x, std::int32_t z, Direction side)
{
    switch (side) {
    case Direction::North: return {x, z - 1};
    case Direction::East: return {x + 1, z};
    case Direction::South: return {x, z + 1};
    case Direction::West: return {x - 1, z};
    }
    return {x, z};
}

} // namespace DrivewayGaragesDetail

using namespace DrivewayGaragesDetail;

std::string DrivewayGarages::Garage::Fields() const
{
    return fmt::format("{} {} {} {} {} {} {} {} {} {} {} {} {}", Seed, OriginX, OriginZ, SizeX, SizeZ,
                       Wfc::ToString(Face), DriveMinX, DriveMinZ, DriveMaxX, DriveMaxZ, PadY, WallMaterial,
                       RoofMaterial);
}

void DrivewayGarages::Collect(const ZoneParcelPlan& plan, const Outdoor::OutdoorWorld* world, std::vector<Garage>& out)
{
    if (plan.Zone.Kind != Tiers::ZoneKind::SuburbanResidential)
        return;
    const GroundAt ground = [world](std::int64_t x, std::int64_t z) {
        return world ? world->SampleColumn(x, z).Ground : 0;
    };
    // One-tile houses pass when their derived value modulo 1000 is below 600. Index 0 decides this
    // and TryBuild takes index 1, so the garage's own seed is a separate derivation.
    for (const auto& p : plan.Placements) {
        if ((p->Archetype != BuildingArchetype::SmallHouse && p->Archetype != BuildingArchetype::Bungalow) ||
            p->TileW != 1 || p->TileD != 1 ||
            Core::Determinism::SeedDerivation::Derive(static_cast<std::uint64_t>(p->Seed), "garage", 0) % 1000 >= 600)
            continue;
        // The first side that yields a garage ends the search, so a house adds at most one. A yard
        // with no street, or on uneven ground, passes the turn to the next side.
        for (Direction side : Wfc::AllDirections) {
            const auto [yx, yz] = Step(p->TileX, p->TileZ, side);
            if (!InGrid(yx, yz) || UseAt(plan, yx, yz) != ParcelUse::Yard)
                continue;
            const std::optional<Direction> face = RoadNeighbor(plan, yx, yz);
            if (!face)
                continue;
            if (const auto garage = TryBuild(plan, ground, *p, yx, yz, *face)) {
                out.push_back(*garage);
                break;
            }
        }
    }
}

std::optional<Wfc::Direction> DrivewayGarages::RoadNeighbor(const ZoneParcelPlan& plan, std::int32_t tx,
                                                            std::int32_t tz)
{
    for (Direction side : Wfc::AllDirections) {
        const auto [x, z] = Step(tx, tz, side);
        if (InGrid(x, z) && UseAt(plan, x, z) == ParcelUse::Road)
            return side;
    }
    return std::nullopt;
}

std::optional<DrivewayGarages::Garage> DrivewayGarages::TryBuild(const ZoneParcelPlan& plan, const GroundAt& ground,
                                                                 const BuildingPlacement& house, std::int32_t tx,
                                                                 std::int32_t tz, Wfc::Direction face)
{
    const std::int64_t gx = plan.ZoneX * CellVoxels, gz = plan.ZoneZ * CellVoxels;
    const std::int64_t x0 = gx + tx * TileVoxels, z0 = gz + tz * TileVoxels;
    const bool alongX = face == Direction::East || face == Direction::West;
    // The long side points to the street. Facing east, the box covers tile columns 14 to 39, with
    // 24 free before the door and 14 behind; across, 25 + 14 + 25 = 64 centres it.
    const std::int32_t sx = alongX ? 26 : 14, sz = alongX ? 14 : 26;
    const std::int64_t ox = alongX ? x0 + (face == Direction::East ? 14 : 24) : x0 + 25;
    const std::int64_t oz = alongX ? z0 + 25 : z0 + (face == Direction::North ? 24 : 14);
    const std::int64_t cx = ox + sx / 2, cz = oz + sz / 2;
    const std::int32_t centre = ground(cx, cz);
    const std::array<std::int32_t, 5> heights{centre, ground(ox, oz), ground(ox + sx - 1, oz), ground(ox, oz + sz - 1),
                                              ground(ox + sx - 1, oz + sz - 1)};
    const auto [lo, hi] = std::minmax_element(heights.begin(), heights.end());
    // Heights of 10, 11 and 12 pass with a spread of 2; one corner at 13 rejects the site.
    if (*hi - *lo > 2)
        return std::nullopt;
    const Rect drive = DrivewayRect(gx, gz, cx, cz, ox, oz, sx, sz, face);
    if (drive.MaxX < drive.MinX || drive.MaxZ < drive.MinZ)
        return std::nullopt;
    return Garage{static_cast<std::int64_t>(
                      Core::Determinism::SeedDerivation::Derive(static_cast<std::uint64_t>(house.Seed), "garage", 1)),
                  ox,
                  oz,
                  sx,
                  sz,
                  face,
                  drive.MinX,
                  drive.MinZ,
                  drive.MaxX,
                  drive.MaxZ,
                  centre,
                  house.FacadeMaterial,
                  house.RoofMaterial};
}

// Starts just outside the door and runs to the corridor edge, for 64 voxels at most. Facing north
// on tile row 3 of a cell at 0, oz is 192 + 24 = 216, so the strip runs from 215 to max(152, 162)
// = 162.
DrivewayGarages::Rect DrivewayGarages::DrivewayRect(std::int64_t gx, std::int64_t gz, std::int64_t cx, std::int64_t cz,
                                                    std::int64_t ox, std::int64_t oz, std::int32_t sx, std::int32_t sz,
                                                    Wfc::Direction face)
{
    std::int64_t start = 0, end = 0;
    switch (face) {
    case Direction::North:
        start = oz - 1;
        end = std::max(oz - 64, gz + FindCorridorEdge(oz - 1 - gz, -1));
        break;
    case Direction::South:
        start = oz + sz;
        end = std::min(gz + FindCorridorEdge(oz + sz - gz, 1), oz + sz + 63);
        break;
    case Direction::West:
        start = ox - 1;
        end = std::max(ox - 64, gx + FindCorridorEdge(ox - 1 - gx, -1));
        break;
    case Direction::East:
        start = ox + sx;
        end = std::min(gx + FindCorridorEdge(ox + sx - gx, 1), ox + sx + 63);
        break;
    }
    // North and west run toward lower coordinates, so the ends are sorted. The strip is 10 wide,
    // leaving 2 columns of the 14-wide front on either side.
    const std::int64_t a = std::min(start, end), b = std::max(start, end);
    if (face == Direction::North || face == Direction::South)
        return {cx - 5, a, cx + 4, b};
    return {a, cz - 5, b, cz + 4};
}

// Takes and returns offsets within the cell, so callers subtract and add the cell origin.
// Downward, 215 gives 162 and 87 gives 0; upward, 40 gives 93 and 104 gives 255.
std::int64_t DrivewayGarages::FindCorridorEdge(std::int64_t local, std::int32_t direction)
{
    if (direction < 0)
        return local > 160 ? 162 : 0;
    return local < 95 ? 93 : 255;
}

} // namespace Kestrelmoor::WorldGen::Structures
