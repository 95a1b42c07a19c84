/*
 * Runs the stamper's steps for doorways, signs, loading docks, guide stripes, courtyards,
 * furniture, fire escapes and street dressing on their own and checks the voxels they leave. A
 * test turns a recipe into a placement, opens a blank Canvas over it, calls one or two steps and
 * reads voxels back with Get, in building-local x and z and world y. The canvas is the state the
 * steps share, so a step that changes the work of another, such as the guide stripe on the floor
 * slab, must run after it. Counting one material over the whole model catches stray voxels that
 * single reads would miss.
 */
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "core/Determinism/SeedDerivation.hpp"
#include "core/Errors.hpp"
#include "core/Voxels/MaterialIds.hpp"
#include "fixtures/PlacementFixture.hpp"
#include "worldgen/structures/BuildingInteriorPlan.hpp"
#include "worldgen/structures/BuildingStamper.hpp"
#include "worldgen/structures/PropStamp.hpp"

namespace Kestrelmoor::WorldGen::Structures {
namespace {

namespace M = Core::Voxels::MaterialIds;
using Canvas = BuildingStamper::Canvas;
using Entrance = BuildingPlacement::EntranceLayout;
using TestFixtures::PlacementRecipe;
using Wfc::Direction;

// A storey layout of the given cell types, each cell its own room, with the given doors and core
// rooms.
StoreyPlan TypedPlan(std::int32_t storey, std::int32_t w, std::int32_t d, const std::vector<RoomType>& types,
                     std::vector<DoorLayout> doors = {}, std::vector<std::int32_t> coreRooms = {})
{
    // The three vectors run in step: cell i is the only cell of room i, so a test can name a room
    // by its cell index. Cells go row by row, x first.
    std::vector<std::uint8_t> bytes;
    std::vector<std::int32_t> roomOf;
    std::vector<RoomInfo> rooms;
    for (std::size_t i = 0; i < types.size(); ++i) {
        bytes.push_back(static_cast<std::uint8_t>(types[i]));
        roomOf.push_back(static_cast<std::int32_t>(i));
        rooms.push_back(
            {{static_cast<std::int32_t>(i)}, static_cast<std::int32_t>(i), static_cast<std::int32_t>(i), types[i]});
    }
    return StoreyPlan(storey, w, d, 0, std::move(bytes), std::move(roomOf), std::move(rooms), std::move(doors), 0, -1,
                      std::move(coreRooms), StoreyProgramKind::Standard);
}

// Counts over the whole model, including the margin around the building, so an exact count also
// proves that the material was written nowhere else.
std::int64_t CountOnCanvas(const Canvas& c, std::uint16_t material)
{
    // The sum is 64 bits wide because a model can hold many voxels.
    std::int64_t n = 0;
    for (const std::uint16_t v : c.Model.Voxels)
        n += v == material ? 1 : 0;
    return n;
}

TEST(BuildingStamperEntrancesTest, DoorwaysWithMullionsFramesAndElaboration)
{
    struct Case {
        std::int32_t Width;
        bool FacesStreet;
        std::uint8_t Elaboration;
        std::int32_t Mullion; // column of the mullion, -1 for none
        std::int32_t Reach;   // canopy depth, 0 for none
    };
    // The mullion stands at Width / 2, column 4 of 8 and 5 of 10, and the door of width 5 has
    // none. A canopy needs both a street side and an elaboration above 0: the third case has
    // elaboration 2 but no street and gets the frame alone.
    const Case cases[] = {
        {8, true, 0, 4, 0}, {5, true, 0, -1, 0}, {10, false, 2, 5, 0}, {8, true, 1, 4, 2}, {10, true, 2, 5, 3}};
    for (const Case& k : cases) {
        PlacementRecipe recipe;
        recipe.Storeys = 1;
        recipe.AccentMaterial = M::BrickRed;
        const auto p = recipe.Make();
        Canvas c(*p, false);
        // The door fills columns first to first + Width - 1. z is the layer of the south wall
        // itself, so z + 1 is the first voxel outside.
        const std::int32_t first = 30, z = p->Depth - 1, fy = p->FloorY;
        BuildingStamper::StampDoorway(c, Entrance{Direction::South, first, z, k.Width, k.FacesStreet, k.Elaboration});
        // The leaf is read at its lowest and highest voxel, fy + 1 and fy + 10. For width 8 the
        // mullion is column 30 + 4 = 34 and shows the facade material instead of wood.
        for (std::int32_t i = 0; i < k.Width; ++i) {
            const std::uint16_t leaf = i == k.Mullion ? p->FacadeMaterial : M::DoorWood;
            EXPECT_EQ(c.Get(first + i, fy + 1, z), leaf) << k.Width << " column " << i;
            EXPECT_EQ(c.Get(first + i, fy + 10, z), leaf);
            EXPECT_EQ(c.Get(first + i, fy, z), M::Stone) << "the threshold";
        }
        // The frame stands one voxel outside the leaf on both sides, at columns 29 and 38 for
        // width 8. The lintel lies on row fy + 11, directly over the leaf, and spans the jambs as
        // well.
        for (const std::int32_t q : {first - 1, first + k.Width}) {
            EXPECT_EQ(c.Get(q, fy + 1, z), M::BrickRed) << "a jamb";
            EXPECT_EQ(c.Get(q, fy + 10, z), M::BrickRed);
            EXPECT_EQ(c.Get(q, fy + 11, z), M::BrickRed) << "the lintel's ends";
        }
        EXPECT_EQ(c.Get(first + 2, fy + 11, z), M::BrickRed);
        // The seed is made unsigned before the remainder is taken. A negative seed would otherwise
        // give a negative remainder and an index far outside the pool.
        const std::uint16_t sign =
            p->SignPool[static_cast<std::size_t>(static_cast<std::uint64_t>(p->Seed) % p->SignPool.size())];
        // Without a canopy there is no sign band either, so the row above the lintel stays empty
        // and the remaining checks do not apply.
        if (k.Reach == 0) {
            EXPECT_EQ(CountOnCanvas(c, M::StationCanopy), 0) << "only the frame";
            EXPECT_EQ(c.Get(first, fy + 12, z), 0);
            continue;
        }
        const std::int32_t r = k.Reach;
        // The canopy is one voxel thick and passes the door by its reach on both sides. Width 8
        // with reach 2 gives (8 + 4) * 2 = 24 voxels, width 10 with reach 3 gives (10 + 6) * 3 =
        // 48.
        EXPECT_EQ(CountOnCanvas(c, M::StationCanopy), (k.Width + 2 * r) * r);
        EXPECT_EQ(c.Get(first - r, fy + 12, z + r), M::StationCanopy);
        EXPECT_EQ(c.Get(first + k.Width + r - 1, fy + 12, z + 1), M::StationCanopy);
        EXPECT_EQ(c.Get(first - r - 1, fy + 12, z + 1), 0);
        // The band lies in the wall at canopy height and ends over the jambs: columns 29 to 38 for
        // width 8, so column 39 is empty.
        EXPECT_EQ(c.Get(first - 1, fy + 12, z), sign) << "the sign band on the wall";
        EXPECT_EQ(c.Get(first + k.Width, fy + 12, z), sign);
        EXPECT_EQ(c.Get(first + k.Width + 1, fy + 12, z), 0);
        // Elaboration 2 adds a second sign row, posts at z + 3 under the canopy's outer edge and
        // lamps two voxels outside the jambs. At elaboration 1 the same positions are read again
        // and must be empty.
        const bool grand = k.Elaboration == 2;
        EXPECT_EQ(c.Get(first, fy + 13, z), grand ? sign : std::uint16_t{0});
        EXPECT_EQ(c.Get(first - 1, fy + 1, z + 3), grand ? M::Metal : std::uint16_t{0}) << "a post";
        EXPECT_EQ(c.Get(first + k.Width, fy + 11, z + 3), grand ? M::Metal : std::uint16_t{0});
        EXPECT_EQ(c.Get(first - 3, fy + 5, z + 1), grand ? M::LampPost : std::uint16_t{0});
        EXPECT_EQ(c.Get(first + k.Width + 2, fy + 6, z + 1), grand ? M::LampLight : std::uint16_t{0});
    }
}

// On the side walls the door's start counts along z, so the east door covers z 9 to 13 and its
// jamb is at 9 + 5 = 14. At elaboration 1 the canopy reaches two voxels out, to x = Width + 1. The
// mirrored x = Width - 3 must stay empty, which catches an outward step with the wrong sign.
TEST(BuildingStamperEntrancesTest, DoorsOnEastAndWestRunAlongZAndElaborateOutwards)
{
    PlacementRecipe recipe;
    recipe.Storeys = 1;
    const auto p = recipe.Make();
    Canvas c(*p, false);
    const std::int32_t fy = p->FloorY;
    BuildingStamper::StampDoorway(c, Entrance{Direction::East, p->Width - 1, 9, 5, true, 1});
    BuildingStamper::StampDoorway(c, Entrance{Direction::West, 0, 30, 5, true, 1});
    EXPECT_EQ(c.Get(p->Width - 1, fy + 1, 9), M::DoorWood);
    EXPECT_EQ(c.Get(p->Width - 1, fy + 1, 13), M::DoorWood);
    EXPECT_EQ(c.Get(p->Width - 1, fy + 1, 14), c.Trim);
    EXPECT_EQ(c.Get(p->Width + 1, fy + 12, 8), M::StationCanopy) << "east of the east wall";
    EXPECT_EQ(c.Get(p->Width - 3, fy + 12, 8), 0);
    EXPECT_EQ(c.Get(-2, fy + 12, 30), M::StationCanopy) << "west of the west wall";
    EXPECT_EQ(c.Get(2, fy + 12, 30), 0);
}

TEST(BuildingStamperEntrancesTest, EmptySignPoolSignsInBlue)
{
    // A placement built with an empty pool: the entrance's band and the blade signs take plain blue.
    for (const bool empty : {true, false}) {
        PlacementRecipe recipe;
        recipe.Seed = 77;
        recipe.ModulesX = 4;
        recipe.ModulesZ = 1;
        recipe.TileW = 2;
        // A pool of one material makes the expected colour independent of what the seed draws.
        if (empty)
            recipe.SignPool = std::vector<std::uint16_t>{};
        else
            recipe.SignPool = std::vector<std::uint16_t>{M::SignYellow};
        const auto p = recipe.Make();
        // Make has to pass the empty pool through unchanged. If the fixture put a default pool in
        // its place, the blue case would test nothing.
        ASSERT_EQ(p->SignPool.empty(), empty);
        const std::uint16_t expected = empty ? M::SignBlue : M::SignYellow;
        Canvas c(*p, false);
        // The elaboration is stamped without StampDoorway, so the band read next can only come
        // from this call.
        BuildingStamper::StampEntranceElaboration(c, Direction::South, 30, p->Depth - 1, 30, 5, 1);
        EXPECT_EQ(c.Get(30, p->FloorY + 12, p->Depth - 1), expected);
        const BuildingInteriorPlan interior{
            {TypedPlan(0, 4, 1, {RoomType::Shopfront, RoomType::Shopfront, RoomType::Hall, RoomType::Hall})},
            {},
            {},
            {}};
        // The blade sign hangs one voxel outside the south wall, hence the read at z = Depth.
        // Module 0 is a Shopfront in this plan.
        BuildingStamper::StampStreetDressing(c, interior);
        EXPECT_EQ(c.Get(11, p->FloorY + 13, p->Depth), expected) << "the blade sign of module 0";
    }
}

// Docks go on the face opposite the entrance: with a south entrance that is the north face at z =
// 0, and the aprons lie at negative z, in the canvas margin.
TEST(BuildingStamperEntrancesTest, LoadingDocksOnePerPlantFloorModuleOfTheBackRow)
{
    PlacementRecipe recipe;
    recipe.Archetype = BuildingArchetype::Warehouse;
    recipe.Storeys = 1;
    recipe.ModulesX = 6;
    recipe.ModulesZ = 4;
    recipe.TileW = 2;
    recipe.TileD = 2;
    recipe.EntranceSide = Direction::South;
    const auto p = recipe.Make();
    // Cells 0 to 5 are the row at z = 0, so the loop below takes the dock away from modules 2 and
    // 4. The rows behind are PlantFloor too but do not touch the back face, and the count shows
    // that they get no door.
    std::vector<RoomType> types(24, RoomType::PlantFloor);
    for (const std::int32_t mx : {2, 4})
        types[static_cast<std::size_t>(mx)] = RoomType::StockRoom;
    const BuildingInteriorPlan interior{{TypedPlan(0, 6, 4, types)}, {}, {}, {}};
    Canvas c(*p, false);
    BuildingStamper::StampLoadingDocks(c, interior);
    const std::int32_t fy = p->FloorY;
    // A roller door is 8 wide and 9 high, so four of them make 288 voxels.
    EXPECT_EQ(CountOnCanvas(c, M::RollerDoor), 4 * 8 * 9) << "four PlantFloor modules on the north face";
    for (std::int32_t mx = 0; mx < 6; ++mx) {
        const bool dock = mx != 2 && mx != 4;
        // For module 1, b is 24: the door runs from x 32 to 39 and from fy + 1 to fy + 9. The
        // apron is read at its corners, x 30 and 41, in the floor layer, and the bollards stand
        // two high on the outer ones at z = -3.
        const std::int32_t b = 24 * mx;
        const std::uint16_t door = dock ? M::RollerDoor : std::uint16_t{0};
        EXPECT_EQ(c.Get(b + 8, fy + 1, 0), door) << mx;
        EXPECT_EQ(c.Get(b + 15, fy + 9, 0), door);
        EXPECT_EQ(c.Get(b + 7, fy + 1, 0), 0);
        EXPECT_EQ(c.Get(b + 16, fy + 1, 0), 0);
        EXPECT_EQ(c.Get(b + 8, fy + 10, 0), 0);
        EXPECT_EQ(c.Get(b + 6, fy, -1), dock ? M::Concrete : std::uint16_t{0}) << "the apron";
        EXPECT_EQ(c.Get(b + 17, fy, -3), dock ? M::Concrete : std::uint16_t{0});
        EXPECT_EQ(c.Get(b + 6, fy + 2, -3), dock ? M::Metal : std::uint16_t{0}) << "a bollard";
        EXPECT_EQ(c.Get(b + 17, fy + 1, -3), dock ? M::Metal : std::uint16_t{0});
        EXPECT_EQ(c.Get(b + 10, fy + 1, -3), 0);
    }
    // Module 0 is PlantFloor in the front row as well, so an empty wall here shows that the side
    // decides and not only the room type.
    EXPECT_EQ(c.Get(8, fy + 1, p->Depth - 1), 0) << "nothing on the entrance side";
    // Without a ground-storey layout the dock and street steps fail.
    EXPECT_THROW(BuildingStamper::StampLoadingDocks(c, BuildingInteriorPlan{}), Core::IndexError);
    EXPECT_THROW(BuildingStamper::StampStreetDressing(c, BuildingInteriorPlan{}), Core::IndexError);
}

TEST(BuildingStamperEntrancesTest, CivicSignBandsOfSchoolsAndLibraries)
{
    struct Case {
        BuildingArchetype Archetype;
        std::uint16_t Band;
    };
    for (const Case k :
         {Case{BuildingArchetype::School, M::SignYellow}, Case{BuildingArchetype::Library, M::SignBlue}}) {
        PlacementRecipe recipe;
        recipe.Archetype = k.Archetype;
        recipe.Storeys = 1;
        recipe.ModulesX = 5;
        recipe.ModulesZ = 4;
        recipe.TileW = 2;
        recipe.TileD = 2;
        // The pool holds only the other sign colour. The entrance's own band therefore cannot be
        // mistaken for the civic one when the loop below looks for k.Band.
        recipe.SignPool = std::vector<std::uint16_t>{M::SignYellow == k.Band ? M::SignBlue : M::SignYellow};
        const auto p = recipe.Make();
        // The order of the two stamps below is only tested if the entrance has a sign band of its
        // own, which takes an elaboration above 0.
        ASSERT_EQ(p->Entrances().front().Elaboration, 1);
        Canvas c(*p, false);
        // Entrances come first because their band lies in the same row above the door. The civic
        // band must overwrite it; in the other order the entrance's colour would cut into the
        // fifteen columns.
        BuildingStamper::StampEntrances(c);
        BuildingStamper::StampCivicSignBand(c);
        const GridPoint door = p->EntranceDoorLocal();
        std::int32_t length = 0;
        // The wall is scanned along x at the door's z. Both rows of the band, fy + 12 and fy + 13,
        // must agree in every column.
        for (std::int32_t x = 0; x < p->Width; ++x) {
            const bool band = c.Get(x, p->FloorY + 12, door.Z) == k.Band;
            EXPECT_EQ(band, c.Get(x, p->FloorY + 13, door.Z) == k.Band) << x;
            if (band) {
                EXPECT_GE(x, door.X - 5);
                ++length;
            }
        }
        // The band runs from door.X - 5 to door.X + 9, which is 5 + 1 + 9 = 15 columns.
        EXPECT_EQ(length, 15) << "over the entrance's own band";
        EXPECT_EQ(c.Get(door.X - 5, p->FloorY + 12, door.Z), k.Band);
        EXPECT_EQ(c.Get(door.X + 9, p->FloorY + 13, door.Z), k.Band);
    }
}

TEST(BuildingStamperEntrancesTest, CoreDoorsGetSignedFramesOnTheirStorey)
{
    PlacementRecipe recipe;
    recipe.Storeys = 2;
    const auto p = recipe.Make();
    const std::vector<RoomType> types{RoomType::Hall, RoomType::Core, RoomType::Hall, RoomType::Hall};
    // Room 1 is the core. intoCore joins it to room 0 at x = 24 and opens z 8 to 12; elsewhere
    // joins halls 2 and 3. Room 1 is listed as a core room only in the plan of storey 1, so signs
    // are expected there alone.
    const DoorLayout intoCore{0, 1, 24, 8, true, 5}, elsewhere{2, 3, 30, 48, false, 5};
    const BuildingInteriorPlan interior{
        {TypedPlan(0, 2, 2, types, {elsewhere}, {}), TypedPlan(1, 2, 2, types, {intoCore, elsewhere}, {1})},
        {},
        {},
        {}};
    Canvas c(*p, false);
    BuildingStamper::StampCoreSignage(c, interior);
    // The frame's sides stand at z 7 and 13, one voxel outside the five-wide opening, and rise ten
    // voxels. Two rows close it on top.
    const std::int32_t y0 = c.Y0(1);
    for (const std::int32_t y : {y0 + 1, y0 + 10}) {
        EXPECT_EQ(c.Get(24, y, 7), M::CoreSign);
        EXPECT_EQ(c.Get(24, y, 13), M::CoreSign);
        EXPECT_EQ(c.Get(24, y, 10), 0) << "the doorway stays open";
    }
    for (std::int32_t z = 7; z <= 13; ++z) {
        EXPECT_EQ(c.Get(24, y0 + 11, z), M::CoreSign);
        EXPECT_EQ(c.Get(24, y0 + 12, z), M::CoreSign);
    }
    EXPECT_EQ(c.Get(24, y0 + 13, 10), 0);
    // Two sides of 10 and two rows of 7 make 34 voxels. A frame around the second door or on
    // storey 0 would raise the count.
    EXPECT_EQ(CountOnCanvas(c, M::CoreSign), 2 * 10 + 2 * 7) << "no sign where no core room is listed";
}

TEST(BuildingStamperEntrancesTest, GuideStripeFromTheDoorToTheCore)
{
    // A rectangle of floor with both ends included: X0 34 and X1 37 cover four columns.
    struct Rect {
        std::int32_t X0, X1, Z0, Z1;
    };
    // 1 x 1 module: the entrance module is the core's. 3 x 2 with a north door: into the entrance
    // module, then west to the core's edge (and on to its centre line when the lobby path runs x first).
    PlacementRecipe single;
    single.ModulesX = 1;
    single.ModulesZ = 1;
    single.Storeys = 2;
    PlacementRecipe wide;
    wide.ModulesX = 3;
    wide.ModulesZ = 2;
    wide.TileW = 2;
    wide.Storeys = 2;
    wide.EntranceSide = Direction::North;
    for (const PlacementRecipe& recipe : {single, wide}) {
        const auto p = recipe.Make();
        Canvas c(*p, false);
        const std::vector<RoomType> hall(static_cast<std::size_t>(p->ModulesX * p->ModulesZ), RoomType::Hall);
        // The slab must be laid before the guide path. Over an empty canvas the path would have
        // nothing to recolour and the 3 x 2 case would fail.
        BuildingStamper::StampFloorSlab(c, TypedPlan(0, p->ModulesX, p->ModulesZ, hall), p->FloorY);
        BuildingStamper::StampGuidePath(c);
        // The expected stripe is the union of these rectangles, which may overlap. For the single
        // module the list stays empty, so one guide voxel anywhere is a mismatch.
        std::vector<Rect> stripe;
        if (p->ModulesX == 3) {
            stripe = {{34, 37, 0, 12}, {24, 36, 10, 13}};
            if (p->Massing.LobbyPathXFirst)
                stripe.push_back({12, 36, 10, 13});
        }
        // Mismatches are summed and checked once, which keeps a wrong stripe from printing a
        // failure for every voxel.
        std::int64_t mismatches = 0, guide = 0;
        // The scan takes in the three voxels of margin on each side, so a stripe that ran out
        // through the door would be noticed.
        for (std::int32_t z = -3; z < p->Depth + 3; ++z)
            for (std::int32_t x = -3; x < p->Width + 3; ++x) {
                bool want = false;
                for (const Rect& r : stripe)
                    want = want || (x >= r.X0 && x <= r.X1 && z >= r.Z0 && z <= r.Z1);
                const bool got = c.Get(x, p->FloorY, z) == M::GuideFloor;
                mismatches += want != got ? 1 : 0;
                guide += got ? 1 : 0;
            }
        EXPECT_EQ(mismatches, 0) << p->ModulesX;
        EXPECT_EQ(guide > 0, p->ModulesX == 3);
    }
    // The stripe only replaces solid voxels inside the footprint.
    PlacementRecipe bare = wide;
    // This is the wide building again, which got a stripe above, but now without a slab: the path
    // crosses only air.
    const auto p = bare.Make();
    Canvas c(*p, false);
    BuildingStamper::StampGuidePath(c);
    EXPECT_EQ(CountOnCanvas(c, M::GuideFloor), 0);
}

TEST(BuildingStamperEntrancesTest, CourtyardLawnPlantersTreeAndDoors)
{
    PlacementRecipe recipe;
    recipe.Storeys = 1;
    recipe.ModulesX = 4;
    recipe.ModulesZ = 4;
    recipe.TileW = 2;
    recipe.TileD = 2;
    const auto p = recipe.Make();
    const std::int32_t fy = p->FloorY;
    // One module at (1, 1): lawn, paths and planters, no tree.
    {
        // Module (1, 1) spans 24 to 47 in x and z, so its centre is (24 + 47) / 2 = 35 in whole
        // numbers. The paths reach one voxel to either side: 34 is path and 33 is grass, 36 is
        // path and 37 is grass.
        Canvas c(*p, false);
        BuildingStamper::StampCourtyard(c, ModuleMask::Rect(1, 1, 1, 1), {});
        EXPECT_EQ(c.Get(35, fy, 24), M::ParkPath) << "the cross of paths, centre 35";
        EXPECT_EQ(c.Get(34, fy, 24), M::ParkPath);
        EXPECT_EQ(c.Get(33, fy, 24), M::Grass);
        EXPECT_EQ(c.Get(24, fy, 36), M::ParkPath);
        EXPECT_EQ(c.Get(24, fy, 37), M::Grass);
        EXPECT_EQ(c.Get(23, fy, 30), 0) << "only the courtyard's rectangle";
        // Planters are 2 x 2 and keep two voxels away from the edge: 26 is 24 + 2, and the far
        // ones end at 45 = 47 - 2. d walks their four cells, d = 3 being (1, 1). Leaves grow on
        // one diagonal only.
        for (const GridPoint q : {GridPoint{26, 26}, GridPoint{44, 26}, GridPoint{26, 44}, GridPoint{44, 44}}) {
            for (std::int32_t d = 0; d < 4; ++d)
                EXPECT_EQ(c.Get(q.X + d % 2, fy + 1, q.Z + d / 2), M::PlanterStone);
            EXPECT_EQ(c.Get(q.X, fy + 2, q.Z + 1), M::PlantLeaf);
            EXPECT_EQ(c.Get(q.X + 1, fy + 2, q.Z), M::PlantLeaf);
            EXPECT_EQ(c.Get(q.X, fy + 2, q.Z), 0);
        }
        EXPECT_EQ(CountOnCanvas(c, M::TreeTrunk) + CountOnCanvas(c, M::TreeLeaves), 0);
    }
    // Two by two modules: a tree in the middle, and a court door on a north face.
    {
        // Two modules span 24 to 71, which puts the centre and the tree at (24 + 71) / 2 = 47.
        Canvas c(*p, false);
        const FacadeSocket door{0, Direction::North, 0, 1, FacadeSocketKind::CourtDoor, 1, 1};
        const FacadeSocket rhythm{0, Direction::East, 0, 1, FacadeSocketKind::WindowRhythm, 1, 1};
        BuildingStamper::StampCourtyard(c, ModuleMask::Rect(1, 1, 2, 2), {door, rhythm});
        EXPECT_EQ(c.Get(47, fy + 1, 47), M::TreeTrunk);
        EXPECT_EQ(c.Get(47, fy + 5, 47), M::TreeTrunk);
        EXPECT_EQ(c.Get(47, fy + 6, 47), M::TreeLeaves) << "leaves overwrite the trunk's top";
        EXPECT_EQ(c.Get(47, fy + 9, 47), M::TreeLeaves);
        // The crown has its corners cut at this height: (2, 1) from the trunk is still leaf, (2,
        // 2) is not.
        EXPECT_EQ(c.Get(49, fy + 7, 48), M::TreeLeaves);
        EXPECT_EQ(c.Get(49, fy + 7, 49), 0);
        EXPECT_EQ(c.Get(47, fy + 10, 47), 0);
        // The door is 5 wide and 10 high, the 50 voxels counted below. Its stone threshold
        // replaces the lawn in the floor layer, so court doors have to be written after the lawn.
        for (std::int32_t x = 33; x <= 37; ++x) {
            EXPECT_EQ(c.Get(x, fy + 1, 24), M::DoorWood);
            EXPECT_EQ(c.Get(x, fy + 10, 24), M::DoorWood);
            EXPECT_EQ(c.Get(x, fy, 24), M::Stone);
        }
        EXPECT_EQ(c.Get(38, fy + 1, 24), 0);
        EXPECT_EQ(CountOnCanvas(c, M::DoorWood), 50) << "a window-rhythm socket makes no door";
    }
    // An empty courtyard mask: nothing, court doors included.
    Canvas c(*p, false);
    BuildingStamper::StampCourtyard(c, ModuleMask{}, {{0, Direction::North, 0, 1, FacadeSocketKind::CourtDoor, 1, 1}});
    // The number of empty voxels equals the size of the model, so not one voxel was written.
    EXPECT_EQ(CountOnCanvas(c, 0), static_cast<std::int64_t>(c.Model.Voxels.size()));
}

TEST(BuildingStamperEntrancesTest, FurnitureOverwritesWallsCellByCell)
{
    PlacementRecipe recipe;
    recipe.Storeys = 1;
    const auto p = recipe.Make();
    Canvas c(*p, false);
    const std::int32_t fy = p->FloorY;
    // A patch of facade at x = 0 only: the prop's cells with x = 0 meet wall and those with x = 1
    // meet air.
    for (std::int32_t y = fy; y < fy + 4; ++y)
        for (std::int32_t z = 0; z < 4; ++z)
            c.Set(0, y, z, p->FacadeMaterial);
    // Cells x fastest, then z, then y; 0 leaves the voxel as it is.
    const auto stamp = std::make_shared<const PropStamp>(
        "test", 2, 2, 2, std::vector<std::uint16_t>{M::Metal, M::Stone, 0, M::Glass, M::WoodDark, 0, M::Hedge, 0});
    // Cell (x, y, z) of the 2 x 2 x 2 stamp is entry x + 2 * (z + 2 * y). Glass is entry 3, cell
    // (1, 0, 1), and with the corner at (0, fy + 1, 1) it lands at (1, fy + 1, 2).
    const BuildingInteriorPlan interior{{}, {PropPlacement{stamp, 0, fy + 1, 1}}, {}, {}};
    BuildingStamper::StampProps(c, interior);
    EXPECT_EQ(c.Get(0, fy + 1, 1), M::Metal) << "the wall is overwritten";
    EXPECT_EQ(c.Get(1, fy + 1, 1), M::Stone);
    EXPECT_EQ(c.Get(0, fy + 1, 2), p->FacadeMaterial) << "an empty cell";
    EXPECT_EQ(c.Get(1, fy + 1, 2), M::Glass);
    EXPECT_EQ(c.Get(0, fy + 2, 1), M::WoodDark);
    EXPECT_EQ(c.Get(1, fy + 2, 1), 0);
    EXPECT_EQ(c.Get(0, fy + 2, 2), M::Hedge);
    // Furniture outside the model aborts the stamp.
    const BuildingInteriorPlan outside{{}, {PropPlacement{stamp, -5, fy, 0}}, {}, {}};
    // The canvas reaches three voxels beyond the building, so the prop's columns at x -5 and -4
    // both fall outside.
    EXPECT_THROW(BuildingStamper::StampProps(c, outside), Core::IndexError);
}

TEST(BuildingStamperEntrancesTest, FireEscapeOnTheDrawnFaceOnlyWhenItIsWhole)
{
    PlacementRecipe recipe;
    recipe.Seed = 5;
    recipe.Storeys = 4;
    const auto p = recipe.Make();
    // The lengths used below hold only for one plain rectangular volume, whose faces run the full
    // width of the building.
    ASSERT_EQ(p->Massing.Volumes.size(), 1u);
    ASSERT_EQ(p->Massing.Volumes[0].Outline, MassingVolume::OutlineRect);
    // The order of this list is part of the expected result: the draw modulo 3 indexes the three
    // sides left after the entrance side, taken in the order of AllDirections.
    std::vector<Direction> candidates;
    for (const Direction d : Wfc::AllDirections)
        if (d != p->EntranceSide)
            candidates.push_back(d);
    const Direction face = candidates[Core::Determinism::SeedDerivation::Derive(5, "fireesc", 0) % 3];
    // (along, out) on that face in building-local x and z.
    const auto local = [&](std::int32_t along, std::int32_t out) {
        switch (face) {
        case Direction::North: return GridPoint{along, -out};
        case Direction::South: return GridPoint{along, p->Depth - 1 + out};
        case Direction::West: return GridPoint{-out, along};
        default: return GridPoint{p->Width - 1 + out, along};
        }
    };
    Canvas c(*p, false);
    BuildingStamper::StampFireEscape(c);
    const auto at = [&](std::int32_t along, std::int32_t y, std::int32_t out) {
        const GridPoint q = local(along, out);
        return c.Get(q.X, y, q.Z);
    };
    // The balcony keeps three voxels from both ends of the 48-voxel face, so its deck runs from
    // along 3 to 44 and is two voxels deep.
    const std::int32_t y1 = c.Y0(1), len = 48;
    EXPECT_EQ(at(3, y1, 1), M::Metal) << "the deck";
    EXPECT_EQ(at(len - 4, y1, 2), M::Metal);
    EXPECT_EQ(at(2, y1, 1), 0);
    EXPECT_EQ(at(20, y1 + 2, 2), M::Metal) << "the outer rail";
    EXPECT_EQ(at(20, y1 + 3, 2), 0);
    // Brackets sit one voxel below the deck at 3, 11, 19 and so on, which leaves 12 empty.
    EXPECT_EQ(at(3, y1 - 1, 1), M::Metal) << "brackets every 8";
    EXPECT_EQ(at(11, y1 - 1, 1), M::Metal);
    EXPECT_EQ(at(12, y1 - 1, 1), 0);
    EXPECT_EQ(at(3, y1 + 2, 1), M::Metal) << "an end rail";
    // Storey 1 (odd) climbs from along 44 back to along 6 over 19 voxels, storey 2 the other way.
    EXPECT_EQ(at(6, y1 + 19, 1), M::Metal);
    EXPECT_EQ(at(44, y1 + 19, 1), 0);
    EXPECT_EQ(at(41, c.Y0(2) + 19, 1), M::Metal);
    EXPECT_EQ(at(20, c.Y0(3) + 10, 1), 0) << "no flight from the top balcony";
    EXPECT_EQ(at(20, c.Y0(0), 1), 0) << "no balcony on the ground storey";
    // The same face missing one module on the top storey: no fire escape, no other face tried.
    BuildingStamper::StoreyMasks masks = BuildingStamper::BuildMasks(*p);
    // This picks the module behind the balcony's first column. On the south face local(3, 0) is
    // (3, Depth - 1), which is module (0, 1) of the default 2 x 2 grid.
    const GridPoint wall = local(3, 0);
    masks[3] = masks[3].Subtract(ModuleMask::Rect(wall.X / 24, wall.Z / 24, 1, 1));
    Canvas gapped(*p, false, masks);
    BuildingStamper::StampFireEscape(gapped);
    EXPECT_EQ(CountOnCanvas(gapped, M::Metal), 0);
}

TEST(BuildingStamperEntrancesTest, AwningsAndBladeSignsAlongTheStreet)
{
    PlacementRecipe recipe;
    recipe.Seed = 31;
    recipe.Storeys = 4;
    recipe.ModulesX = 4;
    recipe.ModulesZ = 1;
    recipe.TileW = 2;
    recipe.AccentMaterial = M::BrickRed;
    recipe.SignPool = std::vector<std::uint16_t>{M::SignBlue, M::SignYellow, M::CoreSign};
    const auto p = recipe.Make();
    // The table below takes module 2 for the entrance module, which has awnings but no blade sign.
    ASSERT_EQ(p->EntranceModule().X, 2);
    // Module 0 a shop, 1 void, 2 the entrance's hall, 3 a shop unit.
    const BuildingInteriorPlan interior{
        {TypedPlan(0, 4, 1, {RoomType::Shopfront, RoomType::Void, RoomType::Hall, RoomType::ShopUnit})}, {}, {}, {}};
    Canvas c(*p, false);
    BuildingStamper::StampStreetDressing(c, interior);
    const std::int32_t fy = p->FloorY, z = p->Depth - 1;
    // The expected colours repeat the stamper's own choice: the two low bits of the accent
    // material pick the awning colour, and one draw from the seed serves all blade signs of the
    // building.
    const std::uint16_t colour = BuildingGeometry::AwningPalette()[M::BrickRed & 3];
    const std::uint64_t draw = Core::Determinism::SeedDerivation::Derive(31, "dressing", 0);
    struct Module {
        std::int32_t I;
        bool Awnings;
        bool Blade;
        std::int32_t Bottom;
    };
    for (const Module k : {Module{0, true, true, 13}, Module{1, false, false, 0}, Module{2, true, false, 0},
                           Module{3, true, true, 18}}) {
        const std::int32_t b = 24 * k.I;
        // The two awnings cover b + 3 to b + 10 and b + 13 to b + 20, three voxels deep. b is a
        // multiple of 24 and so even, which makes the first column of each white and the last one
        // coloured.
        for (const std::int32_t along : {b + 3, b + 10, b + 13, b + 20})
            for (std::int32_t out = 1; out <= 3; ++out)
                EXPECT_EQ(c.Get(along, fy + 11, z + out),
                          k.Awnings ? (along % 2 != 0 ? M::PlasterWhite : colour) : std::uint16_t{0})
                    << k.I << " at " << along;
        EXPECT_EQ(c.Get(b + 11, fy + 11, z + 1), 0) << "a gap between the two awnings";
        EXPECT_EQ(c.Get(b + 2, fy + 11, z + 1), 0);
        if (!k.Blade) {
            // No sign may hang anywhere between the awnings and the roof, not just at the usual
            // height.
            for (std::int32_t y = fy + 12; y < p->RoofY; ++y)
                EXPECT_EQ(c.Get(b + 11, y, z + 1), 0) << k.I;
            continue;
        }
        // Three bits of the draw, shifted by the module's index, add 0 to 7 to a rise of 7, so a
        // blade is 8 to 15 voxels high. The material comes from the byte of the draw with the
        // module's index, modulo the three pool entries.
        const std::int32_t top = k.Bottom + 7 + static_cast<std::int32_t>((draw >> (k.I & 15)) & 7);
        const std::uint16_t sign = p->SignPool[(draw >> (8 * (k.I & 7))) % 3];
        for (const std::int32_t along : {b + 11, b + 12}) {
            EXPECT_EQ(c.Get(along, fy + k.Bottom - 1, z + 1), 0);
            EXPECT_EQ(c.Get(along, fy + k.Bottom, z + 1), sign) << k.I;
            EXPECT_EQ(c.Get(along, fy + top, z + 1), sign);
            EXPECT_EQ(c.Get(along, fy + top + 1, z + 1), 0);
        }
    }
    // A building that does not face the street is not dressed.
    recipe.FacesStreet = false;
    const auto back = recipe.Make();
    Canvas quiet(*back, false);
    BuildingStamper::StampStreetDressing(quiet, interior);
    // Awnings carry white stripes, so no white voxel means no awning.
    EXPECT_EQ(CountOnCanvas(quiet, M::PlasterWhite), 0);
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Structures
