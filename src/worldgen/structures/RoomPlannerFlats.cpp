// Flats, tower ground storeys with their shops, and penthouses.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "worldgen/structures/BuildingPlacement.hpp"
#include "worldgen/structures/RoomPlanner.hpp"

namespace Kestrelmoor::WorldGen::Structures {

namespace {

using Layout = RoomPlanner::Layout;

// The rows on one side of a corridor row, nearest first, as far as the layout reaches.
std::vector<std::int32_t> RowsBeside(const Layout& layout, std::int32_t corridorZ, std::int32_t dir)
{
    std::vector<std::int32_t> rows;
    // Counting in 64 bits lets the last step leave the range without overflow. dir has to be -1 or
    // +1. With Depth 7 and the corridor in row 3, -1 yields 2, 1, 0; a corridor on the edge yields
    // an empty list.
    for (std::int64_t z = static_cast<std::int64_t>(corridorZ) + dir; z >= 0 && z < layout.Depth; z += dir)
        rows.push_back(static_cast<std::int32_t>(z));
    return rows;
}

void ClaimRow(Layout& layout, std::int32_t z, RoomType type)
{
    for (std::int32_t x = 0; x < layout.Width; ++x)
        layout.SetIfFree(x, z, type, -1);
}

// The rooms of a flat by its width and its number of rows; the two-module forms name the entry
// column E and the other column O, row by row from the corridor.
struct FlatRow {
    RoomType E;
    RoomType O;
};

// Slots beyond the flat's row count hold None and are not read, since PlaceFlat stops at its own
// n.
constexpr std::array<RoomType, 3> StudioOneRow{RoomType::Studio, RoomType::None, RoomType::None};
constexpr std::array<RoomType, 3> StudioTwoRows{RoomType::Studio, RoomType::Bathroom, RoomType::None};
constexpr std::array<RoomType, 3> NarrowThreeRows{RoomType::Living, RoomType::Bedroom, RoomType::Bathroom};

constexpr std::array<FlatRow, 3> WideOneRowPlain{{{RoomType::Studio, RoomType::Bathroom}, {}, {}}};
constexpr std::array<FlatRow, 3> WideOneRowLiving{{{RoomType::Living, RoomType::Kitchen}, {}, {}}};
constexpr std::array<FlatRow, 3> WideTwoRowsLivingFirst{
    {{RoomType::Living, RoomType::Kitchen}, {RoomType::Bedroom, RoomType::Bathroom}, {}}};
constexpr std::array<FlatRow, 3> WideTwoRowsBedroomFirst{
    {{RoomType::Bedroom, RoomType::Bathroom}, {RoomType::Living, RoomType::Kitchen}, {}}};
// The middle row's entry cell is the flat's own hallway.
constexpr std::array<FlatRow, 3> WideThreeRows{{{RoomType::Living, RoomType::Kitchen},
                                                {RoomType::Corridor, RoomType::Bathroom},
                                                {RoomType::Bedroom, RoomType::Bedroom}}};

const std::array<FlatRow, 3>& WideFlatRooms(std::size_t rows, bool bitB)
{
    if (rows == 1)
        return bitB ? WideOneRowLiving : WideOneRowPlain;
    if (rows == 2)
        return bitB ? WideTwoRowsBedroomFirst : WideTwoRowsLivingFirst;
    return WideThreeRows;
}

const std::array<RoomType, 3>& NarrowFlatRooms(std::size_t rows)
{
    if (rows == 1)
        return StudioOneRow;
    if (rows == 2)
        return StudioTwoRows;
    return NarrowThreeRows;
}

// The next service room a penthouse still lacks; once it has all, bedrooms (living rooms inside a
// single-row run).
RoomType NextService(bool inner, bool singleRow, RoomPlanner::PenthouseNeeds& needs)
{
    // The order bedroom, bathroom, kitchen is fixed, and needs is shared by both halves of the
    // penthouse, so the second half carries on where the first stopped.
    if (!needs.Bedroom) {
        needs.Bedroom = true;
        return RoomType::Bedroom;
    }
    if (!needs.Bathroom) {
        needs.Bathroom = true;
        return RoomType::Bathroom;
    }
    if (!needs.Kitchen) {
        needs.Kitchen = true;
        return RoomType::Kitchen;
    }
    return inner && singleRow ? RoomType::Living : RoomType::Bedroom;
}

} // namespace

void RoomPlanner::FillTowerFlats(Layout& layout, std::int32_t coreX, std::int32_t coreZ, std::uint64_t h)
{
    ClaimRow(layout, coreZ, RoomType::Corridor);
    // One counter runs through both bands. Flats must not share a number, or FloodRooms would join
    // touching rooms of equal type from two flats.
    std::int32_t counter = 0;
    FillFlatBand(layout, coreX, coreZ, -1, counter, h);
    FillFlatBand(layout, coreX, coreZ, +1, counter, h);
    layout.FillRemaining(RoomType::Flat);
}

void RoomPlanner::FillFlatBand(Layout& layout, std::int32_t crossX, std::int32_t corridorZ, std::int32_t dir,
                               std::int32_t& counter, std::uint64_t h)
{
    const std::vector<std::int32_t> rows = RowsBeside(layout, corridorZ, dir);
    const std::span<const std::int32_t> all(rows);
    // Pairs of flat rows between corridor rows; the last one to three rows hang off the last corridor.
    for (std::size_t i = 0; i < rows.size(); i += 3) {
        // Seven rows give flats in 0 and 1, a corridor in 2, flats in 3 and 4, a corridor in 5,
        // and flats in 6. Past this test more than three rows are left, so a corridor is followed
        // by at least one row of flats.
        if (rows.size() - i <= 3) {
            FillFlatSubBand(layout, all.subspan(i), corridorZ, false, counter, h, crossX);
            return;
        }
        FillFlatSubBand(layout, all.subspan(i, 2), corridorZ, true, counter, h, crossX);
        corridorZ = rows[i + 2];
        ClaimRow(layout, corridorZ, RoomType::Corridor);
    }
}

void RoomPlanner::FillFlatSubBand(Layout& layout, std::span<const std::int32_t> rows, std::int32_t corridorZ,
                                  bool crossCorridor, std::int32_t& counter, std::uint64_t h, std::int32_t crossX)
{
    // A flat needs a row to stand in.
    if (rows.empty())
        return;
    // The column at crossX links the corridors on either side of the two rows. The last sub-band
    // has no corridor behind it and passes false.
    if (crossCorridor)
        for (const std::int32_t z : rows)
            layout.SetIfFree(crossX, z, RoomType::Corridor, -1);
    std::int32_t k = 0;
    std::int32_t start = 0;
    // The extra step at x = Width closes the last run. A cross column at 0 leaves an empty first
    // run, which places nothing.
    for (std::int32_t x = 0; x <= layout.Width; ++x) {
        if (x < layout.Width && (!crossCorridor || x != crossX))
            continue;
        // The run [start, x): flats of two modules from the west, one for an odd module at the end;
        // bit 21 shifts the pattern by starting with a one-module flat.
        for (std::int32_t pos = start; pos < x; ++k) {
            const std::int32_t remaining = x - pos;
            std::int32_t width = remaining == 1 ? 1 : 2;
            // Five modules split as 2, 2, 1, or as 1, 2, 2 with the bit set; four with the bit set
            // give 1, 2, 1. Runs shorter than three ignore the bit.
            if (((h >> 21) & 1) != 0 && pos == start && remaining >= 3)
                width = 1;
            const std::int32_t room = counter++;
            // k counts flats across the runs of this sub-band, and the hash bits repeat after 16.
            // bitA uses bits 0 to 15 mixed with k's lowest bit, bitB uses bits 16 to 31. Where the
            // hash bits are 0, flats 0, 1, 2 give bitA false, true, false, so the entry side
            // alternates.
            const auto bits = static_cast<std::uint32_t>(k & 15);
            const bool bitA = ((static_cast<std::uint64_t>(k) ^ (h >> bits)) & 1) != 0;
            const bool bitB = ((h >> (bits + 16)) & 1) != 0;
            PlaceFlat(layout, pos, width, rows, corridorZ, room, bitA, bitB);
            pos += width;
        }
        start = x + 1;
    }
}

void RoomPlanner::PlaceFlat(Layout& layout, std::int32_t x0, std::int32_t width, std::span<const std::int32_t> rows,
                            std::int32_t corridorZ, std::int32_t room, bool bitA, bool bitB)
{
    const std::size_t n = std::min<std::size_t>(rows.size(), 3);
    if (n == 0)
        return;
    // A corridor row may pass through the core; a flat whose entry faces that cell gets no
    // corridor door here and is left to the search in BuildDoors.
    const auto entryClear = [&](std::int32_t x) {
        return layout.InBounds(x, corridorZ) && layout.TypeAt(x, corridorZ) != RoomType::Core;
    };
    if (width == 1) {
        const auto& rooms = NarrowFlatRooms(n);
        for (std::size_t r = 0; r < n; ++r)
            layout.Paint(x0, rows[r], rooms[r], room);
        if (entryClear(x0))
            layout.Door(x0, corridorZ, x0, rows[0]);
        for (std::size_t r = 1; r < n; ++r)
            layout.Door(x0, rows[r - 1], x0, rows[r]);
        return;
    }
    std::int32_t e = bitA ? x0 + 1 : x0;
    std::int32_t o = bitA ? x0 : x0 + 1;
    // If the chosen column faces the core, the flat is mirrored so that its entry moves to the
    // other module. The test is repeated below because that one may be blocked as well.
    if (!entryClear(e))
        std::swap(e, o);
    const auto& rooms = WideFlatRooms(n, bitB);
    for (std::size_t r = 0; r < n; ++r) {
        layout.Paint(e, rows[r], rooms[r].E, room);
        layout.Paint(o, rows[r], rooms[r].O, room);
    }
    if (entryClear(e))
        layout.Door(e, corridorZ, e, rows[0]);
    layout.Door(e, rows[0], o, rows[0]);
    for (std::size_t r = 1; r < n; ++r) {
        layout.Door(e, rows[r - 1], e, rows[r]);
        // The three-row form has bedrooms in both cells of its last row. They flood into one room,
        // so AddDoor drops the door asked for here.
        layout.Door(e, rows[r], o, rows[r]);
    }
}

void RoomPlanner::FillTowerGround(Layout& layout, const BuildingPlacement& placement, std::int32_t coreX,
                                  std::int32_t coreZ)
{
    // The lobby cells are claimed before the shops, which take the edge cells still free; the
    // stock rooms get the rest.
    ClaimRow(layout, coreZ, RoomType::Lobby);
    const GridPoint entrance = placement.EntranceModule();
    layout.SetIfFree(entrance.X, entrance.Z, RoomType::Lobby, -1);
    // A straight path from the entrance to the lobby row (or along it).
    if (entrance.Z == coreZ) {
        for (std::int32_t x = entrance.X; x != coreX; x += x < coreX ? 1 : -1)
            layout.SetIfFree(x, coreZ, RoomType::Lobby, -1);
    } else {
        for (std::int32_t z = entrance.Z; z != coreZ; z += z < coreZ ? 1 : -1)
            layout.SetIfFree(entrance.X, z, RoomType::Lobby, -1);
    }
    std::int32_t counter = 0;
    FillPerimeterShops(layout, counter);
    layout.FillRemaining(RoomType::StockRoom);
}

void RoomPlanner::FillPerimeterShops(Layout& layout, std::int32_t& counter)
{
    std::vector<GridPoint> run;
    const auto cutRun = [&] {
        // A run of five cells becomes shops of 2, 2 and 1, with one door request per shop, made
        // from its first cell.
        for (std::size_t i = 0; i < run.size(); i += 2) {
            const std::size_t cells = std::min<std::size_t>(2, run.size() - i);
            for (std::size_t c = 0; c < cells; ++c)
                layout.Paint(run[i + c].X, run[i + c].Z, RoomType::ShopUnit, counter);
            layout.DoorToCirculation(run[i].X, run[i].Z);
            ++counter;
        }
        run.clear();
    };
    // North, east, south and west edges; each walk ends one past its last cell.
    const std::int32_t w = layout.Width;
    const std::int32_t d = layout.Depth;
    const std::array<std::array<std::int32_t, 5>, 4> walks{{
        // x0, z0, dx, dz, length
        {0, 0, 1, 0, w},
        {w - 1, 0, 0, 1, d},
        {0, d - 1, 1, 0, w},
        {0, 0, 0, 1, d},
    }};
    // Corners belong to two walks. cutRun paints at the end of each walk, so the next one finds a
    // shared corner taken and starts its run after it.
    for (const auto& [x0, z0, dx, dz, length] : walks) {
        for (std::int32_t i = 0; i <= length; ++i) {
            const std::int32_t x = x0 + dx * i;
            const std::int32_t z = z0 + dz * i;
            if (i < length && layout.InBounds(x, z) && layout.IsFree(x, z)) {
                run.push_back({x, z});
                continue;
            }
            cutRun();
        }
    }
}

void RoomPlanner::FillPenthouse(Layout& layout, std::int32_t coreX, std::int32_t coreZ)
{
    ClaimRow(layout, coreZ, RoomType::Corridor);
    std::int32_t counter = 0;
    PenthouseNeeds needs;
    FillPenthouseBand(layout, coreX, coreZ, -1, counter, needs);
    FillPenthouseBand(layout, coreX, coreZ, +1, counter, needs);
    layout.FillRemaining(RoomType::Living);
}

void RoomPlanner::FillPenthouseBand(Layout& layout, std::int32_t coreX, std::int32_t corridorZ, std::int32_t dir,
                                    std::int32_t& counter, PenthouseNeeds& needs)
{
    const std::vector<std::int32_t> rows = RowsBeside(layout, corridorZ, dir);
    if (rows.empty())
        return;
    // One number covers the whole half, so living cells in the rows behind flood into one room
    // where they touch.
    const std::int32_t room = counter++;
    const std::int32_t r0 = rows[0];
    const bool singleRow = rows.size() == 1;
    // Service rooms along the row next to the corridor, run by run of free cells.
    std::vector<std::uint8_t> services(static_cast<std::size_t>(layout.Width), 0);
    std::int32_t start = -1;
    for (std::int32_t x = 0; x <= layout.Width; ++x) {
        if (x < layout.Width && layout.IsFree(x, r0)) {
            if (start < 0)
                start = x;
            continue;
        }
        // start is -1 while no run is open. The results go into services first, not the layout,
        // and entryColumn looks the types up there later.
        if (start >= 0)
            AssignServiceRun(services, start, x - start, singleRow, needs);
        start = -1;
    }
    for (std::int32_t x = 0; x < layout.Width; ++x) {
        const auto type = static_cast<RoomType>(services[static_cast<std::size_t>(x)]);
        if (type != RoomType::None)
            layout.SetIfFree(x, r0, type, room);
    }
    for (std::size_t r = 1; r < rows.size(); ++r)
        for (std::int32_t x = 0; x < layout.Width; ++x)
            layout.SetIfFree(x, rows[r], RoomType::Living, room);
    // The half is entered through its kitchen, else through a living room, never in front of the core.
    const auto entryColumn = [&](RoomType type) {
        for (std::int32_t x = 0; x < layout.Width; ++x)
            if (x != coreX && services[static_cast<std::size_t>(x)] == static_cast<std::uint8_t>(type))
                return x;
        return -1;
    };
    std::int32_t f = entryColumn(RoomType::Kitchen);
    if (f < 0)
        f = entryColumn(RoomType::Living);
    // If the first half took all three services, a second half with several rows has just bedrooms
    // in this row and finds no column. It then leaves without doors of its own, and BuildDoors has
    // to open one.
    if (f < 0)
        return;
    layout.Door(f, corridorZ, f, r0);
    if (rows.size() >= 2)
        layout.Door(f, r0, f, rows[1]);
}

void RoomPlanner::AssignServiceRun(std::span<std::uint8_t> services, std::int32_t start, std::int32_t length,
                                   bool singleRow, PenthouseNeeds& needs)
{
    const auto set = [&](std::int32_t x, RoomType type) {
        // The cast turns a negative x into a large value, so one comparison rejects both ends.
        if (static_cast<std::uint32_t>(x) < services.size())
            services[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(type);
    };
    // The ends are settled first and recorded in needs, so the middle does not repeat them. With
    // nothing placed yet, a single row of four gives bedroom, kitchen, living, bathroom; with more
    // rows behind it gives bedroom, bathroom, kitchen, bedroom.
    if (length > 2) {
        set(start, RoomType::Bedroom);
        needs.Bedroom = true;
        const std::int32_t last = start + length - 1;
        set(last, singleRow && !needs.Bathroom ? RoomType::Bathroom : RoomType::Bedroom);
        if (singleRow)
            needs.Bathroom = true;
        for (std::int32_t x = start + 1; x < last; ++x)
            set(x, NextService(true, singleRow, needs));
        return;
    }
    // One or two modules simply take what is missing next: with nothing placed yet, a bedroom and
    // then a bathroom.
    for (std::int32_t x = start; x < start + length; ++x)
        set(x, NextService(false, singleRow, needs));
}

} // namespace Kestrelmoor::WorldGen::Structures
