// Large public buildings: malls and mega malls, schools, libraries, warehouses and civic halls.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "worldgen/structures/BuildingPlacement.hpp"
#include "worldgen/structures/MegaSites.hpp"
#include "worldgen/structures/RoomPlanner.hpp"

namespace Kestrelmoor::WorldGen::Structures {

namespace PublicFills {

using Layout = RoomPlanner::Layout;

// Covers z0 up to but not including z1, cut to the layout, so callers may pass ranges that start
// below 0 or run past the end. An empty range claims nothing. ClaimRow does the same along x.
void ClaimColumn(Layout& layout, std::int32_t x, std::int32_t z0, std::int32_t z1)
{
    for (std::int32_t z = std::max(0, z0); z < std::min(z1, layout.Depth); ++z)
        layout.SetIfFree(x, z, RoomType::Corridor, -1);
}

void ClaimRow(Layout& layout, std::int32_t z, std::int32_t x0, std::int32_t x1)
{
    for (std::int32_t x = std::max(0, x0); x < std::min(x1, layout.Width); ++x)
        layout.SetIfFree(x, z, RoomType::Corridor, -1);
}

// The shop units between the corridors, one numbered region after another. A region larger than
// stockFrom cells keeps its first cell as the stock room; the door goes to the region's second cell
// when it is larger than doorFrom cells, else to its first cell when firstCellDoor is set.
void FillShopRegions(Layout& layout, std::size_t stockFrom, std::size_t doorFrom, bool firstCellDoor)
{
    std::int32_t next = 0;
    for (std::int32_t z = 0; z < layout.Depth; ++z) {
        for (std::int32_t x = 0; x < layout.Width; ++x) {
            if (!layout.IsFree(x, z))
                continue;
            // The region is gathered while its cells are free and claimed right after, so the scan
            // doesn't start on the same region twice.
            const std::vector<GridPoint> region = layout.CollectFreeRegion(x, z);
            // The stock room shares its number with the units of its region. With stockFrom 2, a
            // region of two cells is all shop and one of three has a stock room and two shop
            // cells.
            for (std::size_t i = 0; i < region.size(); ++i)
                layout.SetIfFree(region[i].X, region[i].Z,
                                 i == 0 && region.size() > stockFrom ? RoomType::StockRoom : RoomType::ShopUnit, next);
            // Reading the second cell needs a region of at least two, so doorFrom must not be
            // below 1. The second cell is used because the first may be the stock room.
            if (region.size() > doorFrom)
                layout.DoorToCirculation(region[1].X, region[1].Z);
            else if (firstCellDoor)
                layout.DoorToCirculation(region[0].X, region[0].Z);
            ++next;
        }
    }
}

// The step from the entrance into the building.
GridPoint InwardStep(Wfc::Direction entrance)
{
    switch (entrance) {
    case Wfc::Direction::North: return {0, 1};
    case Wfc::Direction::South: return {0, -1};
    case Wfc::Direction::West: return {1, 0};
    case Wfc::Direction::East:
    default: return {-1, 0};
    }
}

// The i-th cell of the wall opposite the entrance.
GridPoint BackWallCell(const Layout& layout, Wfc::Direction entrance, std::int32_t i)
{
    // The index isn't checked against the wall's length, so callers must test the returned cell
    // for bounds.
    switch (entrance) {
    case Wfc::Direction::North: return {i, layout.Depth - 1};
    case Wfc::Direction::South: return {i, 0};
    case Wfc::Direction::West: return {layout.Width - 1, i};
    case Wfc::Direction::East:
    default: return {0, i};
    }
}

struct WarehouseOffice {
    GridPoint A;
    GridPoint B;
};

// For each side, A is a corner of the wall opposite the entrance and B the next cell along that
// wall, so the two offices stand side by side, away from the door.
WarehouseOffice WarehouseOfficeOf(const Layout& layout, Wfc::Direction entrance)
{
    const std::int32_t w = layout.Width, d = layout.Depth;
    switch (entrance) {
    case Wfc::Direction::North: return {{w - 1, d - 1}, {w - 2, d - 1}};
    case Wfc::Direction::South: return {{w - 1, 0}, {w - 2, 0}};
    case Wfc::Direction::West: return {{w - 1, d - 1}, {w - 1, d - 2}};
    case Wfc::Direction::East:
    default: return {{0, d - 1}, {0, d - 2}};
    }
}

} // namespace PublicFills

void RoomPlanner::FillMall(Layout& layout, const BuildingPlacement& placement, bool ground)
{
    // Every third line is a corridor, which leaves shop blocks two cells wide. The bound keeps
    // corridors off the last column: at width 9 they stand at 2 and 5, and the last block is three
    // wide.
    for (std::int32_t x = 2; x <= layout.Width - 2; x += 3)
        PublicFills::ClaimColumn(layout, x, 0, layout.Depth);
    for (std::int32_t z = 2; z <= layout.Depth - 2; z += 3)
        PublicFills::ClaimRow(layout, z, 0, layout.Width);
    if (ground) {
        // The entrance hall: up to three cells from the door inward, while they are free.
        const GridPoint step = PublicFills::InwardStep(placement.EntranceSide);
        // Starts after the corridor grid is claimed, so the hall ends where it meets a corridor.
        // It also ends at once if the entrance cell is taken.
        GridPoint at = placement.EntranceModule();
        for (std::int32_t i = 0; i < 3; ++i, at = {at.X + step.X, at.Z + step.Z}) {
            if (!layout.InBounds(at.X, at.Z) || !layout.IsFree(at.X, at.Z))
                break;
            layout.SetIfFree(at.X, at.Z, RoomType::Corridor, -1);
        }
    }
    // The middle 2 by 2 cells, as far as corridors left them free. At width 8 columns 3 and 4 are
    // both free; at width 10 column 5 is a corridor, so only column 4 can be atrium.
    for (std::int32_t z = layout.Depth / 2 - 1; z <= layout.Depth / 2; ++z)
        for (std::int32_t x = layout.Width / 2 - 1; x <= layout.Width / 2; ++x)
            layout.SetIfFree(x, z, RoomType::Atrium, -1);
    PublicFills::FillShopRegions(layout, 1, 1, false);
}

void RoomPlanner::FillMegaMall(Layout& layout, const BuildingPlacement& placement, bool ground)
{
    // Depends on the seed alone, so all storeys of a mall agree on its family and the atrium stays
    // in the same place on each.
    const std::int32_t family = MegaSites::MallFamilyForSeed(static_cast<std::uint64_t>(placement.Seed));
    const bool atrium = family != 1;
    const GridPoint anchor = MegaSites::MallAtriumAnchor(placement.ModulesX, placement.ModulesZ);
    const std::int32_t ax = anchor.X, az = anchor.Z;
    const std::int32_t mx = placement.ModulesX / 2, mz = placement.ModulesZ / 2;
    const std::int32_t w = layout.Width, d = layout.Depth;
    if (atrium) {
        // Claimed before the corridors so that none can cross the well. The ground storey gets the
        // floor of the atrium, the storeys above the opening.
        for (std::int32_t z = az; z < az + 3; ++z)
            for (std::int32_t x = ax; x < ax + 3; ++x)
                layout.SetIfFree(x, z, ground ? RoomType::Atrium : RoomType::AtriumVoid, -1);
        // These four corridors run the full width and depth of the building and frame the well.
        // With az = 4 the well takes rows 4 to 6 and the corridors rows 3 and 7.
        PublicFills::ClaimRow(layout, az - 1, 0, w);
        PublicFills::ClaimRow(layout, az + 3, 0, w);
        PublicFills::ClaimColumn(layout, ax - 1, 0, d);
        PublicFills::ClaimColumn(layout, ax + 3, 0, d);
    }
    // The spines cross the building through the middle, stopping at the atrium's gallery.
    PublicFills::ClaimColumn(layout, mx, 0, atrium ? az - 1 : d);
    // The end is exclusive, so the spine's last cell is ax - 2, right beside the gallery at ax -
    // 1. The far half resumes at ax + 4, just past the gallery at ax + 3.
    PublicFills::ClaimRow(layout, mz, 0, atrium ? ax - 1 : w);
    if (atrium) {
        PublicFills::ClaimColumn(layout, mx, az + 4, d);
        PublicFills::ClaimRow(layout, mz, ax + 4, w);
        layout.SetIfFree(ax - 2, az, RoomType::Corridor, -1);
    } else if (w < d) {
        // Without an atrium, the spine along the longer side is widened to three cells. A square
        // building widens the row.
        PublicFills::ClaimColumn(layout, mx - 1, 0, d);
        PublicFills::ClaimColumn(layout, mx + 1, 0, d);
    } else {
        PublicFills::ClaimRow(layout, mz - 1, 0, w);
        PublicFills::ClaimRow(layout, mz + 1, 0, w);
    }
    // Family 2 doubles the spine that runs in the entrance's direction, leaving out the three
    // lines the atrium takes.
    if (family == 2) {
        if (placement.EntranceSide == Wfc::Direction::North || placement.EntranceSide == Wfc::Direction::South) {
            PublicFills::ClaimColumn(layout, mx + 1, 0, az);
            PublicFills::ClaimColumn(layout, mx + 1, az + 3, d);
        } else {
            PublicFills::ClaimRow(layout, mz + 1, 0, ax);
            PublicFills::ClaimRow(layout, mz + 1, ax + 3, w);
        }
    }
    if (ground) {
        // The loop runs to the longer side because the wall may be either one; cells past its end
        // fail the bounds test. Food courts take what the corridors left of the back wall, and
        // must do so before the shop regions are gathered.
        for (std::int32_t i = 0; i < std::max(w, d); ++i) {
            const GridPoint c = PublicFills::BackWallCell(layout, placement.EntranceSide, i);
            if (layout.InBounds(c.X, c.Z) && layout.IsFree(c.X, c.Z)) {
                layout.SetIfFree(c.X, c.Z, RoomType::FoodCourt, -1);
                layout.DoorToCirculation(c.X, c.Z);
            }
        }
    }
    PublicFills::FillShopRegions(layout, 2, 2, true);
}

void RoomPlanner::FillSchool(Layout& layout, const BuildingPlacement& /*placement*/, bool ground)
{
    const std::int32_t w = layout.Width, d = layout.Depth;
    // A negative X means that no hall was placed, as on upper storeys.
    GridPoint hall{-1, -1};
    if (ground && w >= 2 && d >= 2) {
        const std::array<GridPoint, 4> origins{{{w - 2, 0}, {w - 2, d - 2}, {0, d - 2}, {0, 0}}};
        for (const GridPoint o : origins) {
            // All four cells must be free, so a corner touched by the stair or the lobby path is
            // passed over. If no corner fits, the school has no hall.
            if (layout.IsFree(o.X, o.Z) && layout.IsFree(o.X + 1, o.Z) && layout.IsFree(o.X, o.Z + 1) &&
                layout.IsFree(o.X + 1, o.Z + 1)) {
                for (std::int32_t z = o.Z; z < o.Z + 2; ++z)
                    for (std::int32_t x = o.X; x < o.X + 2; ++x)
                        layout.Paint(x, z, RoomType::Hall, -1);
                hall = o;
                break;
            }
        }
    }
    // Claimed after the hall, so these corridors stop at its edge instead of cutting through it.
    for (std::int32_t z = 1; z < d; z += 2)
        PublicFills::ClaimRow(layout, z, 0, w);
    if (hall.X >= 0) {
        // The hall opens onto the corridor through its odd row.
        const std::int32_t zr = hall.Z % 2 == 1 ? hall.Z : hall.Z + 1;
        layout.DoorToCirculation(hall.X, zr);
        layout.DoorToCirculation(hall.X + 1, zr);
    }
    if (ground) {
        // Two offices flank the cell (cx, cz) near the middle: at width 8 and depth 5 that is (3,
        // 2), with offices at x = 2 and x = 4. They are set before the classrooms, which take all
        // free cells.
        const std::int32_t cx = std::max(0, w / 2 - 1), cz = std::max(0, (d - 1) / 2);
        for (const std::int32_t x : {cx - 1, cx + 1}) {
            layout.SetIfFree(x, cz, RoomType::Office, -1);
            layout.DoorToCirculation(x, cz);
        }
    }
    std::int32_t next = 0;
    for (std::int32_t z = 0; z < d; ++z)
        for (std::int32_t x = 0; x < w; ++x)
            if (layout.IsFree(x, z)) {
                layout.SetIfFree(x, z, RoomType::Classroom, next++);
                layout.DoorToCirculation(x, z);
            }
}

// Stacks and reading rooms alike on every storey.
void RoomPlanner::FillLibrary(Layout& layout, const BuildingPlacement& /*placement*/, bool /*ground*/)
{
    const std::int32_t w = layout.Width, d = layout.Depth;
    for (std::int32_t z = 1; z < d; z += 2)
        PublicFills::ClaimRow(layout, z, 0, w);
    std::int32_t next = 0;
    for (std::int32_t z = 0; z < d; ++z) {
        for (std::int32_t x = 0; x < w; ++x) {
            if (!layout.IsFree(x, z))
                continue;
            // With depth 3 or more the outer rows hold stacks and the rows between are for
            // reading: at depth 5, rows 0 and 4 against row 2. At depth 2 or less only row 0 is
            // free, so the two alternate along x; otherwise there would be no reading room.
            const bool stacks = d <= 2 ? x % 2 == 0 : z == 0 || z == d - 1;
            layout.SetIfFree(x, z, stacks ? RoomType::Stacks : RoomType::ReadingRoom, stacks ? next++ : -1);
            layout.DoorToCirculation(x, z);
        }
    }
}

// The offices are claimed before the plant floor takes the rest. A stair standing in one of their
// cells keeps it, and the office is then smaller.
void RoomPlanner::FillWarehouse(Layout& layout, const BuildingPlacement& placement)
{
    const PublicFills::WarehouseOffice office = PublicFills::WarehouseOfficeOf(layout, placement.EntranceSide);
    layout.SetIfFree(office.A.X, office.A.Z, RoomType::Office, -1);
    layout.SetIfFree(office.B.X, office.B.Z, RoomType::Office, -1);
    layout.FillRemaining(RoomType::PlantFloor);
}

void RoomPlanner::FillCivicGround(Layout& layout, const BuildingPlacement& placement)
{
    const GridPoint entrance = placement.EntranceModule();
    layout.SetIfFree(entrance.X, entrance.Z, RoomType::Lobby, -1);
    // The hall fills the inside and leaves a ring one cell wide for offices: at 5 by 4 it spans x
    // 1 to 3 and z 1 to 2. A building two cells wide or deep has no inside and no hall.
    for (std::int32_t z = 1; z <= layout.Depth - 2; ++z)
        for (std::int32_t x = 1; x <= layout.Width - 2; ++x)
            layout.SetIfFree(x, z, RoomType::Hall, -1);
    layout.FillRemaining(RoomType::Office);
}

} // namespace Kestrelmoor::WorldGen::Structures
