/*
 * Fills the rooms of a building with furniture, lights and small props, and notes where tills
 * stand. Each storey gets a grid of taken columns from Occupancy; each furnishable room then takes
 * its light, its slots and its rule list, and TryPlace sets down stamps rule by rule. Placed
 * stamps mark the grid, so rule order decides who gets the space. Draws come from one generator
 * per room, seeded by building, storey and room. MicroPropPlanner dresses a room last, once its
 * furniture is known.
 */
#include "worldgen/structures/FurnishingPlanner.hpp"

#include <array>
#include <initializer_list>
#include <string_view>
#include <utility>

#include "core/Determinism/SeedDerivation.hpp"
#include "core/IntMath.hpp"
#include "core/Voxels/MaterialIds.hpp"
#include "worldgen/structures/AtriumTowers.hpp"
#include "worldgen/structures/BuildingGeometry.hpp"
#include "worldgen/structures/BuildingPlacement.hpp"
#include "worldgen/structures/MicroPropCatalog.hpp"
#include "worldgen/structures/MicroPropPlanner.hpp"
#include "worldgen/structures/PropLibrary.hpp"

namespace Kestrelmoor::WorldGen::Structures {

namespace FurnishingPlannerDetail {

namespace M = Core::Voxels::MaterialIds;
using Rule = FurnishingPlanner::Rule;
using Rules = std::vector<Rule>;
using P = PropLibrary;
using I = std::int32_t;

constexpr I ModuleSize = BuildingPlacement::ModuleSize;
// Written in the tables in place of true: the stamp tries wall slots first and the centre after
// them.
constexpr bool Wall = true;

// One line of a table as written: a library stamp, or a small prop's own 1 x 1 x 1 stamp.
struct Row {
    // Kept as a function so that rows can be constants; Materialise calls it. Null marks a small
    // prop, looked up by Micro instead.
    const PropLibrary::Stamp& (*Library)() = nullptr;
    std::uint16_t Micro = 0;
    I Required = 0;
    I Optional = 0;
    I Chance = 0;
    bool Wall = false;
};

// R(P::Counter, 2, 1, 600, Wall) asks for two counters by the wall and, if a roll against 600
// passes, a third.
constexpr Row R(const PropLibrary::Stamp& (*stamp)(), I required, I optional, I chance, bool wall = false)
{
    return {stamp, 0, required, optional, chance, wall};
}

constexpr Row Micro(std::uint16_t material, I required, I optional, I chance, bool wall = false)
{
    return {nullptr, material, required, optional, chance, wall};
}

// Keeps the rows in order, which is the order of placing: earlier rows get first pick of the
// space.
Rules Materialise(std::initializer_list<Row> rows)
{
    Rules rules;
    rules.reserve(rows.size());
    for (const Row& row : rows)
        rules.push_back({row.Library != nullptr ? row.Library() : MicroPropCatalog::StampOf(row.Micro), row.Required,
                         row.Optional, row.Chance, row.Wall});
    return rules;
}

struct Tables {
    // Indexed by the number of the RoomType. A type given no rows keeps an empty list and gets no
    // furniture from rules.
    std::array<Rules, RoomTypeCount> Ordinary;
    // Living, kitchen, bedroom and bathroom of penthouse and executive storeys.
    std::array<Rules, RoomTypeCount> Premium;
    Rules PubShopfront;
    Rules LibraryLobby;
    Rules LargePlantFloor;
    Rules AtriumWell;

    Tables()
    {
        using enum RoomType;
        // Builds the rows afresh for each listed type, so Shopfront and ShopUnit hold equal but
        // separate lists. A second call for a type would replace its list, not extend it.
        const auto set = [this](std::initializer_list<RoomType> types, std::initializer_list<Row> rows) {
            for (const RoomType type : types)
                Ordinary[static_cast<std::size_t>(type)] = Materialise(rows);
        };
        set({Living}, {R(P::Sofa, 1, 0, 0, Wall), R(P::CoffeeTable, 1, 0, 0), R(P::WallTv, 1, 0, 0, Wall),
                       R(P::RugRed, 0, 1, 800), R(P::Lamp, 0, 1, 700, Wall), R(P::PlantPot, 0, 1, 500, Wall),
                       Micro(M::MicroToy, 0, 2, 350)});
        set({Kitchen}, {R(P::Counter, 2, 1, 600, Wall), R(P::Fridge, 1, 0, 0, Wall), R(P::Stove, 1, 0, 0, Wall),
                        R(P::Sink, 1, 0, 0, Wall), R(P::DiningSet, 0, 1, 600), R(P::Shelf, 0, 1, 400, Wall),
                        Micro(M::MicroKitchenBin, 1, 0, 0, Wall)});
        set({Bedroom}, {R(P::Bed, 1, 0, 0, Wall), R(P::Wardrobe, 1, 0, 0, Wall), R(P::Nightstand, 1, 1, 600, Wall),
                        R(P::RugBlue, 0, 1, 600), R(P::Lamp, 1, 0, 0, Wall), Micro(M::MicroLaundry, 0, 1, 500, Wall)});
        set({Bathroom}, {R(P::Toilet, 1, 0, 0, Wall), R(P::Bathtub, 1, 0, 0, Wall), R(P::Sink, 1, 0, 0, Wall)});
        set({Lobby}, {R(P::ReceptionDesk, 1, 0, 0, Wall), R(P::Sofa, 1, 1, 600, Wall), R(P::CoffeeTable, 0, 1, 600),
                      R(P::Lamp, 1, 0, 0, Wall), R(P::PlantPot, 2, 2, 600, Wall)});
        set({Flat}, {R(P::Bed, 1, 0, 0, Wall), R(P::Table, 1, 0, 0), R(P::Sofa, 1, 0, 0, Wall),
                     R(P::Wardrobe, 0, 1, 600, Wall), R(P::Lamp, 1, 0, 0, Wall), Micro(M::MicroToy, 0, 1, 350)});
        set({Corridor}, {R(P::Lamp, 0, 1, 300, Wall), R(P::PlantPot, 0, 1, 250, Wall)});
        set({Shopfront, ShopUnit},
            {R(P::CounterTill, 1, 0, 0, Wall), R(P::Shelf, 3, 2, 600, Wall), R(P::DisplayTable, 1, 2, 700),
             R(P::PlantPot, 0, 1, 500, Wall), Micro(M::MicroBasket, 1, 0, 0, Wall)});
        set({StockRoom},
            {R(P::Shelf, 2, 0, 0, Wall), R(P::PalletStack, 2, 3, 600, Wall), R(P::Crate, 1, 2, 500, Wall)});
        set({Atrium}, {R(P::PlantPot, 3, 2, 600, Wall), R(P::Sofa, 1, 1, 500, Wall), R(P::Lamp, 1, 1, 500, Wall)});
        set({PlantFloor}, {R(P::PalletStack, 4, 6, 700, Wall), R(P::Crate, 3, 6, 600, Wall)});
        set({Office}, {R(P::DeskMonitor, 3, 3, 600), R(P::FilingRun, 1, 1, 600, Wall), R(P::MeetingTable, 0, 1, 500),
                       R(P::Shelf, 1, 0, 0, Wall), R(P::Lamp, 0, 1, 500, Wall)});
        set({Hall}, {R(P::MeetingTable, 1, 1, 600), R(P::Chair, 2, 4, 600), R(P::PlantPot, 0, 2, 500, Wall),
                     R(P::Lamp, 0, 1, 500, Wall)});
        set({Studio}, {R(P::Bed, 1, 0, 0, Wall), R(P::Counter, 1, 0, 0, Wall), R(P::Sofa, 1, 0, 0, Wall),
                       R(P::CoffeeTable, 0, 1, 700), R(P::Fridge, 1, 0, 0, Wall), R(P::RugGreen, 0, 1, 600),
                       R(P::Lamp, 0, 1, 700, Wall)});
        set({Classroom}, {R(P::Blackboard, 1, 0, 0, Wall), R(P::DeskRow, 2, 1, 500), R(P::Chair, 0, 2, 500)});
        set({ReadingRoom}, {R(P::Table, 2, 2, 600), R(P::Chair, 2, 4, 600), R(P::Lamp, 1, 2, 600, Wall),
                            R(P::PlantPot, 0, 1, 400, Wall)});
        set({Stacks}, {R(P::BookshelfRow, 2, 2, 600, Wall), R(P::Lamp, 0, 1, 400, Wall)});
        set({FoodCourt}, {R(P::DiningSet, 2, 4, 700), R(P::Counter, 2, 2, 600, Wall), R(P::Chair, 0, 4, 500),
                          R(P::PlantPot, 1, 2, 500, Wall)});
        set({OpenPlanOffice}, {R(P::DeskCluster, 3, 5, 700), R(P::FilingRun, 1, 2, 600, Wall),
                               R(P::PlantPot, 1, 2, 500, Wall), R(P::Lamp, 0, 1, 400, Wall)});
        set({MeetingRoom}, {R(P::MeetingTable, 1, 0, 0), R(P::Chair, 2, 2, 600), R(P::WallTv, 1, 0, 0, Wall),
                            R(P::PlantPot, 0, 1, 400, Wall)});
        set({BreakRoom}, {R(P::Counter, 1, 0, 0, Wall), R(P::Fridge, 1, 0, 0, Wall), R(P::DiningSet, 1, 1, 500),
                          R(P::Sofa, 0, 1, 500, Wall), R(P::PlantPot, 0, 1, 500, Wall)});
        set({ExecutiveSuite},
            {R(P::ExecutiveDesk, 1, 0, 0), R(P::SofaLeather, 1, 0, 0, Wall), R(P::CoffeeTable, 1, 0, 0),
             R(P::FilingRun, 1, 0, 0, Wall), R(P::PlantPot, 1, 1, 500, Wall), R(P::RugRed, 0, 1, 700)});
        set({Boardroom}, {R(P::BoardroomTable, 1, 0, 0), R(P::WallTv, 1, 0, 0, Wall), R(P::PlantPot, 1, 1, 500, Wall),
                          R(P::FilingRun, 0, 1, 500, Wall)});
        set({Reception}, {R(P::ReceptionDesk, 1, 0, 0, Wall), R(P::SofaLeather, 1, 0, 0, Wall),
                          R(P::CoffeeTable, 1, 0, 0), R(P::PlantPot, 2, 1, 500, Wall), R(P::Lamp, 1, 0, 0, Wall)});
        set({GardenFloor}, {R(P::FountainPool, 1, 0, 0), R(P::TreePlanter, 2, 3, 600),
                            R(P::PlanterRun, 3, 4, 650, Wall), R(P::PlantPot, 2, 3, 500, Wall)});
        set({SkyLobby}, {R(P::Sofa, 2, 2, 600, Wall), R(P::CoffeeTable, 1, 1, 600), R(P::PlanterRun, 1, 2, 500, Wall),
                         R(P::PlantPot, 2, 2, 500, Wall), R(P::Lamp, 1, 1, 600, Wall)});

        // A premium list stands in for the ordinary one outright, so it has to repeat the plain
        // pieces it keeps, such as the kitchen sink.
        const auto premium = [this](RoomType type, std::initializer_list<Row> rows) {
            Premium[static_cast<std::size_t>(type)] = Materialise(rows);
        };
        premium(Living, {R(P::SofaLeather, 1, 0, 0, Wall), R(P::Sofa, 1, 0, 0, Wall), R(P::CoffeeTable, 1, 0, 0),
                         R(P::WallTv, 1, 0, 0, Wall), R(P::RugRed, 1, 0, 0), R(P::KitchenIsland, 1, 0, 0),
                         R(P::PlantPot, 1, 2, 600, Wall), R(P::Lamp, 1, 1, 600, Wall)});
        premium(Kitchen, {R(P::KitchenIsland, 1, 0, 0), R(P::Counter, 2, 1, 600, Wall), R(P::Fridge, 1, 0, 0, Wall),
                          R(P::Stove, 1, 0, 0, Wall), R(P::Sink, 1, 0, 0, Wall), R(P::DiningSet, 1, 0, 0),
                          Micro(M::MicroKitchenBin, 1, 0, 0, Wall)});
        premium(Bedroom, {R(P::DoubleBed, 1, 0, 0, Wall), R(P::Wardrobe, 1, 0, 0, Wall),
                          R(P::Nightstand, 2, 0, 0, Wall), R(P::RugBlue, 1, 0, 0), R(P::Lamp, 1, 0, 0, Wall)});
        premium(Bathroom, {R(P::Toilet, 1, 0, 0, Wall), R(P::Bathtub, 1, 0, 0, Wall), R(P::Sink, 1, 0, 0, Wall),
                           R(P::PlantPot, 1, 0, 0, Wall)});

        // Must follow the Shopfront entry above, or it would copy an empty list. The stools go in
        // last and take what space the shop fittings leave.
        PubShopfront = Ordinary[static_cast<std::size_t>(Shopfront)];
        PubShopfront.push_back({MicroPropCatalog::StampOf(M::MicroBarStool), 3, 2, 500, false});
        LibraryLobby = Materialise({R(P::CounterTill, 1, 0, 0, Wall), R(P::Sofa, 1, 1, 500, Wall),
                                    R(P::Lamp, 1, 0, 0, Wall), R(P::PlantPot, 2, 1, 500, Wall)});
        // Asks for 14 to 26 rack rows; those that find no space are left out.
        LargePlantFloor =
            Materialise({R(P::RackRow, 14, 12, 800), R(P::PalletStack, 6, 8, 700, Wall), R(P::Crate, 4, 8, 600, Wall)});
        AtriumWell = Materialise({R(P::FountainPool, 1, 0, 0), R(P::TreePlanter, 1, 2, 600),
                                  R(P::PlanterRun, 2, 3, 600, Wall), R(P::PlantPot, 1, 2, 500, Wall)});
    }
};

// Built on the first call and kept until the program ends, so the spans that RulesFor and its
// siblings return stay valid.
const Tables& TheTables()
{
    static const Tables tables;
    return tables;
}

bool IsPremium(StoreyProgramKind program)
{
    return program == StoreyProgramKind::Penthouse || program == StoreyProgramKind::ExecutiveOffice;
}

// FurnishStorey skips these rooms whole: they get no ceiling light, no draws and no dressing.
bool IsUnfurnished(RoomType type)
{
    return type == RoomType::None || type == RoomType::Core || type == RoomType::Lift || type == RoomType::AtriumVoid;
}

// A bounded draw in 0 .. count - 1 from the high half of the next value.
std::size_t DrawIndex(Core::Determinism::DeterministicRng& random, std::size_t count)
{
    // Scales the 32-bit half by count: with count 5 and a half of 0x80000000 the result is 2. A
    // count of 0 would give index 0 into nothing, so callers must have a non-empty list.
    return static_cast<std::size_t>((static_cast<std::uint64_t>(count) * (random.NextUInt64() >> 32)) >> 32);
}

// Columns off the footprint are ignored, so callers can mark around a door at the edge without
// clipping first.
void Block(std::vector<std::uint8_t>& occupancy, std::int32_t width, std::int32_t depth, std::int32_t x, std::int32_t z)
{
    if (x >= 0 && z >= 0 && x < width && z < depth)
        occupancy[static_cast<std::size_t>(x + width * z)] = 1;
}

// Whether every column under the stamp at (x, z) is on the footprint, free and in the room.
bool Fits(const PropStamp& stamp, GridPoint at, const std::vector<std::uint8_t>& occupancy, const StoreyPlan& plan,
          std::int32_t roomIndex, std::int32_t width, std::int32_t depth)
{
    for (std::int32_t j = 0; j < stamp.SizeZ; ++j)
        for (std::int32_t i = 0; i < stamp.SizeX; ++i) {
            const std::int32_t x = at.X + i, z = at.Z + j;
            // The range test comes before the lookup, or the index could leave the grid.
            if (x < 0 || z < 0 || x >= width || z >= depth || occupancy[static_cast<std::size_t>(x + width * z)] != 0)
                return false;
            // Turns the column into a module of the plan's own grid, which starts Offset modules
            // in. The room test keeps a stamp from reaching into a neighbouring room even where
            // the columns are free.
            const std::int32_t mx = x / ModuleSize - plan.Offset, mz = z / ModuleSize - plan.Offset;
            if (mx < 0 || mz < 0 || mx >= plan.Width || mz >= plan.Depth || plan.RoomAt(mx, mz) != roomIndex)
                return false;
        }
    return true;
}

} // namespace FurnishingPlannerDetail

// Moves the plans into the result and furnishes them there. The lists run over all storeys in plan
// order, and MicroProps repeats the entries that dressing added to Furniture.
BuildingInteriorPlan FurnishingPlanner::Furnish(const BuildingPlacement& placement, std::vector<StoreyPlan> storeyPlans)
{
    BuildingInteriorPlan interior{std::move(storeyPlans), {}, {}, {}};
    for (const StoreyPlan& plan : interior.StoreyPlans)
        FurnishStorey(placement, plan, interior.Furniture, interior.Tills, &interior.MicroProps);
    return interior;
}

// Returns one byte per column at x + w * z, 1 for taken. The order of steps matters: modules are
// opened first, then doors, entrance and lift floor are blocked; the other way round, opening
// would free them again.
std::vector<std::uint8_t> FurnishingPlanner::Occupancy(const BuildingPlacement& placement, const StoreyPlan& plan)
{
    using namespace FurnishingPlannerDetail;
    const std::int32_t w = placement.Width, d = placement.Depth, s = plan.Storey;
    // All columns start taken, so walls, gaps in the massing and columns outside an outline stay
    // shut without being named.
    std::vector<std::uint8_t> occupancy(static_cast<std::size_t>(w) * static_cast<std::size_t>(d), 1);
    const ModuleMask mask = placement.Massing.StoreyMask(s);
    // Module lines carry the interior walls. A column is inside the massing when its module is in
    // the storey's mask and inside the outline of the volume owning that module, found once per
    // module.
    for (std::int32_t mz = 0; mz < placement.ModulesZ; ++mz)
        for (std::int32_t mx = 0; mx < placement.ModulesX; ++mx) {
            if (!mask.Get(mx, mz))
                continue;
            // A module without an owner has no volume, and a negative owner must not reach the
            // index below.
            const std::int32_t owner = placement.Massing.OwnerVolume(s, mx, mz);
            if (owner < 0)
                continue;
            const MassingVolume& volume = placement.Massing.Volumes[static_cast<std::size_t>(owner)];
            // Begins one past the module line and stops short of the footprint's last row and
            // column, so both stay taken.
            for (std::int32_t z = mz * ModuleSize + 1; z < (mz + 1) * ModuleSize && z < d - 1; ++z)
                for (std::int32_t x = mx * ModuleSize + 1; x < (mx + 1) * ModuleSize && x < w - 1; ++x)
                    if (volume.InsideOutline(x, z, s))
                        occupancy[static_cast<std::size_t>(x + w * z)] = 0;
        }
    for (const DoorLayout& door : plan.Doors)
        ReserveDoor(occupancy, w, d, door);
    // The entrance is reserved on storey 0 alone. Its room ids are -1 because ReserveDoor does not
    // read them.
    if (s == 0) {
        const GridPoint door = placement.EntranceDoorLocal();
        const bool alongZ =
            placement.EntranceSide == Wfc::Direction::East || placement.EntranceSide == Wfc::Direction::West;
        // Five columns whatever the door's own width.
        ReserveDoor(occupancy, w, d, DoorLayout{-1, -1, door.X, door.Z, alongZ, 5});
    }
    // Storeys served by the lift keep a patch by the core clear: 8 values of a times 10 of b,
    // turned to the mouth's face by CoreLocal. The face is asked for over storeys 0 to Storeys,
    // not for s, so storeys share the same query.
    if (s < BuildingGeometry::LiftServedStoreys(placement)) {
        const GridPoint core = BuildingGeometry::CorePosition(placement.ModulesX, placement.ModulesZ);
        const Wfc::Direction face = BuildingGeometry::CoreMouthFace(placement, core.X, core.Z, 0, placement.Storeys);
        for (std::int32_t a = -8; a <= -1; ++a)
            for (std::int32_t b = 13; b <= 22; ++b) {
                const GridPoint local = BuildingGeometry::CoreLocal(face, a, b);
                Block(occupancy, w, d, core.X * ModuleSize + local.X, core.Z * ModuleSize + local.Z);
            }
    }
    return occupancy;
}

void FurnishingPlanner::FurnishStorey(const BuildingPlacement& placement, const StoreyPlan& plan,
                                      std::vector<PropPlacement>& furniture,
                                      std::vector<Core::Worlds::VoxelCoord>& tills,
                                      std::vector<PropPlacement>* microProps)
{
    using namespace FurnishingPlannerDetail;
    const std::int32_t w = placement.Width, s = plan.Storey;
    // With FloorY 10 and StoreyHeight 12, storey 2 has its floor at 34, furniture from 35 and the
    // ceiling light at 45.
    const std::int32_t floorY = placement.FloorY + s * placement.StoreyHeight;
    // One grid serves the whole storey, so furniture of earlier rooms stays marked for later ones.
    std::vector<std::uint8_t> occupancy = Occupancy(placement, plan);
    const bool premium = IsPremium(plan.Program);
    const bool atriumWell = AtriumTowers::TryGetWell(placement).Found;
    for (const RoomInfo& room : plan.Rooms) {
        if (IsUnfurnished(room.Type))
            continue;
        // Taken before the light is placed, so the range given to Dress includes the light.
        const auto first = static_cast<std::int32_t>(furniture.size());
        PlaceCeilingLight(placement, plan, room, floorY, furniture);
        // Storey 2 and room 5 give the index 5 | 2 << 16 = 131077; ids below 65536 keep the two
        // parts from overlapping. With a generator per room, a changed rule in one room leaves the
        // draws of the others alone.
        Core::Determinism::DeterministicRng random(Core::Determinism::SeedDerivation::Derive(
            static_cast<std::uint64_t>(placement.Seed), "furnish",
            static_cast<std::uint64_t>(static_cast<std::uint32_t>(room.Id)) | (static_cast<std::uint64_t>(s) << 16)));
        // A snapshot: placing furniture does not shorten these lists, so TryPlace tests each slot
        // against the grid again.
        const Slots slots = CollectSlots(room, plan.Width, plan.Offset, w, occupancy);
        std::span<const Rule> rules = RulesFor(room.Type, placement.Archetype, premium);
        // From 12 cells up, a plant floor takes the large list. Both special lists replace
        // whatever RulesFor gave.
        if (room.Type == RoomType::PlantFloor && room.Cells.size() > 11)
            rules = LargePlantFloorRules();
        else if (room.Type == RoomType::Atrium && atriumWell)
            rules = AtriumWellRules();
        for (const Rule& rule : rules) {
            // At a storey height of 12 a stamp may be 11 high, filling floorY + 1 to floorY + 11
            // below the next floor at floorY + 12. Taller rules are skipped without a draw.
            if (rule.Stamp->SizeY > placement.StoreyHeight - 1)
                continue;
            const bool till = rule.Stamp->Name == "counter_till";
            // Required copies go on to search all slots when the random attempts miss, and they
            // alone record tills. One that fits nowhere is dropped and the loop goes on.
            for (std::int32_t n = 0; n < rule.Required; ++n)
                TryPlace(rule, random, slots.Wall, slots.Centre, occupancy, plan, room.Id, placement, floorY, w,
                         furniture, till ? &tills : nullptr, true);
            // The roll uses one draw whether it passes or not. A copy that passes gets random
            // attempts only.
            for (std::int32_t n = 0; n < rule.Optional; ++n)
                if (Rolls(random, rule.ChancePermille))
                    TryPlace(rule, random, slots.Wall, slots.Centre, occupancy, plan, room.Id, placement, floorY, w,
                             furniture, nullptr, false);
        }
        // Fixed before dressing, so first to end covers the light and furniture, and what Dress
        // appends lies from end on.
        const auto end = static_cast<std::int32_t>(furniture.size());
        MicroPropPlanner::Dress(placement, plan, room, premium, floorY, furniture, first, end);
        // Small props stay in furniture as well; this is a second copy. microProps must not be the
        // furniture vector itself, since insert may not read from its own vector.
        if (microProps != nullptr)
            microProps->insert(microProps->end(), furniture.begin() + end, furniture.end());
    }
}

bool FurnishingPlanner::Rolls(Core::Determinism::DeterministicRng& random, std::int32_t chancePermille)
{
    // 1001 outcomes, so even a chance of 1000 fails once in 1001.
    const std::uint64_t r = ((random.NextUInt64() >> 32) * 1001u) >> 32;
    // A chance of 600 passes for r from 0 to 599; a chance of 0 never passes.
    return static_cast<std::int64_t>(r) < chancePermille;
}

// Hangs one light per room whatever its size, in the middle of the first cell. The grid is not
// marked, so furniture may stand beneath it.
void FurnishingPlanner::PlaceCeilingLight(const BuildingPlacement& placement, const StoreyPlan& plan,
                                          const RoomInfo& room, std::int32_t floorY,
                                          std::vector<PropPlacement>& furniture)
{
    using FurnishingPlannerDetail::ModuleSize;
    // An empty room has no front cell, and a width of 0 would divide by zero.
    if (!BuildingGeometry::IsHabitable(room.Type) || room.Cells.empty() || plan.Width <= 0)
        return;
    const std::int32_t c = room.Cells.front();
    // With plan width 5 and offset 1, cell 7 is column 2, row 1 of the plan and so module (3, 2)
    // of the building.
    const std::int32_t x = (plan.Offset + c % plan.Width) * ModuleSize + ModuleSize / 2;
    const std::int32_t z = (plan.Offset + c / plan.Width) * ModuleSize + ModuleSize / 2;
    if (placement.Massing.InsideVoxel(plan.Storey, placement.Massing.StoreyMask(plan.Storey), x, z))
        furniture.push_back({PropLibrary::CeilingLight(), x, floorY + placement.StoreyHeight - 1, z});
}

// Blocks the columns on both sides of the door's line, not the line itself. A door at X 24, Z 5
// with Width 3 along Z blocks X 23 and 25 for Z 5 to 7, six columns in all.
void FurnishingPlanner::ReserveDoor(std::vector<std::uint8_t>& occupancy, std::int32_t width, std::int32_t depth,
                                    const DoorLayout& door)
{
    for (std::int32_t i = 0; i < door.Width; ++i) {
        if (door.AlongZ) {
            FurnishingPlannerDetail::Block(occupancy, width, depth, door.X - 1, door.Z + i);
            FurnishingPlannerDetail::Block(occupancy, width, depth, door.X + 1, door.Z + i);
        } else {
            FurnishingPlannerDetail::Block(occupancy, width, depth, door.X + i, door.Z - 1);
            FurnishingPlannerDetail::Block(occupancy, width, depth, door.X + i, door.Z + 1);
        }
    }
}

// Lists free columns where a stamp's low corner may go; the rest of the stamp is left for Fits to
// test. A cell gives at most 88 wall slots (two rows of 23 and 21 pairs) and 16 centre slots.
// Draws are indices into these lists, so a new visiting order would move the furniture.
FurnishingPlanner::Slots FurnishingPlanner::CollectSlots(const RoomInfo& room, std::int32_t gridWidth,
                                                         std::int32_t gridOrigin, std::int32_t footprintWidth,
                                                         const std::vector<std::uint8_t>& occupancy)
{
    using FurnishingPlannerDetail::ModuleSize;
    Slots slots;
    if (gridWidth <= 0 || footprintWidth <= 0)
        return slots;
    const auto depth = static_cast<std::int32_t>(occupancy.size() / static_cast<std::size_t>(footprintWidth));
    for (const std::int32_t cell : room.Cells) {
        const std::int32_t bx = (gridOrigin + cell % gridWidth) * ModuleSize;
        const std::int32_t bz = (gridOrigin + cell / gridWidth) * ModuleSize;
        const auto visit = [&](std::int32_t k, std::int32_t j, std::vector<GridPoint>& list) {
            const std::int32_t x = bx + k, z = bz + j;
            if (x >= 0 && z >= 0 && x < footprintWidth && z < depth &&
                occupancy[static_cast<std::size_t>(x + footprintWidth * z)] == 0)
                list.push_back({x, z});
        };
        // Row by row, columns ascending; only the wall ring (k or j at 1 or 22) and the middle
        // 4 x 4 are slots.
        for (std::int32_t j = 1; j <= 23; ++j) {
            if (j == 1 || j == 22) {
                for (std::int32_t k = 1; k <= 23; ++k)
                    visit(k, j, slots.Wall);
                continue;
            }
            visit(1, j, slots.Wall);
            if (j >= 10 && j <= 13)
                for (std::int32_t k = 10; k <= 13; ++k)
                    visit(k, j, slots.Centre);
            visit(22, j, slots.Wall);
        }
    }
    return slots;
}

// Tries up to 8 random slots from each list, then, if scan is set, all slots in order. Success
// marks the grid and appends the stamp; failure changes nothing but the generator.
bool FurnishingPlanner::TryPlace(const Rule& rule, Core::Determinism::DeterministicRng& random,
                                 const std::vector<GridPoint>& wallSlots, const std::vector<GridPoint>& centreSlots,
                                 std::vector<std::uint8_t>& occupancy, const StoreyPlan& plan, std::int32_t roomIndex,
                                 const BuildingPlacement& placement, std::int32_t floorY, std::int32_t footprintWidth,
                                 std::vector<PropPlacement>& furniture, std::vector<Core::Worlds::VoxelCoord>* tills,
                                 bool scan)
{
    using namespace FurnishingPlannerDetail;
    if (footprintWidth <= 0)
        return false;
    const PropStamp& stamp = *rule.Stamp;
    const auto depth = static_cast<std::int32_t>(occupancy.size() / static_cast<std::size_t>(footprintWidth));
    // Wall sets which list comes first and bars neither, so a wall piece can end up in the middle
    // of a crowded room.
    const std::array<const std::vector<GridPoint>*, 2> lists{rule.Wall ? &wallSlots : &centreSlots,
                                                             rule.Wall ? &centreSlots : &wallSlots};
    const auto fits = [&](GridPoint at) { return Fits(stamp, at, occupancy, plan, roomIndex, footprintWidth, depth); };
    const auto place = [&](GridPoint at) {
        // Writes to the grid without a range test, relying on fits having passed for the same
        // point.
        for (std::int32_t j = 0; j < stamp.SizeZ; ++j)
            for (std::int32_t i = 0; i < stamp.SizeX; ++i)
                occupancy[static_cast<std::size_t>(at.X + i + footprintWidth * (at.Z + j))] = 1;
        furniture.push_back({rule.Stamp, at.X, floorY + 1, at.Z});
        if (tills == nullptr)
            return;
        // Each till voxel of the stamp becomes its own entry, so a stamp with two adds two. The
        // building's origin is added to x and z; y comes straight from floorY.
        for (std::int32_t y = 0; y < stamp.SizeY; ++y)
            for (std::int32_t z = 0; z < stamp.SizeZ; ++z)
                for (std::int32_t x = 0; x < stamp.SizeX; ++x)
                    if (stamp.At(x, y, z) == M::Till)
                        tills->push_back({Core::WrappingAdd(placement.OriginX, at.X + x),
                                          static_cast<std::int64_t>(floorY) + 1 + y,
                                          Core::WrappingAdd(placement.OriginZ, at.Z + z)});
    };
    // An empty list is passed over without a draw: there is no slot to index.
    for (const std::vector<GridPoint>* list : lists) {
        if (list->empty())
            continue;
        // Draws may repeat a slot and a hit ends them early, so the number of values used depends
        // on how full the room is.
        for (std::int32_t attempt = 0; attempt < 8; ++attempt) {
            const GridPoint at = (*list)[DrawIndex(random, list->size())];
            if (fits(at)) {
                place(at);
                return true;
            }
        }
    }
    if (!scan)
        return false;
    // Finds a spot if one slot of either list can take the stamp, and uses no draws.
    for (const std::vector<GridPoint>* list : lists)
        for (const GridPoint at : *list)
            if (fits(at)) {
                place(at);
                return true;
            }
    return false;
}

// The pub and library lists go before the premium one, and that before the ordinary. The span
// points into the shared tables and owns nothing.
std::span<const FurnishingPlanner::Rule> FurnishingPlanner::RulesFor(RoomType type, BuildingArchetype archetype,
                                                                     bool premium)
{
    const auto& tables = FurnishingPlannerDetail::TheTables();
    if (type == RoomType::Shopfront && archetype == BuildingArchetype::CornerPub)
        return tables.PubShopfront;
    if (type == RoomType::Lobby && archetype == BuildingArchetype::Library)
        return tables.LibraryLobby;
    const auto i = static_cast<std::size_t>(type);
    // A type beyond the tables gives an empty span, and so no rules to place, instead of an index
    // out of range.
    if (i >= tables.Ordinary.size())
        return {};
    // Just four types have a premium list; other rooms on such a storey fall through to the
    // ordinary one.
    if (premium && !tables.Premium[i].empty())
        return tables.Premium[i];
    return tables.Ordinary[i];
}

// Kept apart from RulesFor because the choice rests on the room's cell count, which RulesFor does
// not receive.
std::span<const FurnishingPlanner::Rule> FurnishingPlanner::LargePlantFloorRules()
{
    return FurnishingPlannerDetail::TheTables().LargePlantFloor;
}

// FurnishStorey takes this list when TryGetWell finds a well in the building; other atriums keep
// the ordinary one.
std::span<const FurnishingPlanner::Rule> FurnishingPlanner::AtriumWellRules()
{
    return FurnishingPlannerDetail::TheTables().AtriumWell;
}

} // namespace Kestrelmoor::WorldGen::Structures
