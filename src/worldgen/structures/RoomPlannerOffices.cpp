// Office storeys, atrium galleries and courts, garden floors, sky lobbies and arcology podiums.
#include <array>
#include <cstdint>

#include "worldgen/structures/BuildingGeometry.hpp"
#include "worldgen/structures/BuildingPlacement.hpp"
#include "worldgen/structures/MassingPlan.hpp"
#include "worldgen/structures/MassingVolume.hpp"
#include "worldgen/structures/RoomPlanner.hpp"

namespace Kestrelmoor::WorldGen::Structures {

namespace OfficeFills {

using Layout = RoomPlanner::Layout;

// Every other row from row 1 on is a corridor: the rooms between open onto it.
void ClaimOddCorridorRows(Layout& layout)
{
    // Depth 5 gives corridors in rows 1 and 3, and rows 0, 2 and 4 each lie beside one. At depth 1
    // there is no corridor.
    for (std::int32_t z = 1; z < layout.Depth; z += 2)
        for (std::int32_t x = 0; x < layout.Width; ++x)
            layout.SetIfFree(x, z, RoomType::Corridor, -1);
}

void ClaimCorridorRow(Layout& layout, std::int32_t z)
{
    for (std::int32_t x = 0; x < layout.Width; ++x)
        layout.SetIfFree(x, z, RoomType::Corridor, -1);
}

// The wall opposite the entrance, where the side rooms of an open-plan floor stand: its first
// cell, the step along it, its length and the step into the floor.
struct BackWall {
    GridPoint First;
    GridPoint Along;
    std::int32_t Length;
    GridPoint Inward;
};

// North is row 0 and West is column 0, so a northern entrance puts the back wall in the last row,
// with the inward step towards smaller z. Length follows the wall: the width for north and south
// entrances, the depth for the other two.
BackWall BackWallOf(const Layout& layout, Wfc::Direction entrance)
{
    switch (entrance) {
    case Wfc::Direction::North: return {{0, layout.Depth - 1}, {1, 0}, layout.Width, {0, -1}};
    case Wfc::Direction::South: return {{0, 0}, {1, 0}, layout.Width, {0, 1}};
    case Wfc::Direction::West: return {{layout.Width - 1, 0}, {0, 1}, layout.Depth, {-1, 0}};
    case Wfc::Direction::East:
    default: return {{0, 0}, {0, 1}, layout.Depth, {1, 0}};
    }
}

} // namespace OfficeFills

// Only the executive floor uses the core arguments, which are layout coordinates. A programme
// outside the three cases gives plain offices in all free cells, so callers may pass any
// programme.
void RoomPlanner::FillOfficeFloor(Layout& layout, const BuildingPlacement& placement, StoreyProgramKind programme,
                                  bool hasCore, std::int32_t coreX, std::int32_t coreZ)
{
    switch (programme) {
    case StoreyProgramKind::OpenPlanOffice: FillOpenPlanOffice(layout, placement); break;
    case StoreyProgramKind::SegregatedOffice: FillSegregatedOffice(layout); break;
    case StoreyProgramKind::ExecutiveOffice: FillExecutiveOffice(layout, placement, hasCore, coreX, coreZ); break;
    default: layout.FillRemaining(RoomType::Office); break;
    }
}

void RoomPlanner::FillOpenPlanOffice(Layout& layout, const BuildingPlacement& placement)
{
    // Half of the free cells, rounded down, may become side rooms, so the open floor keeps at
    // least as many. Nine free cells allow four side rooms, a single one allows none.
    std::int32_t budget = 0;
    for (const std::uint8_t type : layout.Types)
        budget += type == static_cast<std::uint8_t>(RoomType::None) ? 1 : 0;
    budget /= 2;
    const OfficeFills::BackWall wall = OfficeFills::BackWallOf(layout, placement.EntranceSide);
    std::int32_t next = 0;
    for (std::int32_t i = 0; i < wall.Length && budget >= 1; ++i) {
        const std::int32_t x = wall.First.X + wall.Along.X * i;
        const std::int32_t z = wall.First.Z + wall.Along.Z * i;
        if (!layout.InBounds(x, z) || !layout.IsFree(x, z))
            continue;
        --budget;
        // The first side room is the break room, number 0; those after it are meeting rooms 1, 2
        // and so on. Claimed wall cells are skipped without using up budget.
        layout.SetIfFree(x, z, next == 0 ? RoomType::BreakRoom : RoomType::MeetingRoom, next);
        ++next;
        const std::int32_t ix = x + wall.Inward.X, iz = z + wall.Inward.Z;
        // This must run before the final fill, while the inner cell is still free: being free here
        // means it will be open-plan floor. On a floor one cell deep the inner cell is out of
        // bounds and no door is set.
        if (layout.InBounds(ix, iz) && layout.IsFree(ix, iz))
            layout.Door(x, z, ix, iz);
    }
    layout.FillRemaining(RoomType::OpenPlanOffice);
}

// Corridors are claimed before the offices so that each office has circulation to open onto when
// its door is set. On a free 3 by 3 floor, row 1 is corridor, row 0 holds offices 0 to 2 and row 2
// offices 3 to 5.
void RoomPlanner::FillSegregatedOffice(Layout& layout)
{
    OfficeFills::ClaimOddCorridorRows(layout);
    std::int32_t next = 0;
    for (std::int32_t z = 0; z < layout.Depth; ++z)
        for (std::int32_t x = 0; x < layout.Width; ++x)
            if (layout.IsFree(x, z)) {
                layout.SetIfFree(x, z, RoomType::Office, next++);
                layout.DoorToCirculation(x, z);
            }
}

// The order sets the priority: the landing and reception claim their cells first, then the
// boardroom, and suites share what is left. Without a core on this storey the reception is
// skipped.
void RoomPlanner::FillExecutiveOffice(Layout& layout, const BuildingPlacement& placement, bool hasCore,
                                      std::int32_t coreX, std::int32_t coreZ)
{
    // Reception in front of the stair.
    if (hasCore && layout.InBounds(coreX, coreZ)) {
        // The mouth is looked up with the core's position in building modules, while coreX and
        // coreZ are layout coordinates. The two mix only through delta, which is a step and needs
        // no shift.
        const GridPoint core = BuildingGeometry::CorePosition(placement.ModulesX, placement.ModulesZ);
        const GridPoint delta = BuildingGeometry::FaceDelta(
            BuildingGeometry::CoreMouthFace(placement, core.X, core.Z, 0, placement.Storeys));
        const std::int32_t mx = coreX + delta.X, mz = coreZ + delta.Z;
        // On a storey smaller than the building the cell before the mouth can lie outside the
        // layout; then there is neither landing nor reception.
        if (layout.InBounds(mx, mz)) {
            layout.SetIfFree(mx, mz, RoomType::Corridor, -1);
            for (const Wfc::Direction d : Wfc::AllDirections) {
                const std::int32_t nx = mx + Wfc::OffsetX(d), nz = mz + Wfc::OffsetZ(d);
                // The core is a neighbour of the landing too, but it is claimed already, so the
                // free check leaves it alone.
                if (layout.InBounds(nx, nz) && layout.IsFree(nx, nz)) {
                    layout.SetIfFree(nx, nz, RoomType::Reception, -1);
                    layout.Door(nx, nz, mx, mz);
                }
            }
        }
    }
    // The boardroom takes a free corner and the cell beside it along x.
    const std::int32_t w = layout.Width, d = layout.Depth;
    const std::array<GridPoint, 4> corners{{{w - 1, 0}, {w - 1, d - 1}, {0, d - 1}, {0, 0}}};
    bool placed = false;
    for (const GridPoint c : corners) {
        if (!layout.InBounds(c.X, c.Z) || !layout.IsFree(c.X, c.Z))
            continue;
        layout.SetIfFree(c.X, c.Z, RoomType::Boardroom, -1);
        // The second cell lies towards the inside: x = 1 from the left wall, w - 2 from the right.
        // If it is taken, the boardroom stays one cell.
        layout.SetIfFree(c.X == 0 ? 1 : c.X - 1, c.Z, RoomType::Boardroom, -1);
        placed = true;
        break;
    }
    // With no corner free, the first free cell in row order takes the boardroom, and placed ends
    // both loops. A full floor gets none.
    for (std::int32_t z = 0; z < d && !placed; ++z)
        for (std::int32_t x = 0; x < w && !placed; ++x)
            if (layout.IsFree(x, z)) {
                layout.SetIfFree(x, z, RoomType::Boardroom, -1);
                layout.SetIfFree(x + 1, z, RoomType::Boardroom, -1);
                placed = true;
            }
    // Suites of two cells along x where they fit, else of one.
    std::int32_t next = 0;
    for (std::int32_t z = 0; z < d; ++z) {
        for (std::int32_t x = 0; x < w; ++x) {
            if (!layout.IsFree(x, z))
                continue;
            // A row of five free cells becomes suites 0, 1 and 2, of two, two and one cells. Both
            // cells of a pair share a number, and the door is asked for from the first one only.
            const bool pair = layout.InBounds(x + 1, z) && layout.IsFree(x + 1, z);
            layout.SetIfFree(x, z, RoomType::ExecutiveSuite, next);
            if (pair)
                layout.SetIfFree(x + 1, z, RoomType::ExecutiveSuite, next);
            ++next;
            layout.DoorToCirculation(x, z);
            if (pair)
                ++x;
        }
    }
}

// The well is given in layout coordinates. The corridor row through the core, the gallery and the
// well are all claimed before the remaining cells, so that the rooms can open onto circulation.
void RoomPlanner::FillAtriumStorey(Layout& layout, std::int32_t wellX, std::int32_t wellZ, std::int32_t wellW,
                                   std::int32_t wellD, std::int32_t coreZ, bool court, std::uint64_t h, bool arcology)
{
    OfficeFills::ClaimCorridorRow(layout, coreZ);
    // The range is half-open: a well at x = 2 of width 3 covers 2 to 4, and the ring around it
    // runs from 1 to 5, corners included.
    const auto inWell = [&](std::int32_t x, std::int32_t z) {
        return x >= wellX && x < wellX + wellW && z >= wellZ && z < wellZ + wellD;
    };
    // The gallery ring around the well.
    for (std::int32_t z = wellZ - 1; z <= wellZ + wellD; ++z)
        for (std::int32_t x = wellX - 1; x <= wellX + wellW; ++x)
            if (!inWell(x, z))
                layout.SetIfFree(x, z, RoomType::Corridor, -1);
    // The corridor row may already have crossed the well, so its cells are painted rather than set
    // only where free. A court gets a floor here, any other storey an opening.
    for (std::int32_t z = wellZ; z < wellZ + wellD; ++z)
        for (std::int32_t x = wellX; x < wellX + wellW; ++x)
            layout.Paint(x, z, court ? RoomType::Atrium : RoomType::AtriumVoid, -1);
    RoomType rest = RoomType::GardenFloor;
    if (!court) {
        // The mask and the modulus below must match the lengths of these lists: h & 3 gives 0 to 3
        // for four entries, h % 3 gives 0 to 2 for three.
        constexpr std::array<RoomType, 4> arcologyRest{RoomType::Office, RoomType::GardenFloor, RoomType::SkyLobby,
                                                       RoomType::Flat};
        constexpr std::array<RoomType, 3> towerRest{RoomType::Office, RoomType::GardenFloor, RoomType::SkyLobby};
        rest = arcology ? arcologyRest[h & 3] : towerRest[h % 3];
    }
    // Flats and offices are separate rooms, one number per cell; garden and lobby cells all take
    // -1.
    const bool numbered = rest == RoomType::Flat || rest == RoomType::Office;
    std::int32_t next = 0;
    for (std::int32_t z = 0; z < layout.Depth; ++z)
        for (std::int32_t x = 0; x < layout.Width; ++x)
            if (layout.IsFree(x, z)) {
                layout.SetIfFree(x, z, rest, numbered ? next++ : -1);
                layout.DoorToCirculation(x, z);
            }
}

void RoomPlanner::FillGardenStorey(Layout& layout, std::int32_t coreZ)
{
    OfficeFills::ClaimCorridorRow(layout, coreZ);
    layout.FillRemaining(RoomType::GardenFloor);
}

void RoomPlanner::FillSkyLobbyStorey(Layout& layout, std::int32_t coreZ)
{
    OfficeFills::ClaimCorridorRow(layout, coreZ);
    layout.FillRemaining(RoomType::SkyLobby);
}

// Returns the first storey above the podium, as callers test with less than: a podium from storey
// 0 with 4 storeys gives 4. Without a podium volume the result is 0, so no storey counts as
// podium.
std::int32_t RoomPlanner::ArcologyPodiumTop(const BuildingPlacement& placement)
{
    for (const MassingVolume& volume : placement.Massing.Volumes)
        if (volume.Role == MassingVolume::RolePodium)
            return static_cast<std::int32_t>(volume.Storey0) + volume.StoreyCount;
    return 0;
}

void RoomPlanner::FillArcologyPodium(Layout& layout, std::uint64_t h)
{
    OfficeFills::ClaimOddCorridorRows(layout);
    const auto phase = static_cast<std::int32_t>(h & 1);
    std::int32_t next = 0;
    for (std::int32_t z = 0; z < layout.Depth; ++z)
        for (std::int32_t x = 0; x < layout.Width; ++x)
            if (layout.IsFree(x, z)) {
                // Odd rows are corridor by now, so z is even here and the parity depends on x and
                // phase alone. At phase 0 shop units stand at even x and offices at odd x in each
                // row. Only the shops are numbered.
                if ((x + z + phase) % 2 == 0)
                    layout.SetIfFree(x, z, RoomType::ShopUnit, next++);
                else
                    layout.SetIfFree(x, z, RoomType::Office, -1);
                layout.DoorToCirculation(x, z);
            }
}

} // namespace Kestrelmoor::WorldGen::Structures
