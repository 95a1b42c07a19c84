/*
 * Checks how the rooms of a building are filled with furniture and small props. The tests build a
 * placement and storey plans by hand, then either run the whole planner or call its steps: marking
 * blocked columns, collecting slots, picking rules and placing one piece. The steps share an
 * occupancy grid with one entry per footprint column, indexed x + width * z, where 1 means
 * blocked. Placing a piece blocks its columns, so the order of placements matters. Random draws
 * come from seeded streams, and several tests compare streams to count the draws a step takes. The
 * last test furnishes random buildings and checks general rules on the results.
 */
#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/Determinism/DeterministicRng.hpp"
#include "core/Voxels/MaterialIds.hpp"
#include "fixtures/PlacementFixture.hpp"
#include "fixtures/StoreyPlanFixture.hpp"
#include "worldgen/structures/BuildingGeometry.hpp"
#include "worldgen/structures/FurnishingPlanner.hpp"
#include "worldgen/structures/PropLibrary.hpp"

namespace Kestrelmoor::WorldGen::Structures {
namespace {

namespace M = Core::Voxels::MaterialIds;
using Core::Determinism::DeterministicRng;
using TestFixtures::HandPlan;
using TestFixtures::PlacementRecipe;
using Wfc::Direction;
using Rule = FurnishingPlanner::Rule;

std::vector<StoreyPlan> OneRoomPerStorey(const BuildingPlacement& p, RoomType type,
                                         StoreyProgramKind program = StoreyProgramKind::Standard)
{
    std::vector<StoreyPlan> plans;
    // Every module is assigned to room 0, so each storey is a single room of the given type
    // without inner walls.
    const std::vector<std::int32_t> all(static_cast<std::size_t>(p.ModulesX * p.ModulesZ), 0);
    for (std::int32_t s = 0; s < p.Storeys; ++s)
        plans.push_back(HandPlan(p, s, all, {type}, program));
    return plans;
}

// The pieces of the furniture list that are not small props on furniture. The small props stand
// in the list in the order of their own list, so one walk tells them apart.
std::vector<PropPlacement> FloorPieces(const BuildingInteriorPlan& interior)
{
    std::vector<PropPlacement> pieces;
    std::size_t next = 0;
    for (const PropPlacement& piece : interior.Furniture) {
        // Compares only with the next small prop still expected. A prop that stands out of order
        // is therefore taken for a floor piece, and the count below the loop then falls short.
        if (next < interior.MicroProps.size() && piece == interior.MicroProps[next])
            ++next;
        else
            pieces.push_back(piece);
    }
    EXPECT_EQ(next, interior.MicroProps.size()) << "every small prop is in the furniture list, in order";
    return pieces;
}

std::multiset<std::string> PieceNames(const BuildingInteriorPlan& interior)
{
    // A multiset ignores the order of the pieces but still notices a missing or doubled one.
    std::multiset<std::string> names;
    for (const PropPlacement& piece : FloorPieces(interior))
        names.insert(piece.Stamp->Name);
    return names;
}

TEST(FurnishingPlannerTest, ABathroomOnAPlainAndOnAPenthouseStorey)
{
    PlacementRecipe recipe;
    // With one module and one storey there is just one small room, short enough to write its whole
    // layout down.
    recipe.Storeys = 1;
    recipe.ModulesX = 1;
    recipe.ModulesZ = 1;
    const auto p = recipe.Make();
    const auto plain = FurnishingPlanner::Furnish(*p, OneRoomPerStorey(*p, RoomType::Bathroom));
    EXPECT_EQ(PieceNames(plain), (std::multiset<std::string>{"ceiling_light", "toilet", "bathtub", "sink"}));
    const auto penthouse =
        FurnishingPlanner::Furnish(*p, OneRoomPerStorey(*p, RoomType::Bathroom, StoreyProgramKind::Penthouse));
    EXPECT_EQ(PieceNames(penthouse),
              (std::multiset<std::string>{"ceiling_light", "toilet", "bathtub", "sink", "plant_pot"}));
    EXPECT_EQ(penthouse.StoreyPlans, OneRoomPerStorey(*p, RoomType::Bathroom, StoreyProgramKind::Penthouse))
        << "the plans pass through unchanged";
    EXPECT_TRUE(plain.Tills.empty());

    // The light hangs under the ceiling in the middle of the room's first module; the pieces stand
    // on the floor, the room's small props follow them. A recorded layout guards against a silent
    // change of the draws.
    const PropPlacement& light = plain.Furniture.front();
    // Stamps are compared by pointer, so the library must hand out the same ceiling light object
    // on each call.
    EXPECT_EQ(light.Stamp, PropLibrary::CeilingLight());
    // The light's layer is the last one of the storey. In the recorded layout the pieces stand at
    // y 12, one above a floor at 11, and the light hangs at 11 + 20 - 1 = 30.
    EXPECT_EQ(std::tie(light.X, light.Y, light.Z), std::make_tuple(12, p->FloorY + p->StoreyHeight - 1, 12));
    std::vector<std::string> text;
    for (const PropPlacement& piece : plain.Furniture)
        text.push_back(piece.ToString());
    EXPECT_EQ(text, (std::vector<std::string>{
                        "PropPlacement { Stamp = ceiling_light, X = 12, Y = 30, Z = 12 }",
                        "PropPlacement { Stamp = toilet, X = 8, Y = 12, Z = 1 }",
                        "PropPlacement { Stamp = bathtub, X = 11, Y = 12, Z = 12 }",
                        "PropPlacement { Stamp = sink, X = 1, Y = 12, Z = 11 }",
                        "PropPlacement { Stamp = micro_shampoo, X = 11, Y = 13, Z = 12 }",
                        "PropPlacement { Stamp = micro_shampoo, X = 12, Y = 13, Z = 12 }",
                        "PropPlacement { Stamp = micro_shampoo, X = 13, Y = 13, Z = 12 }",
                        "PropPlacement { Stamp = micro_shampoo, X = 11, Y = 13, Z = 13 }",
                        "PropPlacement { Stamp = micro_toothbrushes, X = 1, Y = 14, Z = 11 }",
                    }));
    // The first four entries are the light and the three bathroom pieces; from index 4 on the list
    // must equal the small props.
    EXPECT_EQ(plain.MicroProps, std::vector<PropPlacement>(plain.Furniture.begin() + 4, plain.Furniture.end()));
}

TEST(FurnishingPlannerTest, AnOptionalPieceRollsOneOf1001Outcomes)
{
    // Seeds whose first roll is 1000 and 999, found by the roll's own arithmetic.
    const auto firstRoll = [](std::uint64_t seed) {
        DeterministicRng rng(seed);
        // Scales the upper 32 bits of the draw to 0..1000 without a modulo: an upper half of 2^31
        // gives 1001 / 2 = 500, rounded down.
        return ((rng.NextUInt64() >> 32) * 1001u) >> 32;
    };
    // Zero stands for "not found yet", which is why the search starts at seed 1.
    std::uint64_t top = 0, below = 0;
    for (std::uint64_t seed = 1; top == 0 || below == 0; ++seed) {
        const auto r = firstRoll(seed);
        if (r == 1000 && top == 0)
            top = seed;
        if (r == 999 && below == 0)
            below = seed;
    }
    // Rolls takes a draw from its generator, so each check gets a fresh one, and the first roll of
    // that seed is the one tested.
    DeterministicRng a(top), b(below), c(top);
    EXPECT_FALSE(FurnishingPlanner::Rolls(a, 1000)) << "a chance of 1000 still fails on r = 1000";
    EXPECT_TRUE(FurnishingPlanner::Rolls(b, 1000));
    EXPECT_FALSE(FurnishingPlanner::Rolls(c, 0));
    DeterministicRng d(below);
    // A roll of 999 fails against a chance of 999 but passed against 1000 above, so the comparison
    // is strictly less than.
    EXPECT_FALSE(FurnishingPlanner::Rolls(d, 999));
}

// A two-by-two-module building of one room per storey, with its storey-0 occupancy.
struct TwoByTwo {
    // The order of these members matters: they are initialised as declared, the plan reads the
    // placement, and the occupancy reads both.
    std::shared_ptr<const BuildingPlacement> P;
    StoreyPlan Plan;
    std::vector<std::uint8_t> Occupancy;

    explicit TwoByTwo(RoomType type = RoomType::Hall, std::int32_t storeys = 1)
        : P([storeys] {
              PlacementRecipe recipe;
              recipe.Storeys = static_cast<std::uint8_t>(storeys);
              return recipe.Make();
          }()),
          Plan(HandPlan(*P, 0, {0, 0, 0, 0}, {type})),
          Occupancy(FurnishingPlanner::Occupancy(*P, Plan))
    {}

    bool TryAt(const Rule& rule, DeterministicRng& rng, std::vector<GridPoint> wall, std::vector<GridPoint> centre,
               std::vector<PropPlacement>& furniture, std::vector<Core::Worlds::VoxelCoord>* tills, bool scan)
    {
        // Passes the member occupancy, so a piece placed by one call blocks its columns for the
        // next call on the same object. The slot lists are taken by value to let tests write them
        // in place.
        return FurnishingPlanner::TryPlace(rule, rng, wall, centre, Occupancy, Plan, 0, *P, P->FloorY, P->Width,
                                           furniture, tills, scan);
    }
};

TEST(FurnishingPlannerTest, FreeColumnsAreTheMassingsInsideOffTheWallLines)
{
    // Counts columns of built modules that the outline cuts away. Without any, the comparison
    // below would never exercise the shaped outlines.
    std::int32_t shaped = 0;
    for (std::uint8_t style = 0; style < 6; ++style)
        for (std::int64_t seed = 1; seed <= 6; ++seed) {
            PlacementRecipe recipe;
            recipe.Seed = seed;
            recipe.Style = style;
            recipe.Storeys = 3;
            recipe.ModulesX = 4;
            recipe.ModulesZ = 3;
            const auto p = recipe.Make();
            // Starts above the ground storey, where the street door would block more columns than
            // the formula below allows for.
            for (std::int32_t s = 1; s < p->Storeys; ++s) {
                const auto occupancy =
                    FurnishingPlanner::Occupancy(*p, HandPlan(*p, s, std::vector(12, 0), {RoomType::Hall}));
                const ModuleMask mask = p->Massing.StoreyMask(s);
                for (std::int32_t z = 0; z < p->Depth; ++z)
                    for (std::int32_t x = 0; x < p->Width; ++x) {
                        const bool inside = p->Massing.InsideVoxel(s, mask, x, z);
                        // Wall lines lie at multiples of 24, and the far wall closes the footprint
                        // at its last column. With 4 modules in x these are 0, 24, 48, 72 and
                        // Width - 1.
                        const bool free =
                            x % 24 != 0 && z % 24 != 0 && x != p->Width - 1 && z != p->Depth - 1 && inside;
                        shaped += x % 24 != 0 && z % 24 != 0 && !inside && mask.Get(x / 24, z / 24) ? 1 : 0;
                        ASSERT_EQ(occupancy[static_cast<std::size_t>(x + p->Width * z)], free ? 0 : 1)
                            << "style " << int{style} << " seed " << seed << " storey " << s << " at " << x << ", "
                            << z;
                    }
            }
        }
    EXPECT_GT(shaped, 0) << "some outline cuts into its modules";
}

TEST(FurnishingPlannerTest, SlotsRunAlongTheWallsAndInTheMiddleOfEachModule)
{
    // Only the wall lines of a 2 x 2-module footprint blocked.
    TwoByTwo b;
    // Built by hand instead of taken from b, whose ground storey also has the entrance columns
    // blocked; those would change the slot counts.
    std::vector<std::uint8_t> occupancy(b.Occupancy.size());
    for (std::int32_t z = 0; z < b.P->Depth; ++z)
        for (std::int32_t x = 0; x < b.P->Width; ++x)
            occupancy[static_cast<std::size_t>(x + b.P->Width * z)] =
                x % 24 == 0 || z % 24 == 0 || x == b.P->Width - 1 || z == b.P->Depth - 1 ? 1 : 0;
    const RoomInfo first{{0}, 0, 0, RoomType::Hall};
    const auto slots = FurnishingPlanner::CollectSlots(first, 2, 0, b.P->Width, occupancy);
    // Wall slots lie on rows and columns 1 and 22 of the module. Rows 1 and 22 have 23 free
    // columns each, 46 together; the other 21 rows add 2 each, 42, which makes 88.
    EXPECT_EQ(slots.Wall.size(), 88u);
    // The middle slots are the 4 x 4 columns from 10 to 13 on both axes.
    EXPECT_EQ(slots.Centre.size(), 16u);
    EXPECT_EQ(slots.Wall.front(), (GridPoint{1, 1}));
    // Slots run row by row: the first row fills indices 0 to 22, so index 23 opens row 2, which
    // has slots only at x 1 and 22.
    EXPECT_EQ(slots.Wall[23], (GridPoint{1, 2}));
    EXPECT_EQ(slots.Wall[24], (GridPoint{22, 2}));
    EXPECT_EQ(slots.Centre.front(), (GridPoint{10, 10}));
    EXPECT_EQ(slots.Centre.back(), (GridPoint{13, 13}));
    // The module at the far corner loses its outer wall lines (x = 47, z = 47) and the shifted
    // grid origin moves every slot by a module.
    const auto corner = FurnishingPlanner::CollectSlots({{3}, 0, 0, RoomType::Hall}, 2, 0, b.P->Width, occupancy);
    EXPECT_EQ(corner.Wall.size(), 88u - 4u) << "k = 23 on rows 1 and 22, row 23 at k = 1 and 22";
    // Cell 3 of a grid two wide is module (1, 1), which starts at (24, 24); its first slot lies
    // one column inside.
    EXPECT_EQ(corner.Wall.front(), (GridPoint{25, 25}));
    const auto shifted = FurnishingPlanner::CollectSlots(first, 2, 1, b.P->Width, occupancy);
    EXPECT_EQ(shifted.Wall.front(), (GridPoint{25, 25}));
}

TEST(FurnishingPlannerTest, NoStampCrossesAModuleLine)
{
    TwoByTwo b;
    // k = 22 of the first module: x = 22, the module line at x = 24 is blocked.
    const std::vector<GridPoint> slot{{22, 5}};
    std::vector<PropPlacement> furniture;
    DeterministicRng rng(7);
    EXPECT_FALSE(b.TryAt({PropLibrary::Sofa(), 1, 0, 0, true}, rng, slot, {}, furniture, nullptr, true))
        << "3 wide at k = 22 would cover x = 24";
    EXPECT_TRUE(furniture.empty());
    // The stove fits on the slot that refused the sofa, as it covers only x 22 and 23 and stays
    // short of the module line.
    EXPECT_TRUE(b.TryAt({PropLibrary::Stove(), 1, 0, 0, true}, rng, slot, {}, furniture, nullptr, true));
    ASSERT_EQ(furniture.size(), 1u);
    EXPECT_EQ(std::tie(furniture[0].X, furniture[0].Y, furniture[0].Z), std::make_tuple(22, b.P->FloorY + 1, 5));
    // Reads the stove's second column, not the slot itself, to show that the whole footprint is
    // marked.
    EXPECT_EQ(b.Occupancy[static_cast<std::size_t>(23 + b.P->Width * 5)], 1) << "its columns are taken";
    EXPECT_FALSE(b.TryAt({PropLibrary::Stove(), 1, 0, 0, true}, rng, slot, {}, furniture, nullptr, true))
        << "and nothing else fits there";
}

TEST(FurnishingPlannerTest, AnEmptySlotListTakesNoDraws)
{
    TwoByTwo b;
    std::vector<PropPlacement> furniture;
    const Rule sofa{PropLibrary::Sofa(), 1, 0, 0, true};
    // Both lists empty: no slot is indexed and the stream is untouched.
    DeterministicRng rng(42), fresh(42);
    // The twin generator has the same seed, so equal next values prove that the call took no draw.
    EXPECT_FALSE(b.TryAt(sofa, rng, {}, {}, furniture, nullptr, true));
    EXPECT_EQ(rng.NextUInt64(), fresh.NextUInt64());
    // A first list where nothing fits takes its 8 draws, the empty second list none, the scan none.
    DeterministicRng eight(42), skipped(42);
    EXPECT_FALSE(b.TryAt(sofa, eight, {{22, 5}, {22, 6}}, {}, furniture, nullptr, true));
    // Advances the second stream by eight values; the streams match again only if the failed
    // placement took exactly eight.
    for (int i = 0; i < 8; ++i)
        skipped.NextUInt64();
    EXPECT_EQ(eight.NextUInt64(), skipped.NextUInt64());
    // The first slot that fits ends the draws.
    DeterministicRng once(42), after(42);
    // With the scan switched off, the piece can only be placed by a draw. The single slot fits, so
    // the first draw settles it.
    EXPECT_TRUE(b.TryAt(sofa, once, {}, {{5, 5}}, furniture, nullptr, false));
    after.NextUInt64();
    EXPECT_EQ(once.NextUInt64(), after.NextUInt64());
}

TEST(FurnishingPlannerTest, TheMainEntranceReservesFiveColumnsWhateverItsWidth)
{
    for (const auto archetype : {BuildingArchetype::ApartmentTower, BuildingArchetype::CivicHall}) {
        PlacementRecipe recipe;
        recipe.Archetype = archetype;
        recipe.Storeys = 2;
        recipe.ModulesX = 3;
        recipe.ModulesZ = 2;
        const auto p = recipe.Make();
        const StoreyPlan ground = HandPlan(*p, 0, std::vector<std::int32_t>(6, 0), {RoomType::Lobby});
        const auto occupancy = FurnishingPlanner::Occupancy(*p, ground);
        const GridPoint door = p->EntranceDoorLocal();
        // The far wall is at Depth - 1, so this is the first row inside it, where the entrance
        // columns are reserved.
        const std::int32_t row = p->Depth - 2;
        const auto blocked = [&](std::int32_t x) { return occupancy[static_cast<std::size_t>(x + p->Width * row)]; };
        for (std::int32_t i = 0; i < 5; ++i)
            EXPECT_EQ(blocked(door.X + i), 1) << p->EntranceWidth() << " column " << i;
        EXPECT_EQ(blocked(door.X + 5), 0) << "entrance width " << p->EntranceWidth();
        // Together with the column after the fifth, this shows that the reserved strip ends
        // exactly at both sides.
        EXPECT_EQ(blocked(door.X - 1), 0);
        // The same column is checked on storey 1, where people cannot enter from the street and
        // furniture may stand.
        const StoreyPlan upper = HandPlan(*p, 1, std::vector<std::int32_t>(6, 0), {RoomType::Lobby});
        EXPECT_EQ(FurnishingPlanner::Occupancy(*p, upper)[static_cast<std::size_t>(door.X + p->Width * row)], 0)
            << "only the ground storey has the street door";
    }
    // An inner door blocks both sides of its wall line.
    TwoByTwo b;
    // Starts from an empty grid, so the count below contains nothing but the columns of the two
    // doors.
    std::vector<std::uint8_t> occupancy(b.Occupancy.size(), 0);
    FurnishingPlanner::ReserveDoor(occupancy, b.P->Width, b.P->Depth, DoorLayout{0, 1, 24, 9, true, 5});
    FurnishingPlanner::ReserveDoor(occupancy, b.P->Width, b.P->Depth, DoorLayout{0, 1, 0, 0, false, 3});
    // The first door, 5 long on the line x = 24, blocks x 23 and 25 for z 9 to 13, which is 10
    // columns. The second, 3 long on z = 0, blocks only the row z = 1. The wall lines themselves
    // are not marked.
    EXPECT_EQ(std::count(occupancy.begin(), occupancy.end(), 1), 10 + 3) << "the row at z = -1 lies off the footprint";
    EXPECT_EQ(occupancy[static_cast<std::size_t>(23 + b.P->Width * 13)], 1);
    EXPECT_EQ(occupancy[static_cast<std::size_t>(25 + b.P->Width * 9)], 1);
    EXPECT_EQ(occupancy[static_cast<std::size_t>(25 + b.P->Width * 14)], 0);
}

TEST(FurnishingPlannerTest, TheLiftLandingIsKeptClearOnServedStoreys)
{
    PlacementRecipe recipe;
    recipe.Storeys = 6;
    recipe.ModulesX = 3;
    recipe.ModulesZ = 3;
    const auto p = recipe.Make();
    // Stops if the building has no lift, since the landing checks below would then have no
    // meaning.
    ASSERT_GT(BuildingGeometry::LiftServedStoreys(*p), 0);
    const GridPoint core = BuildingGeometry::CorePosition(p->ModulesX, p->ModulesZ);
    const Direction face = BuildingGeometry::CoreMouthFace(*p, core.X, core.Z, 0, p->Storeys);
    const std::vector<std::int32_t> rooms(9, 0);
    const auto occupancy = FurnishingPlanner::Occupancy(*p, HandPlan(*p, 1, rooms, {RoomType::Flat}));
    // Turns a position relative to the core's mouth into a footprint column. CoreLocal handles the
    // facing, so the same checks would hold whichever way the core opens; negative a lies outside
    // the core, in front of its mouth.
    const auto at = [&](std::int32_t a, std::int32_t b) {
        const GridPoint l = BuildingGeometry::CoreLocal(face, a, b);
        return occupancy[static_cast<std::size_t>(core.X * 24 + l.X + p->Width * (core.Z * 24 + l.Z))];
    };
    // The four probes sit on the border of the landing: it reaches 8 columns out from the mouth,
    // from -1 to -8, and starts at b = 13. Depth 9 and b = 12 are free again.
    EXPECT_EQ(at(-1, 13), 1);
    EXPECT_EQ(at(-8, 22), 1);
    EXPECT_EQ(at(-9, 17), 0);
    EXPECT_EQ(at(-4, 12), 0);
}

TEST(FurnishingPlannerTest, TillsComeFromARequiredCounterTillOnly)
{
    for (const auto& [archetype, type] : {std::pair{BuildingArchetype::Shop, RoomType::Shopfront},
                                          std::pair{BuildingArchetype::Library, RoomType::Lobby}}) {
        PlacementRecipe recipe;
        recipe.Archetype = archetype;
        recipe.Storeys = 1;
        // The two origins differ in size and sign, so a till that ignored the origin or swapped
        // the axes would not match.
        recipe.OriginX = 1000;
        recipe.OriginZ = -2000;
        const auto p = recipe.Make();
        const auto interior = FurnishingPlanner::Furnish(*p, OneRoomPerStorey(*p, type));
        const auto till = std::find_if(interior.Furniture.begin(), interior.Furniture.end(),
                                       [](const PropPlacement& f) { return f.Stamp->Name == "counter_till"; });
        ASSERT_NE(till, interior.Furniture.end()) << ToString(type);
        ASSERT_EQ(interior.Tills.size(), 1u);
        // Furniture positions are local to the footprint in x and z, while a till is a world
        // position. So the origin is added, and y moves 2 up from the base of the piece.
        EXPECT_EQ(interior.Tills[0], (Core::Worlds::VoxelCoord{1000 + till->X, till->Y + 2, -2000 + till->Z}));
    }
    // The same stamp placed as an optional piece records none.
    TwoByTwo b(RoomType::Shopfront);
    std::vector<PropPlacement> furniture;
    DeterministicRng rng(3);
    // The rule asks for no required piece and one optional one, and the till list is null: the
    // counter must still be placed without a list to write to.
    EXPECT_TRUE(b.TryAt({PropLibrary::CounterTill(), 0, 1, 1000, true}, rng, {{3, 3}}, {}, furniture, nullptr, false));
    EXPECT_EQ(furniture.size(), 1u);
    // A pub's shop front ends with bar stools; premium tables do not reach archetype rooms.
    const auto pub = FurnishingPlanner::RulesFor(RoomType::Shopfront, BuildingArchetype::CornerPub, true);
    // The last rule is recognised by the material of its first voxel, not by the name of its
    // stamp.
    EXPECT_EQ(pub.back().Stamp->At(0, 0, 0), M::MicroBarStool);
    // The bar stools are the one extra rule: the pub's table is otherwise as long as that of an
    // ordinary shop.
    EXPECT_EQ(pub.size(), FurnishingPlanner::RulesFor(RoomType::Shopfront, BuildingArchetype::Shop, true).size() + 1);
    EXPECT_EQ(FurnishingPlanner::RulesFor(RoomType::Kitchen, BuildingArchetype::Shop, false).back().Stamp->Name,
              "micro_kitchen_bin");
    // A void has nothing to furnish, so its table is empty and callers must cope with a list
    // without rules.
    EXPECT_TRUE(FurnishingPlanner::RulesFor(RoomType::Void, BuildingArchetype::Shop, false).empty());
}

TEST(FurnishingPlannerTest, APlantFloorOfTwelveCellsTakesTheLargeTable)
{
    PlacementRecipe recipe;
    recipe.Archetype = BuildingArchetype::Warehouse;
    recipe.Storeys = 1;
    recipe.ModulesX = 4;
    recipe.ModulesZ = 3;
    const auto p = recipe.Make();
    // Both sizes use the same 12-module building, so only the size of the room changes between the
    // two runs.
    for (const std::int32_t cells : {11, 12}) {
        std::vector<std::int32_t> rooms(12, 0);
        std::vector<RoomType> types{RoomType::PlantFloor};
        if (cells == 11) {
            // Gives the last module to a second room, which leaves the plant floor 11 cells, one
            // below the limit.
            rooms[11] = 1;
            types.push_back(RoomType::StockRoom);
        }
        const auto interior = FurnishingPlanner::Furnish(*p, {HandPlan(*p, 0, rooms, types)});
        // Racks must appear at 12 cells and be absent at 11; the pallets checked below belong to
        // both tables.
        EXPECT_EQ(PieceNames(interior).count("rack_row") > 0, cells == 12) << cells << " cells";
        EXPECT_GT(PieceNames(interior).count("pallet_stack"), 0u);
    }
}

// Footprint columns of every piece but the ceiling lights, per storey floor.
void ExpectSoundFurniture(const BuildingPlacement& p, const std::vector<StoreyPlan>& plans,
                          const BuildingInteriorPlan& interior)
{
    // Recomputes the blocked columns from the plans alone, before any furniture, so that pieces
    // can be tested against doors, the entrance and the lift landing.
    std::vector<std::vector<std::uint8_t>> reserved;
    for (const StoreyPlan& plan : plans)
        reserved.push_back(FurnishingPlanner::Occupancy(p, plan));
    std::set<std::tuple<std::int32_t, std::int32_t, std::int32_t>> taken;
    for (const PropPlacement& piece : FloorPieces(interior)) {
        // Lights hang under the ceiling and may share columns with the furniture below, so the
        // floor and overlap rules do not apply to them.
        if (piece.Stamp == PropLibrary::CeilingLight())
            continue;
        // Finds the storey from the height: with a floor at 11 and storeys of 20, y 12 gives
        // storey 0 and y 32 gives storey 1. The next check then demands that the piece stands
        // exactly one above that floor.
        const std::int32_t s = (piece.Y - 1 - p.FloorY) / p.StoreyHeight;
        ASSERT_EQ(piece.Y, p.FloorY + s * p.StoreyHeight + 1) << piece.ToString();
        const StoreyPlan& plan = plans[static_cast<std::size_t>(s)];
        std::set<std::int32_t> roomsUnder;
        for (std::int32_t j = 0; j < piece.Stamp->SizeZ; ++j)
            for (std::int32_t i = 0; i < piece.Stamp->SizeX; ++i) {
                const std::int32_t x = piece.X + i, z = piece.Z + j;
                // Must come before the lookup in the reserved grid, since a column outside the
                // footprint would give a wrong or invalid index.
                ASSERT_TRUE(x > 0 && z > 0 && x < p.Width - 1 && z < p.Depth - 1) << piece.ToString();
                EXPECT_NE(x % 24, 0) << piece.ToString();
                EXPECT_NE(z % 24, 0) << piece.ToString();
                EXPECT_EQ(reserved[static_cast<std::size_t>(s)][static_cast<std::size_t>(x + p.Width * z)], 0)
                    << "on a door, the entrance or the lift landing: " << piece.ToString();
                // The key contains the storey, so pieces may stand above each other on different
                // floors but never share a column on one.
                EXPECT_TRUE(taken.insert({s, x, z}).second) << "overlap at " << piece.ToString();
                roomsUnder.insert(plan.RoomAt(x / 24, z / 24));
            }
        // A piece that covers two modules is allowed only if both belong to the same room.
        EXPECT_EQ(roomsUnder.size(), 1u) << piece.ToString();
    }
    // Each small prop stands in an empty cell right on top of a piece, under the ceiling layer.
    std::map<std::tuple<std::int32_t, std::int32_t, std::int32_t>, std::uint16_t> solid;
    for (const PropPlacement& piece : FloorPieces(interior))
        for (std::int32_t y = 0; y < piece.Stamp->SizeY; ++y)
            for (std::int32_t z = 0; z < piece.Stamp->SizeZ; ++z)
                for (std::int32_t x = 0; x < piece.Stamp->SizeX; ++x)
                    if (const std::uint16_t m = piece.Stamp->At(x, y, z); m != 0)
                        solid[{piece.X + x, piece.Y + y, piece.Z + z}] = m;
    std::set<std::tuple<std::int32_t, std::int32_t, std::int32_t>> props;
    for (const PropPlacement& prop : interior.MicroProps) {
        EXPECT_EQ(prop.Stamp->SizeX * prop.Stamp->SizeY * prop.Stamp->SizeZ, 1) << prop.ToString();
        EXPECT_TRUE(props.insert({prop.X, prop.Y, prop.Z}).second) << "two props in one cell: " << prop.ToString();
        EXPECT_FALSE(solid.contains({prop.X, prop.Y, prop.Z})) << "inside a piece: " << prop.ToString();
        EXPECT_TRUE(solid.contains({prop.X, prop.Y - 1, prop.Z})) << "on nothing: " << prop.ToString();
        const std::int32_t s = (prop.Y - 1 - p.FloorY) / p.StoreyHeight;
        // Rejects the layer that carries the next floor: with a floor at 11 and a height of 20, y
        // 30 gives 18 and passes, while y 31 gives 19 and fails.
        EXPECT_LT(prop.Y - (p.FloorY + s * p.StoreyHeight + 1), p.StoreyHeight - 1) << prop.ToString();
    }
}

TEST(FurnishingPlannerTest, RandomRoomsAreFurnishedSoundlyAndAlikeFromTwoThreads)
{
    // A fixed seed makes all trials repeat exactly, so a failing trial can be run again.
    DeterministicRng dice(2024);
    const auto roll = [&](std::int32_t n) { return dice.NextInt(n); };
    for (int trial = 0; trial < 24; ++trial) {
        PlacementRecipe recipe;
        recipe.Seed = 1000 + trial;
        recipe.Storeys = static_cast<std::uint8_t>(1 + roll(6));
        recipe.ModulesX = 1 + roll(4);
        recipe.ModulesZ = 1 + roll(4);
        recipe.EntranceSide = static_cast<Direction>(roll(4));
        recipe.Archetype = trial % 3 == 0 ? BuildingArchetype::Shop : BuildingArchetype::ApartmentTower;
        const auto p = recipe.Make();
        const std::int32_t cells = p->ModulesX * p->ModulesZ;
        std::vector<StoreyPlan> plans;
        for (std::int32_t s = 0; s < p->Storeys; ++s) {
            // Rooms of one to three cells in scan order, of random furnished types; a door on the
            // west wall of every room that starts a new row segment.
            std::vector<std::int32_t> roomOf(static_cast<std::size_t>(cells));
            std::vector<RoomType> types;
            std::vector<DoorLayout> doors;
            for (std::int32_t c = 0; c < cells;) {
                // Cuts the last room short so that it ends at the last cell. Rooms follow the scan
                // order and may therefore run on into the next row.
                const std::int32_t n = std::min(cells - c, 1 + roll(3));
                for (std::int32_t i = 0; i < n; ++i)
                    roomOf[static_cast<std::size_t>(c + i)] = static_cast<std::int32_t>(types.size());
                // Starts at 1, which leaves the room type with value 0 out of the draw.
                types.push_back(static_cast<RoomType>(1 + roll(RoomTypeCount - 1)));
                // A room starting at the left edge has no neighbour to its west. The test also
                // skips the very first room, so the index of the previous room is never negative.
                // With 3 modules in x, a room at cell 4 gets its door at x 24, z 24 + 9 = 33.
                if (c % p->ModulesX != 0)
                    doors.push_back({static_cast<std::int32_t>(types.size()) - 2,
                                     static_cast<std::int32_t>(types.size()) - 1, (c % p->ModulesX) * 24,
                                     (c / p->ModulesX) * 24 + 9, true, 5});
                c += n;
            }
            const auto program = static_cast<StoreyProgramKind>(roll(StoreyProgramKindCount));
            plans.push_back(HandPlan(*p, s, roomOf, types, program, doors));
        }
        const BuildingInteriorPlan once = FurnishingPlanner::Furnish(*p, plans);
        ExpectSoundFurniture(*p, plans, once);
        BuildingInteriorPlan other;
        // Both threads read the same placement and plans, and each writes its own result. Shared
        // state inside the planner that changed the outcome would show up as a difference from the
        // earlier single run.
        std::thread worker([&] { other = FurnishingPlanner::Furnish(*p, plans); });
        const BuildingInteriorPlan here = FurnishingPlanner::Furnish(*p, plans);
        // The worker writes into a local variable by reference, so it must finish before that
        // variable is compared or goes out of scope.
        worker.join();
        EXPECT_EQ(here, once);
        EXPECT_EQ(other, once);
    }
    // A different building seed moves the furniture.
    TwoByTwo a(RoomType::Living);
    PlacementRecipe recipe;
    recipe.Seed = 2;
    recipe.Storeys = 1;
    const auto q = recipe.Make();
    // Both buildings have one storey with a single living room, so the different seed is what has
    // to move the pieces.
    EXPECT_NE(FurnishingPlanner::Furnish(*a.P, {a.Plan}).Furniture,
              FurnishingPlanner::Furnish(*q, {HandPlan(*q, 0, {0, 0, 0, 0}, {RoomType::Living})}).Furniture);
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Structures
