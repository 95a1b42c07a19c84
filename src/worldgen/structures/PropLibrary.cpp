/*
 * Builds a fixed set of furniture and decoration stamps, small boxes of material ids, and hands
 * them out through named accessors. Each stamp comes from a function that gives the material of
 * cell (x, y, z), with y as height; Build runs it over the box and stores the results. Library
 * makes all stamps together on first use, and the accessors at the end return references into that
 * one instance. Slot order, the order of the add calls and the accessor names must therefore
 * agree.
 */
#include "worldgen/structures/PropLibrary.hpp"

#include <array>
#include <utility>
#include <vector>

#include "core/Voxels/MaterialIds.hpp"

namespace Kestrelmoor::WorldGen::Structures {

namespace PropLibraryDetail {

namespace M = Core::Voxels::MaterialIds;
using Cell = std::uint16_t;
using I = std::int32_t;

// Positions of the stamps in build order.
enum Slot : std::size_t {
    // Each enumerator is an index into Stamps, so it must stand at the same place as its stamp
    // among the add calls in Library. The part before Slot must match the accessor's name.
    LampSlot,
    CeilingLightSlot,
    TableSlot,
    ChairSlot,
    BedSlot,
    SofaSlot,
    ShelfSlot,
    CounterSlot,
    CounterTillSlot,
    PlantPotSlot,
    CrateSlot,
    WardrobeSlot,
    DeskSlot,
    FridgeSlot,
    ToiletSlot,
    BathtubSlot,
    BookshelfRowSlot,
    BlackboardSlot,
    DeskRowSlot,
    DeskMonitorSlot,
    FilingRunSlot,
    MeetingTableSlot,
    ReceptionDeskSlot,
    StoveSlot,
    SinkSlot,
    DiningSetSlot,
    CoffeeTableSlot,
    WallTvSlot,
    RugRedSlot,
    RugBlueSlot,
    RugGreenSlot,
    NightstandSlot,
    DisplayTableSlot,
    PalletStackSlot,
    RackRowSlot,
    DeskClusterSlot,
    BoardroomTableSlot,
    DoubleBedSlot,
    KitchenIslandSlot,
    SofaLeatherSlot,
    ExecutiveDeskSlot,
    FountainPoolSlot,
    PlanterRunSlot,
    TreePlanterSlot,
    SlotCount
};
// Catches a slot added without raising Count. It does not look at the add calls, which have to be
// kept in step by hand.
static_assert(SlotCount == PropLibrary::Count);

PropLibrary::Stamp Make(std::string name, I sx, I sy, I sz, const PropLibrary::CellFunction& cells)
{
    return std::make_shared<const PropStamp>(PropLibrary::Build(std::move(name), sx, sy, sz, cells));
}

PropLibrary::Stamp Solid(std::string name, I sx, I sy, I sz, Cell material)
{
    return Make(std::move(name), sx, sy, sz, [material](I, I, I) { return material; });
}

// Two layers: a body and a top.
PropLibrary::Stamp Topped(std::string name, I sx, I sz, Cell body, Cell top)
{
    return Make(std::move(name), sx, 2, sz, [body, top](I, I y, I) { return y == 0 ? body : top; });
}

Cell BookshelfCell(I x, I y)
{
    // Side panels at x 0 and 9 and boards at y 0, 2 and 4 come first, so books fill only the odd
    // layers.
    if (x == 0 || x == 9 || y % 2 == 0)
        return M::FurnitureWood;
    // Leaves two gaps among the books, at (4, 1) and (5, 5): 7 * 4 + 5 * 1 is 33, and 33 % 9 is 6.
    // On layer 3 the pattern hits only the side panels, which are already handled.
    if ((7 * x + 5 * y) % 9 == 6)
        return 0;
    constexpr std::array<Cell, 3> spines{M::BookSpinesA, M::BookSpinesB, M::BookSpinesC};
    // Halving x gives pairs of columns the same spine: x 2 and 3 on layer 1 both take index 2.
    return spines[static_cast<std::size_t>((x / 2 + y) % 3)];
}

Cell DeskMonitorCell(I x, I y, I z)
{
    if (y == 0)
        return x == 1 && z == 1 ? M::FurnitureWood : Cell{0};
    if (y == 1)
        return z == 0 ? M::DeskTop : M::FurnitureFabric;
    return x == 1 && z == 0 ? M::MonitorScreen : Cell{0};
}

Cell ReceptionDeskCell(I x, I y, I z)
{
    if (z == 1)
        return 0;
    if (y == 0)
        return M::FurnitureWood;
    if (y == 1)
        return M::CounterTop;
    return x == 3 ? M::ScreenDark : Cell{0};
}

Cell DiningSetCell(I x, I y, I z)
{
    if (x >= 1 && x <= 3 && z >= 1 && z <= 3)
        return M::FurnitureWood;
    // One seat at the middle of each side, on the bottom layer only; the table fills the inner 3 x
    // 3 on both layers.
    const bool chair = (x == 2 && (z == 0 || z == 4)) || (z == 2 && (x == 0 || x == 4));
    return y == 0 && chair ? M::FurnitureFabric : Cell{0};
}

Cell RackRowCell(I x, I y, I z)
{
    // Uprights at x 0, 5, 6 and 11 make two bays four cells wide, with shelves at y 3, 6 and 9.
    // Testing steel first keeps the frame whole where the gap pattern below would cut it.
    if (x % 6 == 0 || x % 6 == 5 || y == 3 || y == 6 || y == 9)
        return M::RackSteel;
    // Leaves gaps in the stock, shifted by layer and row: at y 2 and z 0 the cells x 2, 3 and 10
    // stay 0.
    if ((y + x / 2 + z) % 4 == 3)
        return 0;
    return (x + z) % 2 == 1 ? M::ShelfStock : M::WoodDark;
}

Cell DeskClusterCell(I x, I y, I z)
{
    // Two desks back to back in rows 1 and 2, each with its own screen above the support at x 1.
    // The outer rows hold seats at x 0 and 2, on layer 1.
    if (z == 1 || z == 2) {
        if (y == 0)
            return x == 1 ? M::FurnitureWood : Cell{0};
        if (y == 1)
            return M::DeskTop;
        return x == 1 ? M::MonitorScreen : Cell{0};
    }
    return y == 1 && x != 1 ? M::FurnitureFabric : Cell{0};
}

Cell BoardroomTableCell(I x, I y, I z)
{
    if (x >= 1 && x <= 6 && z >= 1 && z <= 2)
        return y == 0 ? M::WoodDark : M::MarbleTop;
    // Seats at x 1, 3, 5 and 7 on both long sides and one at each end, ten in all, on the bottom
    // layer.
    const bool chair = ((z == 0 || z == 3) && x % 2 == 1) || ((x == 0 || x == 7) && z == 1);
    return y == 0 && chair ? M::SofaLeather : Cell{0};
}

Cell ExecutiveDeskCell(I x, I y, I z)
{
    if (z == 0) {
        if (y == 0)
            return M::WoodDark;
        if (y == 1)
            return M::MarbleTop;
        return x == 1 ? M::MonitorScreen : Cell{0};
    }
    return y <= 1 && x == 2 ? M::SofaLeather : Cell{0};
}

Cell FountainPoolCell(I x, I y, I z)
{
    if (x == 0 || x == 9 || z == 0 || z == 9)
        return M::Stone;
    // Water fills only the bottom layer of the inner 8 x 8 cells, so it lies one below the top of
    // the stone rim.
    return y == 0 ? M::Water : Cell{0};
}

Cell PlanterRunCell(I x, I y, I z)
{
    if (y == 0)
        return M::PlanterStone;
    if (y == 1)
        return M::Hedge;
    // With a length of 6 this puts flowers at x 1 and 4, in row 0 only.
    return z == 0 && x % 3 == 1 ? M::FlowerRed : Cell{0};
}

Cell TreePlanterCell(I x, I y, I z)
{
    const bool middle = x == 1 && z == 1;
    if (y == 0)
        return M::PlanterStone;
    // From bottom to top: planter on layer 0, trunk on 1 to 3, a full 3 x 3 crown on 4 to 6 and a
    // single leaf cell on 7.
    if (y <= 3)
        return middle ? M::WoodDark : Cell{0};
    if (y <= 6)
        return M::TreeLeaves;
    return middle ? M::TreeLeaves : Cell{0};
}

struct Library {
    std::array<PropLibrary::Stamp, SlotCount> Stamps;

    // Built in slot order; the order is part of the library.
    Library()
    {
        // n advances with each add, so a stamp's slot is simply its position in this list.
        // Inserting or removing a line shifts all later stamps, and Slot has to change in the same
        // place.
        std::size_t n = 0;
        const auto add = [&](PropLibrary::Stamp stamp) { Stamps[n++] = std::move(stamp); };
        add(Make("lamp", 1, 4, 1, [](I, I y, I) { return y <= 2 ? M::LampPost : M::LampLight; }));
        add(Solid("ceiling_light", 1, 1, 1, M::RoomLight));
        add(Solid("table", 2, 2, 2, M::FurnitureWood));
        add(Solid("chair", 1, 2, 1, M::FurnitureWood));
        add(Topped("bed", 2, 3, M::BedFrame, M::BedSheet));
        add(Solid("sofa", 3, 2, 1, M::FurnitureFabric));
        add(Make("shelf", 3, 4, 1, [](I, I y, I) { return y % 2 == 1 ? M::ShelfStock : M::FurnitureWood; }));
        add(Topped("counter", 3, 1, M::FurnitureWood, M::CounterTop));
        add(Make("counter_till", 3, 3, 1, [](I x, I y, I) {
            if (y == 0)
                return M::FurnitureWood;
            if (y == 1)
                return M::CounterTop;
            // Cell{0} rather than 0, because all returns of this lambda must deduce the same type.
            return x == 0 ? M::Till : Cell{0};
        }));
        add(Make("plant_pot", 1, 3, 1, [](I, I y, I) { return y == 0 ? M::PlantPot : M::PlantLeaf; }));
        add(Solid("crate", 2, 2, 2, M::WoodDark));
        add(Solid("wardrobe", 3, 5, 1, M::Wardrobe));
        add(Topped("desk", 3, 2, M::FurnitureWood, M::DeskTop));
        add(Solid("fridge", 1, 4, 1, M::FridgeWhite));
        add(Solid("toilet", 1, 2, 1, M::BathCeramic));
        add(Solid("bathtub", 3, 1, 2, M::BathCeramic));
        add(Make("bookshelf_row", 10, 6, 1, [](I x, I y, I) { return BookshelfCell(x, y); }));
        add(Make("blackboard", 8, 5, 1, [](I x, I y, I) {
            if (y >= 2)
                return M::BoardSlate;
            return x == 0 || x == 7 ? M::FurnitureWood : Cell{0};
        }));
        // The gaps at x 3 and 7 split the 11 columns into three desks, each three wide.
        add(Make("desk_row", 11, 2, 2, [](I x, I y, I) {
            if (x % 4 == 3)
                return Cell{0};
            return y == 0 ? M::FurnitureWood : M::DeskTop;
        }));
        add(Make("desk_monitor", 3, 3, 2, DeskMonitorCell));
        add(Make("filing_run", 4, 4, 1, [](I, I y, I) { return y % 2 == 0 ? M::FilingCabinet : M::Metal; }));
        add(Topped("meeting_table", 4, 2, M::FurnitureWood, M::DeskTop));
        add(Make("reception_desk", 4, 3, 2, ReceptionDeskCell));
        add(Topped("stove", 2, 1, M::Metal, M::StoveTop));
        add(Topped("sink", 2, 1, M::FurnitureWood, M::SinkSteel));
        add(Make("dining_set", 5, 2, 5, DiningSetCell));
        add(Solid("coffee_table", 2, 1, 2, M::FurnitureWood));
        add(Solid("wall_tv", 3, 3, 1, M::ScreenDark));
        // The three rugs share one name and differ only in material, so a stamp's name does not
        // identify it.
        add(std::make_shared<const PropStamp>(PropLibrary::Rug(M::RugRed)));
        add(std::make_shared<const PropStamp>(PropLibrary::Rug(M::RugBlue)));
        add(std::make_shared<const PropStamp>(PropLibrary::Rug(M::RugGreen)));
        add(Make("nightstand", 1, 3, 1, [](I, I y, I) { return y <= 1 ? M::Nightstand : M::LampLight; }));
        add(Make("display_table", 3, 2, 2, [](I, I y, I z) {
            if (y == 0)
                return M::DisplayTable;
            return z == 0 ? M::ProduceGoods : Cell{0};
        }));
        add(Solid("pallet_stack", 2, 3, 2, M::WoodDark));
        add(Make("rack_row", 12, 10, 2, RackRowCell));
        add(Make("desk_cluster", 3, 3, 4, DeskClusterCell));
        add(Make("boardroom_table", 8, 2, 4, BoardroomTableCell));
        add(Make("double_bed", 3, 2, 4, [](I, I y, I z) {
            if (y == 0)
                return M::BedFrame;
            return z == 0 ? M::CushionAccent : M::BedSheet;
        }));
        add(Topped("kitchen_island", 3, 2, M::FurnitureWood, M::MarbleTop));
        add(Solid("sofa_leather", 4, 2, 1, M::SofaLeather));
        add(Make("executive_desk", 4, 3, 2, ExecutiveDeskCell));
        add(Make("fountain_pool", 10, 2, 10, FountainPoolCell));
        add(Make("planter_run", 6, 3, 2, PlanterRunCell));
        add(Make("tree_planter", 3, 8, 3, TreePlanterCell));
    }
};

const Library& TheLibrary()
{
    // Built at the first call, and the language makes that initialisation thread-safe. The
    // instance lives until the program ends, so references and spans into it stay valid until
    // then.
    static const Library library;
    return library;
}

const PropLibrary::Stamp& At(Slot slot)
{
    return TheLibrary().Stamps[slot];
}

} // namespace PropLibraryDetail

// Calls cells once for each cell of the box. If a size is zero or negative the payload stays empty
// and cells is never called.
PropStamp PropLibrary::Build(std::string name, std::int32_t sizeX, std::int32_t sizeY, std::int32_t sizeZ,
                             const CellFunction& cells)
{
    std::vector<std::uint16_t> payload;
    if (sizeX > 0 && sizeY > 0 && sizeZ > 0) {
        payload.resize(static_cast<std::size_t>(sizeX) * static_cast<std::size_t>(sizeY) *
                       static_cast<std::size_t>(sizeZ));
        // x runs fastest, then z, then y, in step with the index below. In a stamp of sizes 3, 3
        // and 2, cell (1, 2, 0) lands at 1 + 3 * (0 + 2 * 2) = 13.
        for (std::int32_t y = 0; y < sizeY; ++y)
            for (std::int32_t z = 0; z < sizeZ; ++z)
                for (std::int32_t x = 0; x < sizeX; ++x)
                    payload[static_cast<std::size_t>(x + sizeX * (z + sizeZ * y))] = cells(x, y, z);
    }
    // The stamp itself rejects a negative size.
    return PropStamp(std::move(name), sizeX, sizeY, sizeZ, std::move(payload));
}

PropStamp PropLibrary::Rug(std::uint16_t material)
{
    return Build("rug", 4, 1, 4, [material](std::int32_t, std::int32_t, std::int32_t) { return material; });
}

// The stamps come in slot order, so a position in the span equals the Slot value.
std::span<const PropLibrary::Stamp> PropLibrary::All()
{
    return PropLibraryDetail::TheLibrary().Stamps;
}

// Pastes Slot onto the name, so an accessor without a matching enumerator fails to compile. The
// order of the list below is free, as each accessor looks up its own index.
#define KESTRELMOOR_PROP(Name)                                                                                         \
    const PropLibrary::Stamp& PropLibrary::Name()                                                                      \
    {                                                                                                                  \
        return PropLibraryDetail::At(PropLibraryDetail::Name##Slot);                                                   \
    }
KESTRELMOOR_PROP(Lamp)
KESTRELMOOR_PROP(CeilingLight)
KESTRELMOOR_PROP(Table)
KESTRELMOOR_PROP(Chair)
KESTRELMOOR_PROP(Bed)
KESTRELMOOR_PROP(Sofa)
KESTRELMOOR_PROP(Shelf)
KESTRELMOOR_PROP(Counter)
KESTRELMOOR_PROP(CounterTill)
KESTRELMOOR_PROP(PlantPot)
KESTRELMOOR_PROP(Crate)
KESTRELMOOR_PROP(Wardrobe)
KESTRELMOOR_PROP(Desk)
KESTRELMOOR_PROP(Fridge)
KESTRELMOOR_PROP(Toilet)
KESTRELMOOR_PROP(Bathtub)
KESTRELMOOR_PROP(BookshelfRow)
KESTRELMOOR_PROP(Blackboard)
KESTRELMOOR_PROP(DeskRow)
KESTRELMOOR_PROP(DeskMonitor)
KESTRELMOOR_PROP(FilingRun)
KESTRELMOOR_PROP(MeetingTable)
KESTRELMOOR_PROP(ReceptionDesk)
KESTRELMOOR_PROP(Stove)
KESTRELMOOR_PROP(Sink)
KESTRELMOOR_PROP(DiningSet)
KESTRELMOOR_PROP(CoffeeTable)
KESTRELMOOR_PROP(WallTv)
KESTRELMOOR_PROP(RugRed)
KESTRELMOOR_PROP(RugBlue)
KESTRELMOOR_PROP(RugGreen)
KESTRELMOOR_PROP(Nightstand)
KESTRELMOOR_PROP(DisplayTable)
KESTRELMOOR_PROP(PalletStack)
KESTRELMOOR_PROP(RackRow)
KESTRELMOOR_PROP(DeskCluster)
KESTRELMOOR_PROP(BoardroomTable)
KESTRELMOOR_PROP(DoubleBed)
KESTRELMOOR_PROP(KitchenIsland)
KESTRELMOOR_PROP(SofaLeather)
KESTRELMOOR_PROP(ExecutiveDesk)
KESTRELMOOR_PROP(FountainPool)
KESTRELMOOR_PROP(PlanterRun)
KESTRELMOOR_PROP(TreePlanter)
#undef KESTRELMOOR_PROP

} // namespace Kestrelmoor::WorldGen::Structures
