// Storey planning as a whole: over many random buildings of every archetype, every room can be
// reached through the doors, doors are unique per room pair and stand in a wall the two rooms
// share, and planning twice gives equal plans; then the planner's own edge cases.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/Determinism/DeterministicRng.hpp"
#include "core/Determinism/SeedDerivation.hpp"
#include "fixtures/PlacementFixture.hpp"
#include "fixtures/RoomLayoutFixture.hpp"
#include "worldgen/structures/BuildingArchetype.hpp"
#include "worldgen/structures/BuildingGeometry.hpp"
#include "worldgen/structures/BuildingPlacement.hpp"
#include "worldgen/structures/MegaSites.hpp"
#include "worldgen/structures/RailCutout.hpp"
#include "worldgen/structures/RoomPlanner.hpp"
#include "worldgen/structures/StoreyPrograms.hpp"

namespace Kestrelmoor::WorldGen::Structures {
namespace {

using Core::Determinism::DeterministicRng;
using Core::Determinism::SeedDerivation;
using TestFixtures::MakeGridPlacement;
using TestFixtures::PlacementRecipe;
using Wfc::Direction;

// Voxels along one side of a module. Door positions are in voxels, so dividing by this gives a
// module index and the remainder gives the place along that module's wall: 81 is module 3, voxel
// 9.
constexpr std::int32_t ModuleSide = 24;

// The rooms of a plan that the doors join to the start rooms.
std::vector<bool> ReachedFrom(const StoreyPlan& plan, const std::vector<std::int32_t>& starts)
{
    // Indexed by room number, so every start must be a valid index into plan.Rooms.
    std::vector<bool> reached(plan.Rooms.size(), false);
    for (const std::int32_t s : starts)
        reached[static_cast<std::size_t>(s)] = true;
    // Sweeps the doors until a whole sweep adds nothing, so the order of the doors does not
    // matter. From room 0 with doors (1, 2) and (0, 1), the first sweep reaches room 1 and the
    // second room 2. Each sweep that goes on has marked at least one more room, so the loop ends.
    for (bool grew = true; grew;) {
        grew = false;
        for (const DoorLayout& door : plan.Doors) {
            const auto a = static_cast<std::size_t>(door.RoomA), b = static_cast<std::size_t>(door.RoomB);
            // A door carries reach both ways, but only from a side already reached; a door between
            // two unreached rooms is left for a later sweep.
            if (reached[a] != reached[b]) {
                reached[a] = reached[b] = true;
                grew = true;
            }
        }
    }
    return reached;
}

// The groups of touching room cells of a plan, each as the rooms it holds; an open well parts
// what lies on its two sides.
std::vector<std::set<std::int32_t>> RoomGroups(const StoreyPlan& plan)
{
    constexpr auto well = static_cast<std::uint8_t>(RoomType::AtriumVoid);
    // -1 marks a cell not yet visited. Cells outside the rooms and cells of a well keep it to the
    // end.
    std::vector<std::int32_t> group(plan.RoomOf.size(), -1);
    std::vector<std::set<std::int32_t>> groups;
    for (std::size_t start = 0; start < plan.RoomOf.size(); ++start) {
        if (plan.RoomOf[start] < 0 || group[start] >= 0 || plan.Types[start] == well)
            continue;
        // Taken before the new set is added, so the number is also the set's index in groups.
        const auto g = static_cast<std::int32_t>(groups.size());
        groups.emplace_back();
        std::vector<std::size_t> queue{start};
        group[start] = g;
        // Breadth-first flood fill. The queue grows inside the loop, so it is walked by index:
        // push_back may move the storage and would invalidate an iterator.
        for (std::size_t next = 0; next < queue.size(); ++next) {
            const std::size_t c = queue[next];
            // A room of several cells is inserted once per cell and kept once. The set also holds
            // the rooms in ascending order, which CheckPlan uses to find the first room of a
            // group.
            groups.back().insert(plan.RoomOf[c]);
            // Cells are numbered row by row along x: with a width of 4, cell 6 is x 2, z 1.
            const auto x = static_cast<std::int32_t>(c) % plan.Width, z = static_cast<std::int32_t>(c) / plan.Width;
            for (const Direction d : Wfc::AllDirections) {
                const std::int32_t nx = x + Wfc::OffsetX(d), nz = z + Wfc::OffsetZ(d);
                // Checked before the index is formed, since x = -1 would otherwise land on the
                // last cell of the row before and join cells that do not touch.
                if (nx < 0 || nz < 0 || nx >= plan.Width || nz >= plan.Depth)
                    continue;
                const auto n = static_cast<std::size_t>(plan.Index(nx, nz));
                if (plan.RoomOf[n] < 0 || group[n] >= 0 || plan.Types[n] == well)
                    continue;
                // Marked when queued rather than when taken out, so a cell with several neighbours
                // in the group enters the queue once.
                group[n] = g;
                queue.push_back(n);
            }
        }
    }
    return groups;
}

// Everything a finished plan promises its readers; a failure names the storey.
void CheckPlan(const BuildingPlacement& p, const StoreyPlan& plan, std::int32_t storey, const std::string& what)
{
    SCOPED_TRACE(what + " storey " + std::to_string(storey));
    // A failed ASSERT leaves this helper but not the test that called it, so the caller goes on to
    // the next storey. The early checks also guard the indexing further down.
    ASSERT_EQ(plan.Storey, storey);
    ASSERT_EQ(plan.Width, p.ModulesX);
    ASSERT_EQ(plan.Depth, p.ModulesZ);
    ASSERT_EQ(plan.Offset, 0);
    const ModuleMask mask = p.Massing.StoreyMask(storey);
    for (std::int32_t z = 0; z < plan.Depth; ++z)
        for (std::int32_t x = 0; x < plan.Width; ++x) {
            const std::int32_t room = plan.RoomAt(x, z);
            // The massing's mask decides where rooms may be: a module has a room exactly when the
            // mask holds it, and Void exactly when it does not.
            ASSERT_EQ(room < 0, !mask.Get(x, z)) << x << "," << z;
            ASSERT_EQ(plan.TypeAt(x, z) == RoomType::Void, room < 0) << x << "," << z;
            ASSERT_NE(plan.TypeAt(x, z), RoomType::None) << "every module is planned " << x << "," << z;
        }
    for (std::size_t r = 0; r < plan.Rooms.size(); ++r) {
        const RoomInfo& room = plan.Rooms[r];
        // A room's Id is its index in plan.Rooms; the doors, RoomOf and the reach search all index
        // by it.
        ASSERT_EQ(room.Id, static_cast<std::int32_t>(r));
        ASSERT_FALSE(room.Cells.empty());
        // Ascending cells make front() the lowest cell of the room, which the check of the room
        // order below relies on.
        ASSERT_TRUE(std::is_sorted(room.Cells.begin(), room.Cells.end()));
        for (const std::int32_t c : room.Cells) {
            ASSERT_EQ(plan.RoomOf[static_cast<std::size_t>(c)], room.Id);
            ASSERT_EQ(plan.Types[static_cast<std::size_t>(c)], static_cast<std::uint8_t>(room.Type));
        }
        if (r > 0) {
            // First cells rise strictly from room to room, which fixes the numbering: the room
            // that holds the lowest cell of the storey is room 0.
            ASSERT_LT(plan.Rooms[r - 1].Cells.front(), room.Cells.front()) << "rooms in order of their first cell";
        }
    }
    // Doors: one per room pair, each in a wall the two rooms share, inside one module's side.
    std::set<std::pair<std::int32_t, std::int32_t>> pairs;
    for (const DoorLayout& door : plan.Doors) {
        ASSERT_NE(door.RoomA, door.RoomB);
        // The pair is put in ascending order first, so a door from 6 to 2 and one from 2 to 6
        // count as the same pair and the second insert fails.
        ASSERT_TRUE(pairs.insert(std::minmax(door.RoomA, door.RoomB)).second) << door.ToString();
        ASSERT_GT(door.Width, 0);
        // A door along z stands in a wall of constant x, so X is the wall and Z the place along
        // it; otherwise the two swap. The door {1, 2, 48, 9, true, 5} has wall 48 and along 9.
        const std::int32_t wall = door.AlongZ ? door.X : door.Z, along = door.AlongZ ? door.Z : door.X;
        ASSERT_EQ(wall % ModuleSide, 0) << door.ToString();
        // The opening must end in the module it starts in: along 81 with width 5 gives 9 + 5 = 14,
        // within 24.
        ASSERT_LE(along % ModuleSide + door.Width, ModuleSide) << door.ToString();
        // Module a lies on the low side of the wall and b on the high side. Wall 48 along z gives
        // 48 / 24 = 2, so a is at x 1 and b at x 2, both in row along / 24.
        const std::int32_t ax = door.AlongZ ? wall / ModuleSide - 1 : along / ModuleSide;
        const std::int32_t az = door.AlongZ ? along / ModuleSide : wall / ModuleSide - 1;
        const std::int32_t bx = door.AlongZ ? wall / ModuleSide : along / ModuleSide,
                           bz = door.AlongZ ? along / ModuleSide : wall / ModuleSide;
        // Rejects doors in the outer walls before RoomAt is asked: wall 0 makes a's index -1, and
        // the far wall makes b's index equal to the width or depth.
        ASSERT_TRUE(ax >= 0 && az >= 0 && bx < plan.Width && bz < plan.Depth) << door.ToString();
        // Compared as unordered pairs, because RoomA need not be the room on the low side of the
        // wall.
        ASSERT_EQ(std::minmax(plan.RoomAt(ax, az), plan.RoomAt(bx, bz)), std::minmax(door.RoomA, door.RoomB))
            << door.ToString();
        ASSERT_NE(plan.Rooms[static_cast<std::size_t>(door.RoomA)].Type, RoomType::AtriumVoid);
        ASSERT_NE(plan.Rooms[static_cast<std::size_t>(door.RoomB)].Type, RoomType::AtriumVoid);
    }
    // A storey without rooms has no entry room to check.
    if (plan.Rooms.empty())
        return;
    // Every room but an open well is reached from the entry room, or, in a part of the storey that
    // touches no cell of the entry's part but across a well, from that part's stair (its first room
    // without one): a gallery strip cut off by a round well and the void has no way in.
    ASSERT_GE(plan.EntryRoom, 0);
    ASSERT_LT(plan.EntryRoom, static_cast<std::int32_t>(plan.Rooms.size()));
    std::vector<std::int32_t> starts{plan.EntryRoom};
    for (const std::set<std::int32_t>& group : RoomGroups(plan)) {
        if (group.count(plan.EntryRoom) != 0)
            continue;
        // The set is ordered and holds at least the cell that started the group, so this is the
        // lowest room number of the part.
        std::int32_t start = *group.begin();
        // Rooms come in ascending order, so the first core found is the one with the lowest
        // number.
        for (const std::int32_t r : group)
            if (plan.Rooms[static_cast<std::size_t>(r)].Type == RoomType::Core) {
                start = r;
                break;
            }
        starts.push_back(start);
    }
    const std::vector<bool> reached = ReachedFrom(plan, starts);
    for (const RoomInfo& room : plan.Rooms) {
        // Wells have no doors, as checked above, so they cannot be reached and are left out.
        if (room.Type != RoomType::AtriumVoid) {
            EXPECT_TRUE(reached[static_cast<std::size_t>(room.Id)]) << "room " << room.ToString();
        }
    }
}

// A random building of the archetype on a parcel of up to 4 x 4 tiles, as the parcel planner
// would size it; none when the rules refuse the grid.
std::shared_ptr<const BuildingPlacement> RandomBuilding(DeterministicRng& rng, BuildingArchetype archetype)
{
    PlacementRecipe r;
    // The shift clears the top bit, so the seed stays non-negative as a signed number. Every draw
    // here moves the shared generator on, so adding or reordering draws changes all later
    // buildings.
    r.Seed = static_cast<std::int64_t>(rng.NextUInt64() >> 1);
    r.Archetype = archetype;
    r.Style = static_cast<std::uint8_t>(rng.NextInt(6));
    const bool house = IsHouseArchetype(archetype);
    const bool tall = archetype == BuildingArchetype::ApartmentTower || archetype == BuildingArchetype::Arcology ||
                      archetype == BuildingArchetype::Landmark;
    // Houses get 1 to 3 storeys, the tall archetypes 1 to 40 and the others 1 to 8.
    r.Storeys = static_cast<std::uint8_t>(1 + rng.NextInt(house ? 3 : tall ? 40 : 8));
    r.TileW = 1 + rng.NextInt(house ? 2 : 4);
    r.TileD = 1 + rng.NextInt(house ? 2 : 4);
    r.EntranceSide = static_cast<Direction>(rng.NextInt(4));
    // Needs the archetype, tiles and seed drawn above; the grid is worked out from the same seed
    // that the building itself gets.
    const GridPoint grid =
        BuildingGeometry::ModuleGrid(archetype, r.TileW, r.TileD, static_cast<std::uint64_t>(r.Seed));
    r.ModulesX = grid.X;
    r.ModulesZ = grid.Z;
    // Now and then a rail line through the building, for its station hall storeys.
    if (rng.NextInt(6) == 0) {
        // The flank storey lies within the building, but the station hall also takes the storey
        // above it, so a cutout at the top reaches past the roof.
        auto cutout = std::make_shared<RailCutout>();
        cutout->FlankStorey = rng.NextInt(r.Storeys);
        r.Cutout = cutout;
    }
    std::shared_ptr<const BuildingPlacement> p;
    // Make throws when it refuses a recipe. All draws are done by then, so a refusal does not
    // shift the random numbers of the next building.
    try {
        p = r.Make();
    } catch (const std::exception&) {
        return nullptr;
    }
    // Mega malls come only on blocks deep enough for their atrium.
    if (MegaSites::IsMegaMall(*p) && p->ModulesZ < 5)
        return nullptr;
    return p;
}

// Plans up to 80 random buildings of each archetype, checks every storey with CheckPlan and
// compares its program with StoreyPrograms, then plans the same placement again.
TEST(StoreyPlanningTest, RandomBuildingsOfEveryArchetypeAreReachableAndStable)
{
    // A fixed seed makes each run draw the same buildings; the one generator runs on through all
    // archetypes.
    DeterministicRng rng(SeedDerivation::Derive(44, "storeyplans", 0));
    std::int32_t planned = 0;
    for (std::int32_t a = 0; a < BuildingArchetypeCount; ++a) {
        const auto archetype = static_cast<BuildingArchetype>(a);
        for (std::int32_t n = 0; n < 80; ++n) {
            const auto p = RandomBuilding(rng, archetype);
            if (!p)
                continue;
            const std::vector<StoreyPlan> plans = RoomPlanner::Plan(*p);
            // Must hold before the loop, which indexes plans by storey.
            ASSERT_EQ(plans.size(), p->Storeys);
            const std::string what = p->ToString();
            for (std::int32_t s = 0; s < p->Storeys; ++s) {
                CheckPlan(*p, plans[static_cast<std::size_t>(s)], s, what);
                EXPECT_EQ(plans[static_cast<std::size_t>(s)].Program, StoreyPrograms::Of(*p, s));
            }
            EXPECT_EQ(RoomPlanner::Plan(*p), plans) << what;
            ++planned;
        }
    }
    // Skipped buildings pass silently, so on average 60 of the 80 tries per archetype must have
    // been planned. The bound is on the total, not on each archetype.
    EXPECT_GT(planned, BuildingArchetypeCount * 60) << "the rules refused most grids";
}

// Only the seed changes between the six towers. Equal plans give equal texts, which the set keeps
// once, so two entries already prove that the seed has an effect.
TEST(StoreyPlanningTest, DifferentSeedsGiveDifferentTowers)
{
    PlacementRecipe r;
    r.Storeys = 14;
    r.ModulesX = r.ModulesZ = 4;
    r.TileW = r.TileD = 2;
    std::set<std::string> texts;
    for (std::int64_t seed = 1; seed <= 6; ++seed) {
        r.Seed = seed;
        std::string text;
        for (const StoreyPlan& plan : RoomPlanner::Plan(*r.Make()))
            text += plan.ToString();
        texts.insert(text);
    }
    EXPECT_GT(texts.size(), 1u);
}

// Finalize of a drawn layout on an upper storey without a core.
StoreyPlan FinalizeUpper(const BuildingPlacement& p, RoomPlanner::Layout& layout, std::int32_t minX = 0,
                         std::int32_t minZ = 0)
{
    // Passes storey 1 with the ground flag off, where the test of the core's back wall also tries
    // storey 0 with the flag on. minX and minZ say at which module of the footprint the layout's
    // own (0, 0) lies.
    return RoomPlanner::Finalize(p, layout, 1, false, false, 0, 0, minX, minZ, StoreyProgramKind::Standard);
}

// Follows one drawn mall layout through Finalize: how cells become rooms, how drawn doors are kept
// and which doors are added.
TEST(StoreyRoomsTest, MallShopsBecomeRoomsAndTheIsolatedUnitGetsOneDoor)
{
    const auto p = MakeGridPlacement(BuildingArchetype::Mall, 4, 4, Direction::South, 2);
    RoomPlanner::Layout layout(4, 4);
    RoomPlanner::FillMall(layout, *p, false);
    const StoreyPlan plan = FinalizeUpper(*p, layout);
    // The corridor takes seven of the sixteen cells as one room, and each of the other nine is a
    // room of its own.
    ASSERT_EQ(plan.Rooms.size(), 10u);
    // (1, 0) and (0, 1) carry shop number 0 but do not touch: two rooms of one tag.
    EXPECT_EQ(plan.Rooms[1].Cells, std::vector<std::int32_t>{1});
    EXPECT_EQ(plan.Rooms[4].Cells, std::vector<std::int32_t>{4});
    EXPECT_EQ(plan.Rooms[1].Tag, 0);
    EXPECT_EQ(plan.Rooms[4].Tag, 0);
    EXPECT_EQ(plan.Rooms[1].Type, RoomType::ShopUnit);
    // Column 2 (cells 2, 6, 10, 14) and row 2 (cells 8 to 11) cross at cell 10, so they form a
    // single room.
    EXPECT_EQ(plan.Rooms[2].Cells, (std::vector<std::int32_t>{2, 6, 8, 9, 10, 11, 14}));
    EXPECT_EQ(plan.Rooms[2].Type, RoomType::Corridor);
    EXPECT_EQ(plan.EntryRoom, 0);
    EXPECT_EQ(plan.CoreRoom, -1);
    EXPECT_TRUE(plan.CoreRooms.empty());
    // The layout's doors first, as wall doors, then the doors the search adds.
    ASSERT_GE(plan.Doors.size(), 3u);
    // Wall x 48 parts modules 1 and 2 of row 0, so this door joins the shop at cell 1 to the
    // corridor at cell 2.
    EXPECT_EQ(plan.Doors[0], (DoorLayout{1, 2, 48, 9, true, 5}));
    EXPECT_EQ(plan.Doors[1], (DoorLayout{6, 2, 81, 48, false, 5}));
    EXPECT_EQ(plan.Doors[2], (DoorLayout{2, 8, 33, 72, false, 5}));
    std::vector<DoorLayout> toUnit;
    // Room 9 is the unit at cell 15. Either end may hold it, since the drawn doors do not keep the
    // lower room first.
    for (const DoorLayout& door : plan.Doors)
        if (door.RoomA == 9 || door.RoomB == 9)
            toUnit.push_back(door);
    // The unit touches the corridor at cell 11 above it and at cell 14 to its west. The wall z 72
    // is the upper one, so it wins.
    EXPECT_EQ(toUnit, (std::vector<DoorLayout>{{2, 9, 81, 72, false, 5}})) << "the first candidate wall, from above";
    EXPECT_EQ(plan.Doors.size(), 9u) << "a tree over the ten rooms, the three drawn doors included";
}

// Checks both sides of the door search: a layout whose own doors already join its rooms keeps just
// those, and one without enough doors gets the missing ones.
TEST(StoreyRoomsTest, ConnectedLayoutsGetNoExtraDoorsAndOneDeepOfficesAreJoined)
{
    const auto p = MakeGridPlacement(BuildingArchetype::ApartmentTower, 3, 3, Direction::South, 2);
    RoomPlanner::Layout offices(3, 3);
    RoomPlanner::FillSegregatedOffice(offices);
    EXPECT_EQ(FinalizeUpper(*p, offices).Doors.size(), 6u) << "every office already opens onto the corridor";
    // A row of offices without a corridor: the search joins them in scan order.
    const auto row = MakeGridPlacement(BuildingArchetype::ApartmentTower, 3, 1, Direction::South, 2);
    RoomPlanner::Layout strip(3, 1);
    RoomPlanner::FillSegregatedOffice(strip);
    // The three offices meet at walls x 24 and x 48. Each door starts at voxel 9, which is (24 -
    // 5) / 2 rounded down, so it sits in the middle of the module's side.
    EXPECT_EQ(FinalizeUpper(*row, strip).Doors,
              (std::vector<DoorLayout>{{0, 1, 24, 9, true, 5}, {1, 2, 48, 9, true, 5}}));
}

// The gallery runs around a well that covers module (1, 1). The search must neither give the well
// a door nor add doors because the well stays unreached.
TEST(StoreyRoomsTest, AtriumVoidGetsNoDoorsAndNeverBlocksTheSearch)
{
    const auto p = MakeGridPlacement(BuildingArchetype::ApartmentTower, 5, 5, Direction::South, 2);
    RoomPlanner::Layout gallery(5, 5);
    RoomPlanner::FillAtriumStorey(gallery, 1, 1, 2, 2, 4, false, 3, false);
    const StoreyPlan plan = FinalizeUpper(*p, gallery);
    const std::int32_t well = plan.RoomAt(1, 1);
    ASSERT_EQ(plan.Rooms[static_cast<std::size_t>(well)].Type, RoomType::AtriumVoid);
    for (const DoorLayout& door : plan.Doors) {
        EXPECT_NE(door.RoomA, well);
        EXPECT_NE(door.RoomB, well);
    }
    // The offices open onto the gallery; nothing further is needed.
    EXPECT_EQ(plan.Doors.size(), 4u);
}

// The grid holds just the core and one corridor cell behind it, so the wall they share is the one
// place for a door and the door count tells whether it opened.
TEST(StoreyRoomsTest, TheCoresBackWallOpensOnlyOnTheGroundStorey)
{
    const auto p = MakeGridPlacement(BuildingArchetype::ApartmentTower, 5, 5, Direction::South, 4);
    const GridPoint core = BuildingGeometry::CorePosition(5, 5);
    const Direction face = BuildingGeometry::CoreMouthFace(*p, core.X, core.Z, 0, 4);
    // Two steps on among the four directions is the opposite face, so direction 3 gives (3 + 2) %
    // 4 = 1. The delta then leads from the core to the module behind it.
    const GridPoint back = BuildingGeometry::FaceDelta(static_cast<Direction>((static_cast<int>(face) + 2) % 4));
    const auto layoutWithBack = [&] {
        RoomPlanner::Layout layout(5, 5);
        layout.FillRemaining(RoomType::Void);
        layout.Types[static_cast<std::size_t>(layout.Index(core.X, core.Z))] =
            static_cast<std::uint8_t>(RoomType::Core);
        layout.Types[static_cast<std::size_t>(layout.Index(core.X + back.X, core.Z + back.Z))] =
            static_cast<std::uint8_t>(RoomType::Corridor);
        return layout;
    };
    for (const bool ground : {false, true}) {
        // A fresh layout for each pass, so that nothing done to it for the upper storey can reach
        // the ground storey's case.
        RoomPlanner::Layout layout = layoutWithBack();
        const StoreyPlan plan =
            RoomPlanner::Finalize(*p, layout, ground ? 0 : 1, ground, false, 0, 0, 0, 0, StoreyProgramKind::Standard);
        ASSERT_EQ(plan.Rooms.size(), 2u);
        EXPECT_EQ(plan.EntryRoom, plan.RoomAt(core.X, core.Z))
            << "entered by the stair; the front door is off the storey";
        // On the upper storey the corridor stays without a door although it cannot be reached: the
        // closed back wall outranks the search.
        EXPECT_EQ(plan.Doors.size(), ground ? 1u : 0u) << ground;
    }
}

// Rooms and doors are worked out on the small grid's shape but must come back in footprint
// coordinates, with void modules where the storey has no floor.
TEST(StoreyRoomsTest, APartialStoreyIsExpandedOntoTheFootprint)
{
    // A storey on the eastern half of a 4 x 1 footprint: two offices at modules 2 and 3.
    const auto p = MakeGridPlacement(BuildingArchetype::ApartmentTower, 4, 1, Direction::South, 2);
    RoomPlanner::Layout half(2, 1);
    RoomPlanner::FillSegregatedOffice(half);
    const StoreyPlan plan = FinalizeUpper(*p, half, 2, 0);
    EXPECT_EQ(plan.Width, 4);
    EXPECT_EQ(plan.Depth, 1);
    const auto v = static_cast<std::uint8_t>(RoomType::Void), o = static_cast<std::uint8_t>(RoomType::Office);
    EXPECT_EQ(plan.Types, (std::vector<std::uint8_t>{v, v, o, o}));
    // Void cells take no room number, so the rooms still count from 0 although the first lies at
    // module 2.
    EXPECT_EQ(plan.RoomOf, (std::vector<std::int32_t>{-1, -1, 0, 1}));
    EXPECT_EQ(plan.Rooms[0].Cells, std::vector<std::int32_t>{2});
    EXPECT_EQ(plan.Rooms[1].Cells, std::vector<std::int32_t>{3});
    // The wall between the two offices is at x 24 in the layout, and the offset adds 2 * 24, which
    // gives 72.
    EXPECT_EQ(plan.Doors, (std::vector<DoorLayout>{{0, 1, 72, 9, true, 5}})) << "24 voxels east per module of offset";
    EXPECT_EQ(plan.EntryRoom, 0) << "an upper storey without a core is entered at room 0";
}

// In the picture O is an office, # a core and X void. The void middle row and the void cells
// beside the cores cut the storey into its four parts.
TEST(StoreyRoomsTest, ComponentRootsPreferACoreInEachSeparatePart)
{
    // Four parts: a lone office, the entry's (its first core and an office), an office beside a
    // second core, and another lone office.
    RoomPlanner::Layout layout = TestFixtures::LayoutFromPicture({"OX#O", "XXXX", "O#XO"});
    // Numbers the four offices cell by cell; cores and void carry -1. Finalize counts the cores as
    // rooms too, so the offices end up as rooms 0, 2, 3 and 5.
    layout.Rooms = {0, -1, -1, 1, -1, -1, -1, -1, 2, -1, -1, 3};
    const auto p = MakeGridPlacement(BuildingArchetype::ApartmentTower, 4, 3, Direction::South, 2);
    const StoreyPlan plan = FinalizeUpper(*p, layout);
    ASSERT_EQ(plan.Rooms.size(), 6u);
    EXPECT_EQ(plan.EntryRoom, 1) << "the first core room";
    EXPECT_EQ(plan.CoreRooms, (std::vector<std::int32_t>{1, 4}));
    // The entry room comes first, then one root for each other part in scan order. The part of
    // rooms 3 and 4 gives 4, its core, though 3 is lower; rooms 0 and 5 stand alone and are their
    // own roots.
    EXPECT_EQ(RoomPlanner::ComponentRoots(plan.RoomOf, plan.Rooms, 4, 3, plan.EntryRoom),
              (std::vector<std::int32_t>{1, 0, 4, 5}));
}

// Compares the same shop with one and two storeys: without a storey above there is no core, and
// the entrance module's room takes over as the entry.
TEST(StoreyPlanningTest, AOneStoreyBuildingHasNoCoreAndIsEnteredAtItsDoor)
{
    const auto p = MakeGridPlacement(BuildingArchetype::Shop, 3, 3, Direction::South, 1);
    const std::vector<StoreyPlan> plans = RoomPlanner::Plan(*p);
    ASSERT_EQ(plans.size(), 1u);
    const StoreyPlan& plan = plans[0];
    EXPECT_EQ(plan.CoreRoom, -1);
    EXPECT_TRUE(plan.CoreRooms.empty());
    for (const std::uint8_t t : plan.Types) {
        EXPECT_NE(t, static_cast<std::uint8_t>(RoomType::Core));
        EXPECT_NE(t, static_cast<std::uint8_t>(RoomType::Lobby)) << "no lobby path without a core";
    }
    const GridPoint door = p->EntranceModule();
    EXPECT_EQ(plan.EntryRoom, plan.RoomAt(door.X, door.Z));
    // Two storeys: the core appears and the upper storey is entered by it.
    const auto two = MakeGridPlacement(BuildingArchetype::Shop, 3, 3, Direction::South, 2);
    const std::vector<StoreyPlan> twoPlans = RoomPlanner::Plan(*two);
    // Asked separately because -1 for both rooms would satisfy the equality below.
    EXPECT_GE(twoPlans[1].CoreRoom, 0);
    EXPECT_EQ(twoPlans[1].EntryRoom, twoPlans[1].CoreRoom);
}

// Hands PlanBand a mask with a hole at the core's module, then the full mask for the same storey,
// so the hole alone accounts for the difference.
TEST(StoreyPlanningTest, AStoreyWithoutTheCoreModuleHasNoCore)
{
    const auto p = MakeGridPlacement(BuildingArchetype::ApartmentTower, 4, 4, Direction::South, 8);
    const GridPoint core = BuildingGeometry::CorePosition(4, 4);
    ModuleMask mask;
    for (std::int32_t z = 0; z < 4; ++z)
        for (std::int32_t x = 0; x < 4; ++x)
            if (GridPoint{x, z} != core)
                mask = mask.With(x, z);
    // Calls PlanBand directly because Plan would take the mask from the building's own massing.
    const StoreyPlan plan = RoomPlanner::PlanBand(*p, 3, mask, false, StoreyProgramKind::Standard, 0);
    EXPECT_EQ(plan.CoreRoom, -1);
    EXPECT_TRUE(plan.CoreRooms.empty());
    EXPECT_EQ(plan.TypeAt(core.X, core.Z), RoomType::Void);
    EXPECT_EQ(plan.EntryRoom, 0);
    const StoreyPlan whole =
        RoomPlanner::PlanBand(*p, 3, ModuleMask::Rect(0, 0, 4, 4), false, StoreyProgramKind::Standard, 0);
    EXPECT_EQ(whole.TypeAt(core.X, core.Z), RoomType::Core);
    EXPECT_EQ(whole.EntryRoom, whole.CoreRoom);
}

// Storeys that agree in flavour, program and mask must get the same plan, so nothing else about a
// storey may influence it but its number.
TEST(StoreyPlanningTest, EqualStoreysShareOnePlanThatDiffersOnlyInStorey)
{
    PlacementRecipe r;
    r.Seed = 9;
    r.Storeys = 14;
    r.ModulesX = r.ModulesZ = 4;
    r.TileW = r.TileD = 2;
    const auto p = r.Make();
    const std::vector<StoreyPlan> plans = RoomPlanner::Plan(*p);
    // Repeats the draw that gives a storey its flavour of 0, 1 or 2; label, salt and divisor must
    // match the planner's, or the pairs below are matched wrongly.
    const auto flavour = [&](std::int32_t i) {
        return SeedDerivation::Derive(static_cast<std::uint64_t>(p->Seed), "storeyflavor",
                                      static_cast<std::uint64_t>(i)) %
               3;
    };
    std::int32_t shared = 0;
    // Starts at 1 to leave out the ground storey, which is planned differently.
    for (std::int32_t i = 1; i < p->Storeys; ++i)
        for (std::int32_t j = i + 1; j < p->Storeys; ++j) {
            if (flavour(i) != flavour(j) || StoreyPrograms::Of(*p, i) != StoreyPrograms::Of(*p, j) ||
                p->Massing.StoreyMask(i) != p->Massing.StoreyMask(j))
                continue;
            // The storey number is the one field allowed to differ, so it is set before the whole
            // plans are compared.
            StoreyPlan copy = plans[static_cast<std::size_t>(i)];
            copy.Storey = j;
            EXPECT_EQ(plans[static_cast<std::size_t>(j)], copy) << i << " " << j;
            ++shared;
        }
    // Without a matching pair the loop would have compared nothing.
    EXPECT_GT(shared, 0);
    // PlanBand given storey 5's own mask, program and flavour must yield what Plan stored for it.
    EXPECT_EQ(RoomPlanner::PlanBand(*p, 5, p->Massing.StoreyMask(5), false, StoreyPrograms::Of(*p, 5),
                                    static_cast<std::int32_t>(flavour(5))),
              plans[5]);
}

// Checks room types over whole storeys: halls at the bottom and top of a landmark, and station
// halls where a rail line cuts a mall.
TEST(StoreyPlanningTest, LandmarkHallsAndAPlainMallsStationHall)
{
    PlacementRecipe landmark;
    landmark.Seed = 12;
    landmark.Archetype = BuildingArchetype::Landmark;
    landmark.Storeys = 4;
    landmark.ModulesX = landmark.ModulesZ = 4;
    landmark.TileW = landmark.TileD = 2;
    const auto l = landmark.Make();
    const std::vector<StoreyPlan> halls = RoomPlanner::Plan(*l);
    // True when each cell's type is in the allowed set. It does not ask that every allowed type
    // occurs.
    const auto only = [](const StoreyPlan& plan, std::set<RoomType> allowed) {
        for (const std::uint8_t t : plan.Types)
            if (allowed.count(static_cast<RoomType>(t)) == 0)
                return false;
        return true;
    };
    EXPECT_TRUE(only(halls[0], {RoomType::Hall, RoomType::Core, RoomType::Lobby, RoomType::Void}));
    EXPECT_TRUE(only(halls[3], {RoomType::Hall, RoomType::Core, RoomType::Void}));
    EXPECT_FALSE(only(halls[1], {RoomType::Hall, RoomType::Core, RoomType::Void})) << "offices below the top";
    // A mall that is not a mega mall: its station hall storeys are one hall around the core.
    PlacementRecipe mall;
    mall.Seed = 13;
    mall.Archetype = BuildingArchetype::Mall;
    mall.Storeys = 3;
    mall.ModulesX = mall.ModulesZ = 4;
    mall.TileW = mall.TileD = 2;
    auto cutout = std::make_shared<RailCutout>();
    // Flank storey 1 makes storeys 1 and 2 the station hall, the two looped over below.
    cutout->FlankStorey = 1;
    mall.Cutout = cutout;
    const auto m = mall.Make();
    ASSERT_FALSE(MegaSites::IsMegaMall(*m));
    const std::vector<StoreyPlan> station = RoomPlanner::Plan(*m);
    for (const std::int32_t s : {1, 2}) {
        const StoreyPlan& plan = station[static_cast<std::size_t>(s)];
        EXPECT_EQ(plan.Program, StoreyProgramKind::StationHall);
        EXPECT_TRUE(only(plan, {RoomType::Hall, RoomType::Core, RoomType::Void})) << s;
        // Counts rooms rather than cells: the hall must stay one connected room although the core
        // stands in it.
        std::int32_t hallRooms = 0;
        for (const RoomInfo& room : plan.Rooms)
            hallRooms += room.Type == RoomType::Hall ? 1 : 0;
        EXPECT_EQ(hallRooms, 1) << s;
    }
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Structures
