// Fixed room recipes of small buildings: houses, corner pubs, terraced houses and shops.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/IntMath.hpp"
#include "worldgen/structures/BuildingGeometry.hpp"
#include "worldgen/structures/BuildingPlacement.hpp"
#include "worldgen/structures/RoomPlanner.hpp"

namespace Kestrelmoor::WorldGen::Structures {

// Counts the cells between (x, z) and the wall on the given side, in layout coordinates, so a cell
// at that wall gives 0. At width 5, x = 4 is 0 from East and x = 1 is 3. The result isn't clamped:
// a cell outside the layout can come out negative.
std::int32_t RoomPlanner::DistanceFromSide(Wfc::Direction side, std::int32_t x, std::int32_t z, std::int32_t width,
                                           std::int32_t depth)
{
    switch (side) {
    case Wfc::Direction::North: return z;
    case Wfc::Direction::East: return width - 1 - x;
    case Wfc::Direction::South: return depth - 1 - z;
    case Wfc::Direction::West:
    default: return x;
    }
}

// Takes the first free corner from start on and wraps round the list. When no corner is free the
// room is silently dropped, so callers place the rooms they want most first.
void RoomPlanner::PlaceInCorner(Layout& layout, std::span<const GridPoint> corners, std::int32_t start, RoomType type,
                                std::int32_t room)
{
    const auto n = static_cast<std::int64_t>(corners.size());
    for (std::int64_t i = 0; i < n; ++i) {
        // FloorMod keeps the index in range when start + i passes the end: with four corners,
        // start 3 and i 1 give corner 0. An empty span never reaches this line, as the loop
        // doesn't run.
        const GridPoint c = corners[static_cast<std::size_t>(Core::FloorMod(start + i, n))];
        if (layout.InBounds(c.X, c.Z) && layout.IsFree(c.X, c.Z)) {
            layout.SetIfFree(c.X, c.Z, type, room);
            return;
        }
    }
}

// The entrance is claimed first so that no corner room can block it. On a free 2 by 2 plan entered
// at (0, 0) with s = 3, the kitchen finds corner 3 taken and goes to (1, 0), the bathroom moves on
// to (1, 1) and the bedroom to (0, 1).
void RoomPlanner::FillHouseGround(Layout& layout, const BuildingPlacement& placement, bool hasCore, std::uint64_t h)
{
    const GridPoint entrance = placement.EntranceModule();
    layout.Paint(entrance.X, entrance.Z, RoomType::Hall, -1);
    const std::int32_t w = layout.Width;
    const std::int32_t d = layout.Depth;
    // On a plan one cell wide or deep some of these corners are the same cell; the free check in
    // PlaceInCorner stops two rooms from sharing it.
    const std::array<GridPoint, 4> corners{{{w - 1, 0}, {w - 1, d - 1}, {0, d - 1}, {0, 0}}};
    const auto s = static_cast<std::int32_t>(h & 3);
    PlaceInCorner(layout, corners, s, RoomType::Kitchen, -1);
    // With a core the stair takes the place of the wet rooms and the bedroom goes upstairs.
    if (!hasCore) {
        PlaceInCorner(layout, corners, s + 1, RoomType::Bathroom, -1);
        PlaceInCorner(layout, corners, s + 2, RoomType::Bedroom, 0);
    }
    layout.FillRemaining(RoomType::Living);
}

void RoomPlanner::FillHouseUpper(Layout& layout, std::uint64_t h)
{
    if (layout.Width > 1 && layout.Depth > 0)
        layout.SetIfFree(1, 0, RoomType::Corridor, -1);
    // At depth 1 this is row 0, which the corridor already holds, so the storey gets no bathroom.
    const std::int32_t zb = std::min(1, layout.Depth - 1);
    if (layout.Width > 1)
        layout.SetIfFree(1, zb, RoomType::Bathroom, -1);
    layout.Door(1, 0, 1, zb);
    // One large bedroom when bit 3 is set, else one bedroom per module.
    const bool oneRoom = (h & 8) != 0;
    // Cells with the same number form one bedroom. Numbers run row by row: a free plan two wide
    // and three deep keeps four cells beside corridor and bathroom, numbered 0 to 3, or all 0 for
    // the large room.
    std::int32_t next = 0;
    for (std::int32_t z = 0; z < layout.Depth; ++z)
        for (std::int32_t x = 0; x < layout.Width; ++x)
            if (layout.IsFree(x, z))
                layout.SetIfFree(x, z, RoomType::Bedroom, oneRoom ? 0 : next++);
}

void RoomPlanner::FillPubGround(Layout& layout, const BuildingPlacement& placement)
{
    // The kitchen goes to the free cell farthest from the street, when the bar keeps a cell.
    std::int32_t free = 0;
    // Starts below zero so that a cell at the street wall, at distance 0, can still be chosen.
    // Ties go to the first cell in row order, because only a greater distance replaces the best.
    std::int32_t best = -1;
    GridPoint kitchen{-1, -1};
    for (std::int32_t z = 0; z < layout.Depth; ++z) {
        for (std::int32_t x = 0; x < layout.Width; ++x) {
            if (!layout.IsFree(x, z))
                continue;
            ++free;
            const std::int32_t distance = DistanceFromSide(placement.EntranceSide, x, z, layout.Width, layout.Depth);
            if (distance > best) {
                best = distance;
                kitchen = {x, z};
            }
        }
    }
    // Known only after the whole scan, hence the second pass. A single free cell becomes the bar.
    const bool withKitchen = free >= 2;
    for (std::int32_t z = 0; z < layout.Depth; ++z)
        for (std::int32_t x = 0; x < layout.Width; ++x)
            if (layout.IsFree(x, z))
                layout.SetIfFree(
                    x, z, withKitchen && kitchen == GridPoint{x, z} ? RoomType::Kitchen : RoomType::Shopfront, -1);
}

void RoomPlanner::FillTerraceGround(Layout& layout, const BuildingPlacement& placement, std::uint64_t h)
{
    std::int32_t next = 0;
    for (std::int32_t z = 0; z < layout.Depth; ++z) {
        for (std::int32_t x = 0; x < layout.Width; ++x) {
            if (!layout.IsFree(x, z))
                continue;
            RoomType type = RoomType::Living;
            // Cells at the street stay living rooms. Behind them kitchens and bathrooms alternate
            // with x, and the low bit of h swaps the two: with bit 0 clear, even x is a kitchen.
            if (DistanceFromSide(placement.EntranceSide, x, z, layout.Width, layout.Depth) != 0)
                type = (((h & 1) ^ static_cast<std::uint64_t>(static_cast<std::uint32_t>(x))) & 1) == 0
                           ? RoomType::Kitchen
                           : RoomType::Bathroom;
            layout.SetIfFree(x, z, type, next++);
        }
    }
}

void RoomPlanner::FillTerraceUpper(Layout& layout, const BuildingPlacement& placement)
{
    const GridPoint core = BuildingGeometry::CorePosition(placement.ModulesX, placement.ModulesZ);
    // The core position is in building modules and the storey may be shallower, so the landing row
    // is clamped to the layout. The stair's own cell is already claimed and stays a core.
    const std::int32_t landingZ = std::min(core.Z, layout.Depth - 1);
    for (std::int32_t x = 0; x < layout.Width; ++x)
        layout.SetIfFree(x, landingZ, RoomType::Corridor, -1);
    // Keeps the bathroom off the landing: row 1 when the core is in row 0, else row 0. At depth 1
    // both fall on row 0, the landing wins and there is no bathroom.
    const std::int32_t bathroomZ = core.Z == 0 ? std::min(1, layout.Depth - 1) : 0;
    layout.SetIfFree(std::min(core.X, layout.Width - 1), bathroomZ, RoomType::Bathroom, -1);
    std::int32_t next = 0;
    for (std::int32_t z = 0; z < layout.Depth; ++z)
        for (std::int32_t x = 0; x < layout.Width; ++x)
            if (layout.IsFree(x, z))
                layout.SetIfFree(x, z, RoomType::Bedroom, next++);
}

void RoomPlanner::FillShop(Layout& layout, const BuildingPlacement& placement, bool withStock)
{
    for (std::int32_t z = 0; z < layout.Depth; ++z) {
        for (std::int32_t x = 0; x < layout.Width; ++x) {
            if (!layout.IsFree(x, z))
                continue;
            // With stock, distances 0 and 1 from the street are sales floor and stock begins at
            // the third row, so a shop two cells deep has none.
            const bool front =
                !withStock || DistanceFromSide(placement.EntranceSide, x, z, layout.Width, layout.Depth) < 2;
            layout.SetIfFree(x, z, front ? RoomType::Shopfront : RoomType::StockRoom, -1);
        }
    }
}

} // namespace Kestrelmoor::WorldGen::Structures
