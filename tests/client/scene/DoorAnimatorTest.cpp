/*
 * Checks how doors are gathered around the player, which of them get panels and how far each one
 * opens. An update takes the feet, the actor positions and the elapsed seconds: it collects the
 * entrances of the 3 by 3 cells around the feet, adds the room doors of the building that holds
 * them, then moves the doors in reach. Entrances are cached by cell, room doors by building seed,
 * and the opening of a door outlives both its panel and its building's place in the cache. Most
 * tests take a real door from the dense town and place the feet relative to its centre.
 */
#include "client/scene/DoorAnimator.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "core/Voxels/MaterialIds.hpp"
#include "fixtures/DenseTown.hpp"
#include "fixtures/PlacementFixture.hpp"
#include "worldgen/structures/BuildingPlacement.hpp"
#include "worldgen/structures/RoomPlanner.hpp"

namespace Kestrelmoor::Client::Scene {
namespace {

using WorldGen::Structures::BuildingArchetype;
using WorldGen::Structures::BuildingPlacement;
using PlacementPtr = std::shared_ptr<const BuildingPlacement>;

// Finds the drawn panel of a door by its base corner and direction, or null when the door has
// none. The pointer leads into the animator's own list, so the tests look the panel up again after
// each update instead of keeping it.
const DoorPanel* PanelAt(const DoorAnimator& doors, const DoorInstance& door)
{
    const auto& panels = doors.Panels();
    const auto it = std::ranges::find_if(
        panels, [&](const DoorPanel& p) { return p.Base == door.Base && p.AlongZ == door.AlongZ; });
    return it == panels.end() ? nullptr : &*it;
}

// The base is a corner at floor level, so the centre lies half the width along the door's own axis
// and 5 up, half of the 10 voxel height. A door of width 5 along Z has its centre at base + (0, 5,
// 2.5). Distances to the feet are set up from this point.
glm::vec3 CentreOf(const DoorInstance& door)
{
    const float half = static_cast<float>(door.Width) / 2.0f;
    return door.Base + (door.AlongZ ? glm::vec3(0, 5, half) : glm::vec3(half, 5, 0));
}

// A door of the town's cell (0, 0), found by a first update there.
DoorInstance SomeDoor(DoorAnimator& doors)
{
    // Cells are 256 voxels wide, so these feet stand in the middle of cell (0, 0). Zero seconds
    // fills the list of active doors without moving any of them.
    doors.Update({128, 40, 128}, {}, 0.0f);
    EXPECT_FALSE(doors.ActiveDoors().empty());
    return doors.ActiveDoors().front();
}

// Rebuilds the expected entrances from the town plan by hand and compares whole lists, so the
// order of the placements counts as well as the values. Feet at the origin add no room doors here,
// or the lists would differ.
TEST(DoorAnimatorTest, EntrancesFollowThePlacements)
{
    const auto town = TestFixtures::DenseTownStructures();
    DoorAnimator doors(town);
    doors.CollectZone(0, 0, {0, 0, 0});
    std::vector<DoorInstance> expected;
    for (const auto& p : town->GetZoneEntry(0, 0)->Plan->Placements) {
        // Ruined buildings have no working entrance, so they must not leave a door in the list.
        if (p->Ruined)
            continue;
        const auto local = p->EntranceDoorLocal();
        // These four archetypes have hinged wooden doors. The others slide and take the building's
        // accent colour, so one flag settles both the motion and the colour below.
        const bool hinged =
            p->Archetype == BuildingArchetype::SmallHouse || p->Archetype == BuildingArchetype::Bungalow ||
            p->Archetype == BuildingArchetype::TerraceRow || p->Archetype == BuildingArchetype::CornerPub;
        // The base is the local door position moved to world columns and set two voxels above the
        // ground height. An entrance on the east or west side lies in a wall that runs along Z,
        // hence the direction flag.
        expected.push_back(
            {glm::vec3(static_cast<float>(p->OriginX + local.X), static_cast<float>(p->GroundY + 2),
                       static_cast<float>(p->OriginZ + local.Z)),
             p->EntranceSide == WorldGen::Wfc::Direction::East || p->EntranceSide == WorldGen::Wfc::Direction::West,
             !hinged, DoorAnimator::ColorOf(hinged ? Core::Voxels::MaterialIds::DoorWood : p->AccentMaterial), 5});
    }
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(doors.ActiveDoors(), expected);
}

TEST(DoorAnimatorTest, ColoursAndFloorDivision)
{
    // "door_wood" is 0x8A5A33FF.
    EXPECT_EQ(DoorAnimator::ColorOf(Core::Voxels::MaterialIds::DoorWood),
              glm::vec3(138.0f / 255.0f, 90.0f / 255.0f, 51.0f / 255.0f));
    // Plain integer division would give 0 for -1 and put the first column west of the origin in
    // cell 0.
    EXPECT_EQ(DoorAnimator::FloorDiv(-1, 256), -1);
    // An exact negative multiple must stay at -1 and not slip down to -2.
    EXPECT_EQ(DoorAnimator::FloorDiv(-256, 256), -1);
    EXPECT_EQ(DoorAnimator::FloorDiv(511, 256), 1);
}

TEST(DoorAnimatorTest, PanelsReachNinetySixVoxels)
{
    DoorAnimator doors(TestFixtures::DenseTownStructures());
    const DoorInstance door = SomeDoor(doors);
    const glm::vec3 centre = CentreOf(door);
    // The feet are on the door's centre for 0.1 s, which opens it to about 0.32, so there is a
    // partial opening to compare with later.
    doors.Update(centre, {}, 0.1f);
    ASSERT_NE(PanelAt(doors, door), nullptr);
    const std::optional<float> opened = doors.OpennessOf(door);
    ASSERT_TRUE(opened.has_value());

    // Only the height changes, so the reach is measured in all three axes: 95 up still has a
    // panel, 97 up has none.
    doors.Update(centre + glm::vec3(0, 95, 0), {}, 0.0f);
    ASSERT_NE(PanelAt(doors, door), nullptr);
    EXPECT_EQ(PanelAt(doors, door)->Height, 10.0f);
    // Half a second would be more than enough to shut the door if it were still being moved, which
    // makes the unchanged opening below a real check.
    doors.Update(centre + glm::vec3(0, 97, 0), {}, 0.5f);
    EXPECT_EQ(PanelAt(doors, door), nullptr);
    // Out of reach the door keeps its opening.
    EXPECT_EQ(doors.OpennessOf(door), opened);
}

TEST(DoorAnimatorTest, OpensAndClosesInAFractionOfASecond)
{
    DoorAnimator doors(TestFixtures::DenseTownStructures());
    const DoorInstance door = SomeDoor(doors);
    const glm::vec3 centre = CentreOf(door);
    // 0.3125 s in five steps: 0.2 each, open exactly at the fifth.
    const float dt = 0.3125f / 5.0f;
    // Doors open for feet within 8 voxels of the centre; 7.9 is just inside and the 8.5 used for
    // closing just outside.
    const glm::vec3 near = centre + glm::vec3(0, 0, 7.9f);
    for (int i = 1; i <= 5; ++i) {
        doors.Update(near, {}, dt);
        ASSERT_NE(PanelAt(doors, door), nullptr);
        if (i < 5) {
            EXPECT_NEAR(PanelAt(doors, door)->Open01, 0.2f * static_cast<float>(i), 1e-5f) << i;
        }
    }
    // The exact comparison holds the door to a full 1, with no rounding remainder that would leave
    // it slightly ajar.
    EXPECT_EQ(PanelAt(doors, door)->Open01, 1.0f);
    // Closing: 0.3 s leaves it ajar, 0.3125 s shuts it.
    const glm::vec3 away = centre + glm::vec3(0, 0, 8.5f);
    doors.Update(away, {}, 0.3f);
    // Openness changes by 3.2 a second, so 0.3 s takes away 0.96 and leaves 0.04.
    EXPECT_NEAR(PanelAt(doors, door)->Open01, 0.04f, 1e-5f);
    // A whole second would add 3.2, but the opening stops at 1, so the next closing again starts
    // from fully open.
    doors.Update(near, {}, 1.0f);
    doors.Update(away, {}, 0.3125f);
    EXPECT_EQ(PanelAt(doors, door)->Open01, 0.0f);
    EXPECT_EQ(doors.OpennessOf(door), 0.0f);
}

TEST(DoorAnimatorTest, AnActorOpensADoorWhileThePlayerIsFar)
{
    DoorAnimator doors(TestFixtures::DenseTownStructures());
    const DoorInstance door = SomeDoor(doors);
    const glm::vec3 centre = CentreOf(door);
    // At 60 voxels the player is near enough for the door to have a panel but too far to open it,
    // so any opening must come from an actor.
    const glm::vec3 player = centre + glm::vec3(60, 0, 0);
    // The first actor is 40 away and the second about 3.6. The near one comes last, so the search
    // must not stop at the first actor.
    const std::vector<glm::vec3> actors{centre + glm::vec3(40, 0, 0), centre + glm::vec3(3, 0, 2)};
    doors.Update(player, actors, 1.0f);
    ASSERT_NE(PanelAt(doors, door), nullptr);
    EXPECT_EQ(PanelAt(doors, door)->Open01, 1.0f);
    // Once the actor has walked on, it closes.
    doors.Update(player, std::span(actors).first(1), 1.0f);
    EXPECT_EQ(PanelAt(doors, door)->Open01, 0.0f);
}

TEST(DoorAnimatorTest, TheEntranceCacheEmptiesBeyondTwentyFourCells)
{
    DoorAnimator doors(TestFixtures::DenseTownStructures());
    doors.Update({10, 40, 10}, {}, 0.0f);
    // The cell of the feet and its eight neighbours.
    EXPECT_EQ(doors.CachedZoneCount(), 9u);
    for (std::int64_t i = 0; i < 16; ++i)
        doors.CollectZone(100 + i, 0, {});
    // The sixteenth new cell finds 24 held, which is not yet beyond the limit, so it is added and
    // makes 25.
    EXPECT_EQ(doors.CachedZoneCount(), 25u);
    // A cell met again comes from the cache and clears nothing.
    doors.CollectZone(0, 0, {});
    EXPECT_EQ(doors.CachedZoneCount(), 25u);
    // A new cell that finds 25 held empties the whole cache first and then enters alone; old cells
    // are not dropped one by one.
    doors.CollectZone(200, 0, {});
    EXPECT_EQ(doors.CachedZoneCount(), 1u);
    EXPECT_TRUE(doors.IsZoneCached(200, 0));
    EXPECT_FALSE(doors.IsZoneCached(0, 0));
}

TEST(DoorAnimatorTest, ZonesAroundNegativeFeetFloorDown)
{
    DoorAnimator doors(TestFixtures::DenseTownStructures());
    // x = -0.5 truncates to column 0, in cell 0: cells -1 .. 1.
    doors.Update({-0.5f, 40, 10}, {}, 0.0f);
    // Had the position been floored before the division, the feet would be in cell -1: cell 1
    // would be missing and cell -2 present.
    EXPECT_TRUE(doors.IsZoneCached(1, 0));
    EXPECT_FALSE(doors.IsZoneCached(-2, 0));
    doors.Update({-1.5f, 40, -300}, {}, 0.0f);
    // Feet in cell (-1, -2): cells -2 .. 0 by -3 .. -1.
    for (std::int64_t zz = -3; zz <= -1; ++zz)
        for (std::int64_t zx = -2; zx <= 0; ++zx)
            EXPECT_TRUE(doors.IsZoneCached(zx, zz)) << zx << "," << zz;
    // Two cells, (-1, -1) and (0, -1), were met in both squares.
    EXPECT_EQ(doors.CachedZoneCount(), 16u);
}

// The standing buildings of the dense town that have room doors, in zone and plan order.
std::vector<PlacementPtr> TownBuildingsWithDoors(const WorldGen::Structures::StructurePopulator& town,
                                                 std::size_t count)
{
    // Walks the cells in a fixed order and stops at the requested count, so each run picks the
    // same buildings. Fewer may come back if the town runs out, which is why the callers assert
    // the size.
    std::vector<PlacementPtr> found;
    for (std::int64_t zz = TestFixtures::DenseTownMinCell; zz <= TestFixtures::DenseTownMaxCell; ++zz)
        for (std::int64_t zx = TestFixtures::DenseTownMinCell; zx <= TestFixtures::DenseTownMaxCell; ++zx)
            for (const PlacementPtr& p : town.GetZoneEntry(zx, zz)->Plan->Placements) {
                if (found.size() == count)
                    return found;
                // Single-storey buildings are passed over before planning because the check below
                // reads the second storey too. Doors on both of the lowest storeys let a test go
                // one floor up and still be inside.
                if (p->Ruined || p->Storeys < 2)
                    continue;
                const auto storeys = WorldGen::Structures::RoomPlanner::Plan(*p);
                if (!storeys.empty() && !storeys[0].Doors.empty() && !storeys[1].Doors.empty())
                    found.push_back(p);
            }
    return found;
}

// Feet on the ground floor in the middle of a building's footprint.
glm::vec3 FeetInside(const BuildingPlacement& p, float aboveGround = 1.0f)
{
    // A module is 24 voxels wide, so 12 per module is half the footprint.
    return {static_cast<float>(p.OriginX) + 12.0f * static_cast<float>(p.ModulesX),
            static_cast<float>(p.GroundY) + aboveGround,
            static_cast<float>(p.OriginZ) + 12.0f * static_cast<float>(p.ModulesZ)};
}

TEST(DoorAnimatorTest, RoomDoorsComeFromEveryStoreyPlan)
{
    // This tower is not part of the town: room doors can be asked for from any placement, and its
    // seed becomes the cache key.
    TestFixtures::PlacementRecipe recipe;
    recipe.Seed = 4242;
    recipe.Storeys = 6;
    recipe.ModulesX = 3;
    recipe.ModulesZ = 3;
    recipe.OriginX = -300;
    recipe.OriginZ = 700;
    recipe.GroundY = 12;
    const PlacementPtr tower = recipe.Make();
    const auto storeys = WorldGen::Structures::RoomPlanner::Plan(*tower);
    ASSERT_EQ(storeys.size(), 6u);

    std::vector<DoorInstance> expected;
    const glm::vec3 wood = DoorAnimator::ColorOf(Core::Voxels::MaterialIds::DoorWood);
    // Floors start two above the ground height and are 20 apart, so the doors stand at 14 on the
    // lowest storey and at 114 on the sixth. Columns are offset by the building's origin, and the
    // width comes from the room plan.
    for (std::size_t i = 0; i < storeys.size(); ++i)
        for (const auto& layout : storeys[i].Doors)
            expected.push_back({glm::vec3(static_cast<float>(-300 + layout.X), static_cast<float>(14 + 20 * i),
                                          static_cast<float>(700 + layout.Z)),
                                layout.AlongZ, false, wood, layout.Width});
    // Doors on the lowest and the top storey make sure that the comparison covers the whole height
    // range.
    ASSERT_FALSE(storeys[0].Doors.empty());
    ASSERT_FALSE(storeys[5].Doors.empty());

    DoorAnimator doors(TestFixtures::DenseTownStructures());
    EXPECT_EQ(doors.InteriorDoorsOf(*tower), expected);
    EXPECT_EQ(doors.CachedBuildings(), std::vector<std::int64_t>{4242});
    // Asked again, the same doors come from the cache.
    EXPECT_EQ(doors.InteriorDoorsOf(*tower), expected);
    EXPECT_EQ(doors.CachedBuildings(), std::vector<std::int64_t>{4242});
}

TEST(DoorAnimatorTest, ABuildingHoldsTheFeetInItsFootprintFromBelowTheGroundToAboveTheRoof)
{
    // Footprint x 100 .. 148, z -50 .. 22; four storeys of 20 from ground 10: the roof's top is at
    // 91, so the feet count from 8 to 93.
    TestFixtures::PlacementRecipe recipe;
    recipe.OriginX = 100;
    recipe.OriginZ = -50;
    recipe.ModulesX = 2;
    recipe.ModulesZ = 3;
    recipe.Storeys = 4;
    recipe.GroundY = 10;
    const PlacementPtr p = recipe.Make();
    // The height limits in the cases were worked out with storeys of 20, so another storey height
    // would make them meaningless.
    ASSERT_EQ(p->StoreyHeight, 20);
    // The footprint includes its west and north edges and leaves out the east and south ones: x =
    // 100 is inside, x = 148 is not. The two height limits are both included, so 8 and 93 hold the
    // feet while 7.99 and 93.01 do not.
    const struct {
        const char* What;
        glm::vec3 Feet;
        bool Holds;
    } cases[] = {
        {"ground floor, middle", {124, 11, -14}, true},
        {"west wall's first column", {100, 11, -14}, true},
        {"just west of it", {99.99f, 11, -14}, false},
        {"east edge is outside", {148, 11, -14}, false},
        {"last column before the east edge", {147.9f, 11, -14}, true},
        {"north edge", {124, 11, -50}, true},
        {"south edge is outside", {124, 11, 22}, false},
        {"two below the ground floor", {124, 8, -14}, true},
        {"just below that", {124, 7.99f, -14}, false},
        {"two above the roof", {124, 93, -14}, true},
        {"just above that", {124, 93.01f, -14}, false},
        {"top storey", {124, 75, -14}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DoorAnimator::HoldsFeet(*p, c.Feet), c.Holds) << c.What;
}

TEST(DoorAnimatorTest, OnlyTheBuildingThatHoldsTheFeetAddsItsRoomDoors)
{
    const auto town = TestFixtures::DenseTownStructures();
    const std::vector<PlacementPtr> buildings = TownBuildingsWithDoors(*town, 1);
    ASSERT_EQ(buildings.size(), 1u);
    const BuildingPlacement& b = *buildings[0];
    // Top of the roof slab, one above the last storey. FeetInside adds the ground height itself,
    // so the cases below take it off again.
    const float roof = static_cast<float>(b.GroundY + b.StoreyHeight * b.Storeys + 1);
    const struct {
        const char* What;
        glm::vec3 Feet;
        bool Inside;
    } cases[] = {
        {"on the ground floor", FeetInside(b), true},
        {"on the top storey", FeetInside(b, static_cast<float>(b.StoreyHeight * (b.Storeys - 1)) + 1.0f), true},
        {"two voxels above the roof", FeetInside(b, roof + 2.0f - static_cast<float>(b.GroundY)), true},
        {"three voxels above the roof", FeetInside(b, roof + 3.0f - static_cast<float>(b.GroundY)), false},
        {"two voxels below the ground floor", FeetInside(b, -2.0f), true},
        {"three voxels below the ground floor", FeetInside(b, -3.0f), false},
        {"a voxel west of the footprint",
         {static_cast<float>(b.OriginX) - 1.0f, FeetInside(b).y, FeetInside(b).z},
         false},
    };
    for (const auto& c : cases) {
        // A new animator for each case keeps buildings cached by an earlier one from answering for
        // it.
        DoorAnimator doors(town);
        doors.Update(c.Feet, {}, 0.0f);
        const std::vector<DoorInstance>* rooms = doors.CachedInteriorDoors(b.Seed);
        if (!c.Inside) {
            EXPECT_EQ(rooms, nullptr) << c.What;
            // Looks for this seed only, since feet outside this building may still be held by
            // another one.
            EXPECT_TRUE(std::ranges::find(doors.OccupiedBuildings(), b.Seed) == doors.OccupiedBuildings().end())
                << c.What;
            continue;
        }
        ASSERT_NE(rooms, nullptr) << c.What;
        EXPECT_EQ(doors.OccupiedBuildings(), std::vector<std::int64_t>{b.Seed}) << c.What;
        EXPECT_EQ(doors.CachedBuildings(), std::vector<std::int64_t>{b.Seed}) << c.What;
        ASSERT_FALSE(rooms->empty());
        // Every room door of the building is active, in its order, after the entrances of its cell.
        EXPECT_FALSE(std::ranges::search(doors.ActiveDoors(), *rooms).empty()) << c.What;
        // Room doors are hinged and wooden.
        for (const DoorInstance& door : *rooms) {
            EXPECT_FALSE(door.Slide);
            EXPECT_EQ(door.Color, DoorAnimator::ColorOf(Core::Voxels::MaterialIds::DoorWood));
        }
    }
}

TEST(DoorAnimatorTest, ARoomDoorOpensForThePlayerBesideItAndClosesWhenThePlayerWalksOn)
{
    const auto town = TestFixtures::DenseTownStructures();
    const std::vector<PlacementPtr> buildings = TownBuildingsWithDoors(*town, 1);
    ASSERT_EQ(buildings.size(), 1u);
    const BuildingPlacement& b = *buildings[0];
    DoorAnimator doors(town);
    // Copied, as later updates may change the cached list. The first door in plan order lies on
    // the lowest storey.
    const DoorInstance door = doors.InteriorDoorsOf(b).front();
    // Beside the door at floor height: inside the building and within 8 voxels of its centre.
    const glm::vec3 beside =
        CentreOf(door) - glm::vec3(0, 4, 0) + (door.AlongZ ? glm::vec3(2, 0, 0) : glm::vec3(0, 0, 2));
    ASSERT_TRUE(DoorAnimator::HoldsFeet(b, beside));
    doors.Update(beside, {}, 0.1f);
    ASSERT_NE(PanelAt(doors, door), nullptr);
    // 0.1 s at 3.2 a second. The feet are 4 below the centre and 2 to the side, about 4.5 away and
    // so within the reach of 8.
    EXPECT_NEAR(PanelAt(doors, door)->Open01, 0.32f, 1e-5f);
    EXPECT_FALSE(PanelAt(doors, door)->Slide);
    EXPECT_EQ(PanelAt(doors, door)->Height, 10.0f);
    doors.Update(beside, {}, 1.0f);
    EXPECT_EQ(PanelAt(doors, door)->Open01, 1.0f);
    // One storey up, straight above it, the door is out of reach and shuts.
    const glm::vec3 above = beside + glm::vec3(0, static_cast<float>(b.StoreyHeight), 0);
    doors.Update(above, {}, 1.0f);
    ASSERT_NE(PanelAt(doors, door), nullptr);
    EXPECT_EQ(PanelAt(doors, door)->Open01, 0.0f);
}

TEST(DoorAnimatorTest, TheRoomDoorsOfFourBuildingsAreKeptAndTheLeastRecentlyVisitedLeavesFirst)
{
    const auto town = TestFixtures::DenseTownStructures();
    const std::vector<PlacementPtr> b = TownBuildingsWithDoors(*town, 6);
    ASSERT_EQ(b.size(), 6u);
    DoorAnimator doors(town);
    using Seeds = std::vector<std::int64_t>;
    // Asking for the doors already puts the first building in the cache, so the steps start with
    // one entry.
    const DoorInstance firstDoor = doors.InteriorDoorsOf(*b[0]).front();
    // The first building's door opened once keeps its opening after the building leaves the cache.
    doors.Update(CentreOf(firstDoor), {}, 1.0f);
    ASSERT_EQ(doors.OpennessOf(firstDoor), 1.0f);
    // Each list runs from the least to the most recently visited building. Visiting the second
    // again moves it to the end, so the fifth pushes out the first and the sixth pushes out the
    // third.
    const struct {
        const char* What;
        std::size_t Visit;
        Seeds Cached;
    } steps[] = {
        {"second", 1, {b[0]->Seed, b[1]->Seed}},
        {"third", 2, {b[0]->Seed, b[1]->Seed, b[2]->Seed}},
        {"fourth", 3, {b[0]->Seed, b[1]->Seed, b[2]->Seed, b[3]->Seed}},
        {"the second again", 1, {b[0]->Seed, b[2]->Seed, b[3]->Seed, b[1]->Seed}},
        {"fifth: the first leaves", 4, {b[2]->Seed, b[3]->Seed, b[1]->Seed, b[4]->Seed}},
        {"sixth: the third leaves, not the second", 5, {b[3]->Seed, b[1]->Seed, b[4]->Seed, b[5]->Seed}},
        {"the first again: built anew, the fourth leaves", 0, {b[1]->Seed, b[4]->Seed, b[5]->Seed, b[0]->Seed}},
    };
    // One animator serves all the steps, and each expected list builds on the one before, so their
    // order matters.
    for (const auto& step : steps) {
        doors.Update(FeetInside(*b[step.Visit]), {}, 0.0f);
        EXPECT_EQ(doors.OccupiedBuildings(), Seeds{b[step.Visit]->Seed}) << step.What;
        EXPECT_EQ(doors.CachedBuildings(), step.Cached) << step.What;
        // Looking up a building's doors must not count as a visit. If it did, these checks in
        // building order would rearrange the cache and the next expected list would fail.
        for (const PlacementPtr& p : b)
            EXPECT_EQ(doors.CachedInteriorDoors(p->Seed) != nullptr,
                      std::ranges::find(step.Cached, p->Seed) != step.Cached.end())
                << step.What << " " << p->Seed;
    }
    // The building left the cache and was planned anew, yet its door is still open: openings are
    // kept apart from the cached door lists, and the steps passed no time that could have closed
    // it.
    EXPECT_EQ(doors.OpennessOf(firstDoor), 1.0f);
}

} // namespace
} // namespace Kestrelmoor::Client::Scene
