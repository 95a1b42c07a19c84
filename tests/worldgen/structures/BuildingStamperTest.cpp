/*
 * Checks the building stamper from single steps up to whole buildings. Some tests run Stamp on a
 * placement and its interior plan and read the finished model; others run one step on a blank
 * Canvas, often with hand-made storey masks that force a setback or an overhang. The helpers lay
 * rooms out by hand, make every storey one hall or ask the room planner, because Stamp needs a
 * plan of the full module grid for each storey. Canvas reads take building-local x and z, while
 * model reads add the placement's origin. Digests pin whole models, which must also come out the
 * same from eight threads.
 */
#include "worldgen/structures/BuildingStamper.hpp"

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "core/Determinism/SeedDerivation.hpp"
#include "core/Errors.hpp"
#include "core/Voxels/MaterialIds.hpp"
#include "fixtures/ConcurrentAsk.hpp"
#include "fixtures/ModelDigest.hpp"
#include "fixtures/PlacementFixture.hpp"
#include "worldgen/structures/BuildingInteriorPlan.hpp"
#include "worldgen/structures/LiftLayout.hpp"
#include "worldgen/structures/MallEscalators.hpp"
#include "worldgen/structures/PropStamp.hpp"
#include "worldgen/structures/RoomPlanner.hpp"

namespace Kestrelmoor::WorldGen::Structures {
namespace {

namespace M = Core::Voxels::MaterialIds;
using Canvas = BuildingStamper::Canvas;
using TestFixtures::PlacementRecipe;
using Wfc::Direction;

// The side of a module in voxels. Module m covers voxels 24 * m to 24 * m + 23, which is where
// most of the coordinates below come from.
constexpr std::int32_t ModuleCell = 24;

// A storey plan from one (type, room) pair per module cell, row by row, with the given doors. Rooms
// are gathered by room number in order of their first cell.
StoreyPlan HandPlan(std::int32_t storey, std::int32_t w, std::int32_t d, const std::vector<RoomType>& types,
                    const std::vector<std::int32_t>& rooms, std::vector<DoorLayout> doors = {})
{
    // Every cell gets a type byte, but a cell with a negative room number joins no room and keeps
    // that number in the plan.
    std::vector<std::uint8_t> typeBytes;
    std::map<std::int32_t, RoomInfo> byRoom;
    for (std::size_t i = 0; i < types.size(); ++i) {
        typeBytes.push_back(static_cast<std::uint8_t>(types[i]));
        if (rooms[i] < 0)
            continue;
        // The first cell of a room creates its entry and fixes the room's type; later cells of
        // another type only add themselves. The test for empty Cells must therefore come before
        // the push_back.
        RoomInfo& room = byRoom[rooms[i]];
        room.Id = rooms[i];
        room.Tag = rooms[i];
        room.Type = room.Cells.empty() ? types[i] : room.Type;
        room.Cells.push_back(static_cast<std::int32_t>(i));
    }
    // The map hands the rooms over sorted by number. A room's place in the list equals its number
    // only if the numbers start at 0 and have no gaps.
    std::vector<RoomInfo> list;
    for (auto& [id, room] : byRoom)
        list.push_back(room);
    return StoreyPlan(storey, w, d, 0, std::move(typeBytes), rooms, std::move(list), std::move(doors), 0, -1, {},
                      StoreyProgramKind::Standard);
}

// A fixture for the facade tests: every storey one open hall over its modules, Void elsewhere, so
// that every module counts as habitable and gets its windows.
BuildingInteriorPlan OpenHalls(const BuildingPlacement& p)
{
    // Cells inside the storey's mask share room 0, so no inner walls arise between them, and cells
    // outside get Void and room -1. One plan per storey is pushed in order, since Stamp looks a
    // storey's plan up by its position.
    BuildingInteriorPlan interior;
    for (std::int32_t s = 0; s < p.Storeys; ++s) {
        const ModuleMask mask = p.Massing.StoreyMask(s);
        std::vector<RoomType> types;
        std::vector<std::int32_t> rooms;
        for (std::int32_t z = 0; z < p.ModulesZ; ++z)
            for (std::int32_t x = 0; x < p.ModulesX; ++x) {
                types.push_back(mask.Get(x, z) ? RoomType::Hall : RoomType::Void);
                rooms.push_back(mask.Get(x, z) ? 0 : -1);
            }
        interior.StoreyPlans.push_back(HandPlan(s, p.ModulesX, p.ModulesZ, types, rooms));
    }
    return interior;
}

// The rooms and doors the room planner gives the building, unfurnished.
BuildingInteriorPlan Rooms(const BuildingPlacement& p)
{
    // The planner is asked afresh on each call. Only the storey plans are filled in, and the other
    // three parts stay empty.
    return {RoomPlanner::Plan(p), {}, {}, {}};
}

// Reads the model in building-local coordinates.
std::uint16_t ModelAt(const BuildingModel& model, const BuildingPlacement& p, std::int32_t x, std::int32_t y,
                      std::int32_t z)
{
    // Only x and z are shifted by the origin; y is a world height already, as FloorY and RoofY
    // are.
    return model.GetWorld(p.OriginX + x, y, p.OriginZ + z);
}

std::int64_t CountInModel(const BuildingModel& model, std::uint16_t material)
{
    std::int64_t n = 0;
    for (const std::uint16_t v : model.Voxels)
        n += v == material ? 1 : 0;
    return n;
}

// Solid means any material other than 0, so this is the total number of voxels written and not
// cleared again.
std::int64_t SolidCount(const BuildingModel& model)
{
    return static_cast<std::int64_t>(model.Voxels.size()) - CountInModel(model, 0);
}

TEST(BuildingStamperTest, OneStoreyBuildingHasNoStairsButARoof)
{
    PlacementRecipe recipe;
    recipe.Storeys = 1;
    const auto one = recipe.Make();
    // The model covers StampBounds, which takes in the margin for parts that stick out, while
    // Clear covers only the building's own bounds.
    const BuildingModel model = BuildingStamper::Stamp(*one, Rooms(*one), false, 0);
    EXPECT_EQ(model.Bounds, one->StampBounds());
    EXPECT_EQ(model.Clear, one->Bounds);
    EXPECT_EQ(CountInModel(model, M::StairStone), 0);
    EXPECT_EQ(CountInModel(model, M::PlasterWhite) > 0, true) << "the Style 0 parapet in the trim";
    // The flat roof over the whole storey, a two-voxel parapet on its rim.
    EXPECT_EQ(ModelAt(model, *one, 24, one->RoofY, 24), one->RoofMaterial);
    // The parapet is two voxels high on the rim at x = 0 and empty at the third, and the voxel
    // above the roof's middle shows that it does not run inwards.
    EXPECT_EQ(ModelAt(model, *one, 0, one->RoofY + 2, 24), M::PlasterWhite);
    EXPECT_EQ(ModelAt(model, *one, 0, one->RoofY + 3, 24), 0);
    EXPECT_EQ(ModelAt(model, *one, 24, one->RoofY + 1, 24), 0);
    // Two storeys get their stair.
    recipe.Storeys = 2;
    const auto two = recipe.Make();
    EXPECT_GT(CountInModel(BuildingStamper::Stamp(*two, Rooms(*two), false, 0), M::StairStone), 0);
}

TEST(BuildingStamperTest, TrimFallsBackToDarkWoodWhenAccentIsTheFacade)
{
    struct Case {
        std::uint16_t Accent;
        std::uint16_t Trim;
    };
    // In the first case the accent equals the concrete facade, so a trim in the accent would not
    // show and dark wood takes its place. In the second case the accent differs and is used as it
    // is.
    for (const Case c : {Case{M::Concrete, M::WoodDark}, Case{M::BrickRed, M::BrickRed}}) {
        PlacementRecipe recipe;
        recipe.Storeys = 1;
        recipe.AccentMaterial = c.Accent;
        const auto p = recipe.Make();
        EXPECT_EQ(Canvas(*p, false).Trim, c.Trim);
        const BuildingModel model = BuildingStamper::Stamp(*p, Rooms(*p), false, 0);
        // The string course on the top layer of the wall, the wall below it, the parapet above.
        const std::int32_t top = p->FloorY + p->StoreyHeight - 1;
        EXPECT_EQ(ModelAt(model, *p, 10, top, 0), c.Trim);
        EXPECT_EQ(ModelAt(model, *p, 10, top - 1, 0), p->FacadeMaterial);
        EXPECT_EQ(ModelAt(model, *p, 10, p->RoofY + 1, 0), c.Trim);
        EXPECT_EQ(ModelAt(model, *p, 10, p->RoofY + 2, 0), c.Trim);
    }
}

// Basement windows need a side that the ground falls away from and a foundation at least 6 deep.
// Depth 5 with a low north side gets none, and neither does depth 20 without a low side.
TEST(BuildingStamperTest, PadAndBasementWindowsByFoundationDepth)
{
    struct Case {
        std::int32_t Depth;
        std::uint8_t LowSides;
        std::int32_t FirstGlass; // below GroundY, 0 for none
        std::int32_t LastGlass;
    };
    // Depth 6 has glass from GroundY - 3 to GroundY - 2, two rows. Depth 20 has it from GroundY -
    // 17 to GroundY - 12, six rows.
    const Case cases[] = {{5, 1, 0, 0}, {6, 1, 3, 2}, {20, 2, 17, 12}, {20, 0, 0, 0}};
    for (const Case& c : cases) {
        PlacementRecipe recipe;
        recipe.Storeys = 1;
        recipe.FoundationDepth = c.Depth;
        recipe.LowSides = c.LowSides;
        recipe.GroundY = 40;
        const auto p = recipe.Make();
        Canvas canvas(*p, false);
        BuildingStamper::StampPad(canvas);
        const std::int32_t g = p->GroundY;
        // The pad reaches two voxels deeper than the foundation depth. The facade plinth on its
        // rim starts only at GroundY - Depth + 1, so the rim is still concrete one voxel lower.
        EXPECT_EQ(canvas.Get(10, g - c.Depth - 2, 10), M::Concrete) << c.Depth;
        EXPECT_EQ(canvas.Get(10, g, 10), M::Concrete) << "the inside of the pad";
        EXPECT_EQ(canvas.Get(10, g - c.Depth + 1, 0), p->FacadeMaterial) << "the plinth on the rim";
        EXPECT_EQ(canvas.Get(10, g - c.Depth, 0), M::Concrete) << "below the plinth";
        EXPECT_EQ(canvas.Get(10, g + 1, 10), 0);
        // The whole pad is counted and not just the low side, so glass on any other side would
        // break the total.
        std::int64_t glass = 0;
        for (std::int32_t y = g - c.Depth - 2; y <= g; ++y)
            for (std::int32_t z = 0; z < p->Depth; ++z)
                for (std::int32_t x = 0; x < p->Width; ++x)
                    glass += canvas.Get(x, y, z) == M::Glass ? 1 : 0;
        if (c.FirstGlass == 0) {
            EXPECT_EQ(glass, 0) << c.Depth;
            continue;
        }
        // One row holds 24 glass voxels: panes four wide that start at 2 and repeat every 8, so 2
        // to 5, 10 to 13 and on to 42 to 45. Two rows give 48 voxels and six rows 144.
        const std::int32_t rows = c.FirstGlass - c.LastGlass + 1;
        EXPECT_EQ(glass, rows * 4 * 6) << "four panes of four voxels on a 48-voxel side, " << rows << " rows";
        // North (1) runs along x at z = 0; East (2) along z at x = Width - 1.
        const bool north = c.LowSides == 1;
        // q runs along the low side, so the same columns can be read on the north and on the east
        // wall.
        const auto get = [&](std::int32_t q, std::int32_t y) {
            return north ? canvas.Get(q, y, 0) : canvas.Get(p->Width - 1, y, q);
        };
        for (const std::int32_t q : {2, 5, 10, 13, 42, 45})
            EXPECT_EQ(get(q, g - c.FirstGlass), M::Glass) << c.Depth << " at " << q;
        EXPECT_EQ(get(2, g - c.LastGlass), M::Glass);
        // The rows directly below and above the window and the columns beside the first pane must
        // not be glass, which fixes all four edges.
        EXPECT_NE(get(2, g - c.FirstGlass - 1), M::Glass);
        EXPECT_NE(get(2, g - c.LastGlass + 1), M::Glass);
        EXPECT_NE(get(6, g - c.FirstGlass), M::Glass);
        EXPECT_NE(get(1, g - c.FirstGlass), M::Glass);
    }
}

TEST(BuildingStamperTest, AtriumVoidHasNoFloorAndRailingsWithPlanters)
{
    PlacementRecipe recipe;
    recipe.Storeys = 1;
    recipe.ModulesX = 3;
    recipe.ModulesZ = 1;
    recipe.Archetype = BuildingArchetype::Shop;
    recipe.Style = 1;
    const auto p = recipe.Make();
    // The hand-made plan has three cells, so storey 0 must be built on all three modules, or the
    // missing floor in the middle would prove nothing.
    ASSERT_EQ(BuildingStamper::BuildMasks(*p)[0], ModuleMask::Rect(0, 0, 3, 1));
    const StoreyPlan plan = HandPlan(0, 3, 1, {RoomType::Hall, RoomType::AtriumVoid, RoomType::Hall}, {0, 1, 2});
    Canvas c(*p, false);
    const std::int32_t y0 = c.Y0(0), h = p->StoreyHeight;
    // The slab comes before the walls, as railings and planters stand on the floor next to the
    // void.
    BuildingStamper::StampFloorSlab(c, plan, y0);
    BuildingStamper::StampInteriorWalls(c, plan, y0, h, c.InnerWall);
    EXPECT_NE(c.Get(10, y0, 10), 0);
    EXPECT_EQ(c.Get(36, y0, 10), 0) << "no floor in the void";
    EXPECT_NE(c.Get(60, y0, 10), 0);
    // The void is east of the line x = 24 (railing at 23, planters at 22) and west of x = 48
    // (railing at 48, planters at 49); the stretch ends are full-height posts.
    struct Line {
        std::int32_t Rail;
        std::int32_t Planter;
        std::int32_t Post;
    };
    // The rail and the planters stand on the room's side of the line, never over the void. That is
    // why they lie at 23 and 22 for the west line but at 48 and 49 for the east one.
    for (const Line l : {Line{23, 22, 24}, Line{48, 49, 48}}) {
        EXPECT_EQ(c.Get(l.Rail, y0 + 1, 7), M::Metal) << l.Rail;
        EXPECT_EQ(c.Get(l.Rail, y0 + 2, 7), M::Metal);
        EXPECT_EQ(c.Get(l.Rail, y0 + 3, 7), 0);
        // The planters follow z modulo 6: 8 gives 2 and 10 gives 4, both planted, while 11 gives
        // 5, a gap.
        EXPECT_EQ(c.Get(l.Planter, y0 + 1, 8), M::PlanterStone) << "z mod 6 = 2";
        EXPECT_EQ(c.Get(l.Planter, y0 + 2, 10), M::Hedge) << "z mod 6 = 4";
        EXPECT_EQ(c.Get(l.Planter, y0 + 1, 11), 0) << "z mod 6 = 5";
        EXPECT_EQ(c.Get(l.Post, y0, 0), c.InnerWall);
        EXPECT_EQ(c.Get(l.Post, y0 + h - 1, 23), c.InnerWall);
    }
    // A full wall between rooms that are not a void: from y0 + 1 up.
    const StoreyPlan rooms = HandPlan(0, 3, 1, {RoomType::Hall, RoomType::Office, RoomType::Hall}, {0, 1, 1});
    Canvas walls(*p, false);
    BuildingStamper::StampInteriorWalls(walls, rooms, y0, h, walls.InnerWall);
    EXPECT_EQ(walls.Get(24, y0 + 1, 7), walls.InnerWall);
    EXPECT_EQ(walls.Get(24, y0 + h - 1, 7), walls.InnerWall);
    EXPECT_EQ(walls.Get(24, y0, 7), 0);
    EXPECT_EQ(walls.Get(48, y0 + 1, 7), 0) << "one room over two cells";
}

TEST(BuildingStamperTest, OneFinishPerRoomAndStoneWithoutARoom)
{
    PlacementRecipe recipe;
    recipe.Storeys = 1;
    recipe.ModulesX = 3;
    recipe.ModulesZ = 1;
    recipe.Archetype = BuildingArchetype::Shop;
    recipe.OriginX = 1000;
    recipe.OriginZ = -300;
    // A seed whose first room's finish differs from the one its second cell's type would take.
    const auto finishOf = [](const BuildingPlacement& p, RoomType t, std::uint64_t salt) {
        return BuildingGeometry::FloorFinishOf(
            t, p.Style,
            Core::Determinism::SeedDerivation::Derive(static_cast<std::uint64_t>(p.Seed), "floorpal", salt));
    };
    std::shared_ptr<const BuildingPlacement> p;
    // With a seed that gives both types the same finish, a floor laid cell by cell would pass too.
    // The search stops at the first seed where they differ.
    for (recipe.Seed = 1; recipe.Seed < 1000; ++recipe.Seed) {
        p = recipe.Make();
        if (finishOf(*p, RoomType::Living, 0) != finishOf(*p, RoomType::Bathroom, 0))
            break;
    }
    // Cells 0 and 1 form room 0, which counts as Living after its first cell, and cell 2 has no
    // room.
    const StoreyPlan plan = HandPlan(0, 3, 1, {RoomType::Living, RoomType::Bathroom, RoomType::Hall}, {0, 0, -1});
    Canvas c(*p, false);
    const std::int32_t y = c.Y0(0);
    BuildingStamper::StampFloorSlab(c, plan, y);
    const BuildingGeometry::FloorFinish room = finishOf(*p, RoomType::Living, 0);
    // The loops leave out the outermost voxels of the room, which count as its border and may look
    // different.
    for (std::int32_t x = 1; x < 47; ++x)
        for (std::int32_t z = 1; z < 23; ++z) {
            if (x == 23 || x == 24)
                continue; // the cells' own edges (border of pattern 0 only where rooms differ)
            // The pattern follows world coordinates and repeats every 256 voxels. The mask also
            // works below zero: at z = 1 the world z is -299, and -299 & 255 is 213.
            ASSERT_EQ(c.Get(x, y, z), room.At((x + 1000) & 255, (z - 300) & 255, false)) << x << "," << z;
        }
    for (std::int32_t x = 48; x < 72; ++x)
        EXPECT_EQ(c.Get(x, y, 10), M::Stone) << x;
    // A room's cells are edged where they meet another room, not where they meet each other.
    EXPECT_TRUE(BuildingStamper::IsRoomBorder(plan, 0, 47, 10, ModuleCell));
    EXPECT_FALSE(BuildingStamper::IsRoomBorder(plan, 0, 23, 10, ModuleCell));
    EXPECT_FALSE(BuildingStamper::IsRoomBorder(plan, 0, 10, 10, ModuleCell));
    EXPECT_TRUE(BuildingStamper::IsRoomBorder(plan, 0, 10, 0, ModuleCell)) << "the outer edge";
    EXPECT_EQ(BuildingStamper::RoomIdAt(plan, 30, 5, ModuleCell), 0);
    EXPECT_EQ(BuildingStamper::RoomIdAt(plan, 50, 5, ModuleCell), -1);
    // Whole-number division turns -1 / 24 into 0, so x = -1 would pass for cell 0 if the range
    // were not checked before dividing. x = 72 and z = 24 are the first voxels beyond the plan on
    // the far sides.
    EXPECT_EQ(BuildingStamper::RoomIdAt(plan, -1, 5, ModuleCell), -1);
    EXPECT_EQ(BuildingStamper::RoomIdAt(plan, 72, 5, ModuleCell), -1);
    EXPECT_EQ(BuildingStamper::RoomIdAt(plan, 5, 24, ModuleCell), -1);
}

// Every module is an open hall here, so windows cannot be missing because of the room behind them.
TEST(BuildingStamperTest, CurtainWallAboveTheGroundStoreyOfStyleTwo)
{
    PlacementRecipe recipe;
    recipe.Style = 2;
    recipe.Storeys = 3;
    const auto p = recipe.Make();
    const BuildingModel model = BuildingStamper::Stamp(*p, OpenHalls(*p), false, 0);
    const std::int32_t g0 = p->FloorY, g1 = p->FloorY + p->StoreyHeight;
    // Storey 0: punched windows 9..14 from y0 + 4 to y0 + 11.
    EXPECT_EQ(ModelAt(model, *p, 9, g0 + 4, 0), M::Glass);
    EXPECT_EQ(ModelAt(model, *p, 14, g0 + 11, 0), M::Glass);
    EXPECT_EQ(ModelAt(model, *p, 15, g0 + 6, 0), p->FacadeMaterial);
    EXPECT_EQ(ModelAt(model, *p, 9, g0 + 3, 0), p->FacadeMaterial);
    // Storey 1: glass above a 4-voxel spandrel, a mullion every 6 voxels, solid corners.
    EXPECT_EQ(ModelAt(model, *p, 5, g1 + 4, 0), M::Glass);
    EXPECT_EQ(ModelAt(model, *p, 5, g1 + 19, 0), M::Glass);
    EXPECT_EQ(ModelAt(model, *p, 5, g1 + 3, 0), p->FacadeMaterial);
    EXPECT_EQ(ModelAt(model, *p, 6, g1 + 10, 0), p->FacadeMaterial);
    // The first built voxel of the north wall is a corner, whatever the outline's chamfer.
    const Canvas canvas(*p, false);
    // The outline may cut the corner off, so the scan starts at x = 0 and stops at the first voxel
    // the canvas counts as inside.
    std::int32_t corner = 0;
    while (!canvas.Inside(1, corner, 0))
        ++corner;
    EXPECT_EQ(ModelAt(model, *p, corner, g1 + 10, 0), p->FacadeMaterial) << corner;
    EXPECT_EQ(ModelAt(model, *p, 0, g1 + 10, 7), M::Glass) << "the west wall, v = z";
    EXPECT_EQ(ModelAt(model, *p, 0, g1 + 10, 12), p->FacadeMaterial);
    EXPECT_TRUE(BuildingStamper::IsCurtainStorey(*p, 1));
    EXPECT_FALSE(BuildingStamper::IsCurtainStorey(*p, 0));
}

// A house is one module wide: even modules take the facade colour and odd ones the accent, so the
// colour changes between x 23 and 24 and between 47 and 48. The trim on the top layer is the
// accent everywhere and does not alternate.
TEST(BuildingStamperTest, TerraceRowHousesAlternateColours)
{
    PlacementRecipe recipe;
    recipe.Archetype = BuildingArchetype::TerraceRow;
    recipe.Storeys = 2;
    recipe.ModulesX = 3;
    recipe.ModulesZ = 1;
    recipe.FacadeMaterial = M::BrickRed;
    recipe.AccentMaterial = M::PlasterWhite;
    const auto p = recipe.Make();
    const BuildingModel model = BuildingStamper::Stamp(*p, OpenHalls(*p), false, 0);
    // This row is below the windows, which start four voxels above the floor, so the outer columns
    // show plain wall.
    const std::int32_t y = p->FloorY + 1, top = p->FloorY + p->StoreyHeight - 1;
    struct Case {
        std::int32_t X;
        std::uint16_t Material;
    };
    for (const Case c : {Case{0, M::BrickRed}, Case{23, M::BrickRed}, Case{24, M::PlasterWhite},
                         Case{47, M::PlasterWhite}, Case{48, M::BrickRed}, Case{71, M::BrickRed}}) {
        EXPECT_EQ(ModelAt(model, *p, c.X, y, 0), c.Material) << c.X;
        EXPECT_EQ(ModelAt(model, *p, c.X, y, 23), c.Material) << c.X;
        EXPECT_EQ(ModelAt(model, *p, c.X, top, 0), M::PlasterWhite) << "trim on the top layer";
    }
}

// At danger 0 about 18% of the shell goes and 8% of the inner floor gets rubble; at 1000 it is
// 51.3% and 28%. Both are shares of many voxels, so they are compared with a tolerance and not
// exactly.
TEST(BuildingStamperTest, ErosionRatesAtDangerZeroAndAThousand)
{
    struct Case {
        std::int32_t Danger;
        double Shell;
        double Rubble;
    };
    for (const Case k : {Case{0, 0.180, 0.080}, Case{1000, 0.513, 0.280}}) {
        PlacementRecipe recipe;
        recipe.Storeys = 3;
        recipe.ModulesX = 4;
        recipe.ModulesZ = 4;
        recipe.Ruined = true;
        const auto p = recipe.Make();
        // The canvas is opened as ruined and filled by hand, so the number of shell voxels is
        // known exactly.
        Canvas c(*p, true);
        // A shell of facade on the rim, a door, stairs and an inner wall that erosion leaves alone.
        std::int64_t shell = 0;
        for (std::int32_t z = 0; z < p->Depth; ++z)
            for (std::int32_t x = 0; x < p->Width; ++x) {
                const bool rim = x == 0 || z == 0 || x == p->Width - 1 || z == p->Depth - 1;
                if (!rim)
                    continue;
                for (std::int32_t y = p->FloorY + 2; y <= p->RoofY + 2; ++y) {
                    c.Set(x, y, z, p->FacadeMaterial);
                    ++shell;
                }
            }
        // These three voxels must survive. The door replaces one shell voxel, which changes the
        // measured share by far less than the tolerance.
        c.Set(0, p->FloorY + 5, 5, M::DoorWood);
        c.Set(10, p->FloorY + 5, 10, p->FacadeMaterial);
        c.Set(10, p->RoofY + 1, 10, M::StairStone);
        BuildingStamper::ApplyErosion(c, k.Danger);
        // Four by four modules give a 96-voxel side: 380 rim columns for the shell and 94 * 94 =
        // 8836 inner cells for the rubble, enough for a tolerance of 0.02.
        std::int64_t gone = 0, rubble = 0, floor = 0;
        for (std::int32_t z = 0; z < p->Depth; ++z)
            for (std::int32_t x = 0; x < p->Width; ++x) {
                const bool rim = x == 0 || z == 0 || x == p->Width - 1 || z == p->Depth - 1;
                if (rim) {
                    for (std::int32_t y = p->FloorY + 2; y <= p->RoofY + 2; ++y)
                        gone += c.Get(x, y, z) == 0 ? 1 : 0;
                } else {
                    ++floor;
                    // Rubble lies on the floor, one voxel above FloorY, and is looked for only
                    // inside the rim.
                    rubble += c.Get(x, p->FloorY + 1, z) == M::Rubble ? 1 : 0;
                }
            }
        EXPECT_NEAR(static_cast<double>(gone) / static_cast<double>(shell), k.Shell, 0.02) << k.Danger;
        EXPECT_NEAR(static_cast<double>(rubble) / static_cast<double>(floor), k.Rubble, 0.02) << k.Danger;
        EXPECT_EQ(c.Get(0, p->FloorY + 5, 5), M::DoorWood);
        EXPECT_EQ(c.Get(10, p->FloorY + 5, 10), p->FacadeMaterial) << "inside, only the roof layers erode";
        EXPECT_EQ(c.Get(10, p->RoofY + 1, 10), M::StairStone);
    }
}

TEST(BuildingStamperTest, DoorsAreTenHighAndAZeroWidthDoorWritesNothing)
{
    PlacementRecipe recipe;
    recipe.Archetype = BuildingArchetype::Warehouse;
    recipe.Storeys = 1;
    recipe.ModulesX = 3;
    recipe.ModulesZ = 2;
    const auto p = recipe.Make();
    // A warehouse storey is 26 high, so a door that grew with the storey would show here: the leaf
    // must still end at y0 + 10.
    ASSERT_EQ(p->StoreyHeight, 26);
    const std::vector<RoomType> types(6, RoomType::Hall);
    const std::vector<std::int32_t> rooms{0, 1, 1, 0, 1, 1};
    Canvas c(*p, false);
    const std::int32_t y0 = c.Y0(0);
    // The door of width 0 is stamped first, while the canvas is empty, so a single solid voxel
    // would give it away. The canvas can then be used again for the real doors.
    BuildingStamper::StampDoors(c, HandPlan(0, 3, 2, types, rooms, {{0, 1, 24, 9, true, 0}}), y0);
    EXPECT_EQ(SolidCount(c.Model), 0);
    // The first door runs along z from 9 to 13 at x = 24, the second along x from 33 to 35 at z =
    // 24. Their widths of 5 and 3 at ten high make 80 voxels.
    BuildingStamper::StampDoors(c, HandPlan(0, 3, 2, types, rooms, {{0, 1, 24, 9, true, 5}, {1, 0, 33, 24, false, 3}}),
                                y0);
    EXPECT_EQ(CountInModel(c.Model, M::DoorWood), 10 * (5 + 3));
    EXPECT_EQ(c.Get(24, y0 + 1, 9), M::DoorWood);
    EXPECT_EQ(c.Get(24, y0 + 10, 13), M::DoorWood);
    EXPECT_EQ(c.Get(24, y0 + 11, 9), 0);
    EXPECT_EQ(c.Get(24, y0, 9), 0);
    EXPECT_EQ(c.Get(24, y0 + 1, 14), 0);
    EXPECT_EQ(c.Get(35, y0 + 5, 24), M::DoorWood);
    EXPECT_EQ(c.Get(36, y0 + 5, 24), 0);
}

// A flight has StoreyHeight / 2 - 1 steps: 20 gives 9 and 26 gives 12. The landing at half height
// is one voxel above the last step of the first flight, and the second flight runs back over the
// other half of the core.
TEST(BuildingStamperTest, StairFlightsAtStoreyHeightsTwentyAndTwentySix)
{
    struct Case {
        BuildingArchetype Archetype;
        std::int32_t Steps;      // per flight
        std::int32_t FirstEndU;  // the first flight's last column
        std::int32_t SecondEndU; // the second flight's last column
        std::uint16_t Step;
    };
    const Case cases[] = {{BuildingArchetype::ApartmentTower, 9, 14, 6, M::StairStone},
                          {BuildingArchetype::Warehouse, 12, 17, 3, M::StairStone},
                          {BuildingArchetype::SmallHouse, 9, 14, 6, M::StairWood}};
    for (const Case& k : cases) {
        PlacementRecipe recipe;
        recipe.Archetype = k.Archetype;
        recipe.Storeys = 2;
        const auto p = recipe.Make();
        // b is the lower floor, t the upper one and m the landing. For height 20 m is b + 10 and
        // for 26 it is b + 13.
        const std::int32_t h = p->StoreyHeight, b = p->FloorY, t = b + h, m = b + h / 2;
        Canvas c(*p, false);
        // Module (1, 1) with the mouth on the west: core-local (u, v) is module-local (u, v).
        const std::int32_t ox = 24, oz = 24;
        // The upper floor is laid by hand before the stair, because the stair has to cut its
        // opening into it. On an empty canvas the opening could not be told from a floor that was
        // never there.
        for (std::int32_t z = 0; z < 24; ++z)
            for (std::int32_t x = 0; x < 24; ++x)
                c.Set(ox + x, t, oz + z, M::Stone);
        BuildingStamper::StampStairSpan(c, 1, 1, Direction::West, 0, true);
        const auto at = [&](std::int32_t u, std::int32_t v, std::int32_t y) { return c.Get(ox + u, y, oz + v); };
        // Both flights gain one voxel per column: step j is at u = 5 + j, height b + j, on the way
        // out and at u = 15 - j, height m + j, on the way back.
        for (std::int32_t j = 1; j <= k.Steps; ++j) {
            const std::int32_t u = 5 + j;
            ASSERT_EQ(at(u, 5, b + j), k.Step) << "first flight step " << j;
            // Each step also fills the voxel below it so that the flight is closed underneath. The
            // first step has the lower floor there and adds nothing.
            EXPECT_EQ(at(u, 5, b + j - 1), j > 1 ? k.Step : 0) << "filled one voxel down " << j;
            // Rails run two voxels above the steps. With 12 steps, step 10 at u = 15 still has its
            // rail at b + 12, but step 11 would have it at b + 13, where the landing is.
            if (u <= 14 || b + j + 2 < m) { // the landing covers the rails below it
                EXPECT_EQ(at(u, 1, b + j + 2), M::Metal) << "handrail " << j;
                EXPECT_EQ(at(u, 10, b + j + 2), M::Metal);
            }
            const std::int32_t w = 15 - j;
            ASSERT_EQ(at(w, 18, m + j), k.Step) << "second flight step " << j;
            EXPECT_EQ(at(w, 22, m + j + 2), M::Metal);
        }
        EXPECT_EQ(5 + k.Steps, k.FirstEndU);
        EXPECT_EQ(15 - k.Steps, k.SecondEndU);
        // For 9 steps the first flight ends at u = 14 and the second at u = 6, so u = 15 and u = 5
        // at the heights of the last steps must be empty.
        EXPECT_EQ(at(k.FirstEndU + 1, 5, b + k.Steps), 0) << "nothing beyond the flight";
        EXPECT_EQ(at(k.SecondEndU - 1, 18, m + k.Steps), 0);
        EXPECT_EQ(at(18, 5, m), k.Step) << "the landing";
        EXPECT_EQ(at(21, 2, b + 1), M::Metal) << "a landing post";
        EXPECT_EQ(at(10, 11, b + 5), M::PlasterWhite);
        EXPECT_EQ(at(10, 12, t - 1), M::PlasterWhite);
        // The upper floor is opened over the second flight and the landing; the guard stands on it.
        EXPECT_EQ(at(10, 15, t), 0);
        EXPECT_EQ(at(18, 3, t), 0);
        EXPECT_EQ(at(3, 3, t), M::Stone);
        EXPECT_EQ(at(10, 5, t), M::Stone);
        EXPECT_EQ(at(14, 5, t + 1), M::Metal);
        EXPECT_EQ(at(8, 12, t + 2), M::Metal);
    }
}

TEST(BuildingStamperTest, LiftShaftCageDoorwaysAndSigns)
{
    struct Case {
        BuildingArchetype Archetype;
        std::uint8_t Style;
        std::uint16_t Cage;
    };
    // The cage depends on style and archetype: the tower has glass in style 2 and LiftCage in
    // style 0, and the mall has glass in style 1.
    const Case cases[] = {{BuildingArchetype::ApartmentTower, 2, M::Glass},
                          {BuildingArchetype::ApartmentTower, 0, M::LiftCage},
                          {BuildingArchetype::Mall, 1, M::Glass}};
    for (const Case& k : cases) {
        PlacementRecipe recipe;
        recipe.Archetype = k.Archetype;
        recipe.Style = k.Style;
        recipe.Storeys = 6;
        recipe.ModulesX = 3;
        recipe.ModulesZ = 3;
        const auto p = recipe.Make();
        const auto lift = LiftLayout::FromPlacement(*p);
        // LiftLayout may return nothing, so the test stops here and does not read an empty
        // optional.
        ASSERT_TRUE(lift.has_value()) << ToString(k.Archetype);
        Canvas c(*p, false);
        BuildingStamper::StampLift(c);
        // The lift's layout is in world coordinates, so the voxels are read through GetWorld and
        // not through the canvas's local Get.
        const auto get = [&](std::int64_t x, std::int64_t y, std::int64_t z) { return c.Model.GetWorld(x, y, z); };
        for (std::int32_t f = 0; f < lift->Floors; ++f) {
            const std::int64_t y0 = p->FloorY + std::int64_t{f} * p->StoreyHeight;
            std::int32_t doorway = 0;
            // Seven columns are looked at: the five of the doorway, 0 to 4, and the jambs at -1
            // and 5. DoorAlongX says whether they lie along x or along z.
            for (std::int32_t i = -1; i <= 5; ++i) {
                const std::int64_t x = lift->DoorX + (lift->DoorAlongX ? i : 0);
                const std::int64_t z = lift->DoorZ + (lift->DoorAlongX ? 0 : i);
                // A column counts as open only if all ten voxels from y0 + 1 to y0 + 10 are empty,
                // so a sill or a low lintel would bring the count below 5.
                bool open = true;
                for (std::int64_t y = y0 + 1; y <= y0 + 10; ++y)
                    open = open && get(x, y, z) == 0;
                doorway += open ? 1 : 0;
                EXPECT_EQ(get(x, y0 + 11, z), M::CoreSign) << f << " " << i;
                EXPECT_EQ(get(x, y0 + 12, z), M::CoreSign);
                EXPECT_EQ(get(x, y0 + 13, z), k.Cage);
            }
            EXPECT_EQ(doorway, 5) << "a doorway five wide on every served floor";
            const std::int64_t x = lift->DoorX + (lift->DoorAlongX ? -1 : 0);
            const std::int64_t z = lift->DoorZ + (lift->DoorAlongX ? 0 : -1);
            EXPECT_EQ(get(x, y0 + 5, z), k.Cage) << "the jamb";
            EXPECT_EQ(get(lift->MinX - 1, y0 + 5, lift->MinZ - 1), k.Cage) << "a corner of the shaft";
            // The ground floor is left out here, and the bottom of the shaft is checked after the
            // loop.
            if (f > 0) {
                EXPECT_EQ(get(lift->MinX, y0, lift->MinZ), 0) << "the shaft is open through the floors";
            }
        }
        EXPECT_EQ(get(lift->MinX, lift->BaseY, lift->MinZ), M::LiftFloor);
        EXPECT_EQ(get(lift->MaxX, lift->BaseY, lift->MaxZ), M::LiftFloor);
        EXPECT_EQ(get(lift->MaxX + 1, lift->BaseY, lift->MaxZ), k.Cage);
        // The shaft is 6 x 6 inside, from MinX to MaxX and MinZ to MaxZ with both ends included,
        // and has one floor plate at BaseY: 36 voxels.
        EXPECT_EQ(CountInModel(c.Model, M::LiftFloor), 36);
        EXPECT_EQ(get(lift->MinX, p->FloorY + lift->Floors * p->StoreyHeight, lift->MinZ - 1), 0)
            << "the cage ends below the floor above the last served storey";
    }
}

TEST(BuildingStamperTest, RoofGardenOverTheMainCoreGetsAHeadhouse)
{
    // A tower whose one volume carries a roof garden over the whole top storey.
    std::shared_ptr<const BuildingPlacement> p;
    // Massing is drawn from the seed, so the test searches for one that gives a single volume with
    // a garden on a full top storey. The search ends at the first match, and the assertion after
    // it reports a failed search.
    for (std::int64_t seed = 1; seed < 400 && !p; ++seed) {
        PlacementRecipe recipe;
        recipe.Seed = seed;
        recipe.Style = 4;
        recipe.Storeys = 5;
        recipe.ModulesX = 3;
        recipe.ModulesZ = 3;
        const auto candidate = recipe.Make();
        const MassingPlan& plan = candidate->Massing;
        if (plan.Volumes.size() == 1 && plan.Roofs.size() == 1 && plan.Roofs[0].Program == RoofProgram::Garden &&
            plan.StoreyMask(4) == ModuleMask::Rect(0, 0, 3, 3))
            p = candidate;
    }
    ASSERT_TRUE(p) << "no tower with a roof garden";
    Canvas c(*p, false);
    BuildingStamper::StampRoofAccess(c);
    const GridPoint core = BuildingGeometry::CorePosition(3, 3);
    const Direction face = BuildingGeometry::CoreMouthFace(*p, core.X, core.Z, 0, 5);
    // r is the layer of the roof itself, the floor height of the storey that would follow the
    // fifth. x0 and z0 are the first voxel of the core's module.
    const std::int32_t r = c.Y0(5), x0 = ModuleCell * core.X, z0 = ModuleCell * core.Z;
    // Module-local column q along a face.
    const auto column = [&](Direction side, std::int32_t q) {
        switch (side) {
        case Direction::North: return GridPoint{x0 + q, z0};
        case Direction::South: return GridPoint{x0 + q, z0 + 23};
        case Direction::West: return GridPoint{x0, z0 + q};
        default: return GridPoint{x0 + 23, z0 + q};
        }
    };
    for (const Direction side : Wfc::AllDirections)
        for (std::int32_t q = 0; q < ModuleCell; ++q) {
            const GridPoint g = column(side, q);
            // The door is 8 wide, q 7 to 14, on the side the core opens to. It is ten high, and
            // the two voxels between it and the top of the wall stay empty.
            const bool door = side == face && q >= 7 && q <= 14;
            for (std::int32_t y = r + 1; y <= r + 12; ++y) {
                const std::uint16_t want = door ? (y <= r + 10 ? M::DoorWood : std::uint16_t{0}) : p->FacadeMaterial;
                ASSERT_EQ(c.Get(g.X, y, g.Z), want) << ToString(side) << " " << q << " " << y - r;
            }
            EXPECT_EQ(c.Get(g.X, r + 13, g.Z), p->RoofMaterial);
            EXPECT_EQ(c.Get(g.X, r + 14, g.Z), 0);
        }
    // The step lies one voxel outside the door in the roof's own layer, so that people walk out
    // onto stone and not onto planting.
    const GridPoint out = BuildingGeometry::FaceDelta(face);
    const GridPoint threshold = column(face, 10);
    EXPECT_EQ(c.Get(threshold.X + out.X, r, threshold.Z + out.Z), M::Stone) << "a step out onto the roof";
    EXPECT_EQ(c.Get(x0 + 12, r + 13, z0 + 12), p->RoofMaterial);
    EXPECT_GT(CountInModel(c.Model, M::StairStone), 0) << "the stair up to the roof";
}

TEST(BuildingStamperTest, TerraceDoorsFromTheTowerOnEverySide)
{
    PlacementRecipe recipe;
    recipe.Storeys = 2;
    recipe.ModulesX = 4;
    recipe.ModulesZ = 4;
    const auto p = recipe.Make();
    const ModuleMask tower = ModuleMask::Rect(1, 1, 2, 2);
    // The masks are set by hand: a full ground storey, a 2 x 2 tower in its middle and an empty
    // mask for the level above the top storey. The terrace is the ring left around the tower.
    Canvas c(*p, false, {ModuleMask::Rect(0, 0, 4, 4), tower, ModuleMask{}});
    const ModuleMask terrace = c.Masks[0].Subtract(tower);
    BuildingStamper::StampTerraceDoor(c, 0, terrace);
    const GridPoint core = BuildingGeometry::CorePosition(4, 4);
    ASSERT_TRUE(tower.Get(core.X, core.Z)) << "the core stands in the tower";
    // The terrace is the roof of storey 0, so its doors stand on the floor height of storey 1.
    const std::int32_t y = c.Y0(1);
    // A door is 5 wide and 10 high, so four of them make 200 voxels. The stone is three rows of 5
    // per door, 60 in all.
    EXPECT_EQ(CountInModel(c.Model, M::DoorWood), 4 * 5 * 10) << "one door on each side";
    EXPECT_EQ(CountInModel(c.Model, M::Stone), 4 * 5 * 3) << "a threshold and two steps out";
    // The door voxels are found by scanning one row above the floor, so the test does not need to
    // know which tower module was chosen on a side. It only demands that it is not the core, where
    // the stair and lift stand.
    for (std::int32_t z = 0; z < p->Depth; ++z)
        for (std::int32_t x = 0; x < p->Width; ++x) {
            if (c.Get(x, y + 1, z) != M::DoorWood)
                continue;
            EXPECT_FALSE(x / ModuleCell == core.X && z / ModuleCell == core.Z)
                << "a door in the core at " << x << "," << z;
            EXPECT_EQ(c.Get(x, y + 10, z), M::DoorWood);
            EXPECT_EQ(c.Get(x, y + 11, z), 0);
            EXPECT_EQ(c.Get(x, y, z), M::Stone);
        }
}

TEST(BuildingStamperTest, MallEscalatorsAreStampedIntoTheModel)
{
    PlacementRecipe mall;
    mall.Archetype = BuildingArchetype::Mall;
    mall.TileW = 4;
    mall.TileD = 3;
    mall.ModulesX = 10;
    mall.ModulesZ = 8;
    mall.Storeys = 3;
    std::shared_ptr<const BuildingPlacement> p;
    // Not every seed leaves room for escalators. The test for a null p comes first because there
    // is no placement to plan from before the first pass. p keeps the matching seed, while
    // mall.Seed is one further when the loop ends.
    for (mall.Seed = 1; !p || MallEscalators::Plan(*p).empty(); ++mall.Seed)
        p = mall.Make();
    Canvas c(*p, false);
    BuildingStamper::StampMallEscalators(c);
    // The runs are stamped a second time into a map. A later write to the same place replaces the
    // earlier one, just as it does on the canvas, so overlapping runs compare correctly.
    std::map<std::tuple<std::int32_t, std::int32_t, std::int32_t>, std::uint16_t> expected;
    const MallEscalators::Sink sink = [&](std::int32_t x, std::int32_t y, std::int32_t z, std::uint16_t m) {
        expected[{x, y, z}] = m;
    };
    for (const MallEscalators::Run& run : MallEscalators::Plan(*p))
        MallEscalators::Stamp(sink, run);
    ASSERT_FALSE(expected.empty());
    // Air written on purpose is in the map too, with material 0, and must not enter the count of
    // solid voxels. Equal totals then mean that no voxel was written outside the map.
    std::int64_t solid = 0;
    for (const auto& [at, m] : expected) {
        const auto [x, y, z] = at;
        ASSERT_EQ(c.Get(x, y, z), m) << x << "," << y << "," << z;
        solid += m != 0 ? 1 : 0;
    }
    EXPECT_EQ(SolidCount(c.Model), solid) << "nothing else written";
}

// The ridge runs along the longer side, z, so the height depends on x alone. The roof gains one
// layer for every two voxels from the nearer eaves and stops at nine: distance 15 gives 1 + 15 / 2
// = 8 layers, 16 gives 9, and 23 would give 12 but stays at 9.
TEST(BuildingStamperTest, PitchedHouseRoofRisesToNineLayers)
{
    PlacementRecipe recipe;
    recipe.Archetype = BuildingArchetype::SmallHouse;
    recipe.Storeys = 2;
    recipe.ModulesX = 2;
    recipe.ModulesZ = 3;
    const auto p = recipe.Make();
    ASSERT_EQ(p->Width, 48);
    ASSERT_EQ(p->Depth, 72);
    Canvas c(*p, false);
    BuildingStamper::StampPitchedRoof(c);
    // Counts the roof voxels stacked without a gap from RoofY upwards. A hole would end the count
    // early and show as a wrong height.
    const auto layers = [&](std::int32_t x, std::int32_t z) {
        std::int32_t n = 0;
        while (c.Get(x, p->RoofY + n, z) == p->RoofMaterial)
            ++n;
        return n;
    };
    struct Case {
        std::int32_t X;
        std::int32_t Layers;
    };
    for (const Case k : {Case{0, 1}, Case{1, 1}, Case{2, 2}, Case{15, 8}, Case{16, 9}, Case{23, 9}, Case{24, 9},
                         Case{31, 9}, Case{32, 8}, Case{46, 1}, Case{47, 1}})
        for (const std::int32_t z : {0, 35, 71})
            EXPECT_EQ(layers(k.X, z), k.Layers) << k.X << "," << z;
    EXPECT_EQ(CountInModel(c.Model, M::BrickRed), 0) << "chimneys only on terrace rows";
}

// The row is 72 wide and only 24 deep, so here the roof slopes along z. At z = 12 the nearer eaves
// are 11 voxels away and 11 / 2 = 5, which puts the ridge at RoofY + 5.
TEST(BuildingStamperTest, TerraceRowChimneysOnThePartyWalls)
{
    PlacementRecipe recipe;
    recipe.Archetype = BuildingArchetype::TerraceRow;
    recipe.Storeys = 2;
    recipe.ModulesX = 3;
    recipe.ModulesZ = 1;
    const auto p = recipe.Make();
    Canvas c(*p, false);
    BuildingStamper::StampPitchedRoof(c);
    EXPECT_EQ(c.Get(23, p->RoofY + 5, 12), p->RoofMaterial) << "the ridge, five above the eaves";
    // The walls between the three houses are at x = 24 and x = 48, and a chimney covers the voxel
    // on either side of the boundary. It starts on top of the ridge and is four high.
    for (const std::int32_t x : {23, 24, 47, 48}) {
        EXPECT_EQ(c.Get(x, p->RoofY + 5, 12), p->RoofMaterial) << x;
        for (std::int32_t y = p->RoofY + 6; y <= p->RoofY + 9; ++y)
            EXPECT_EQ(c.Get(x, y, 12), M::BrickRed) << x << " " << y;
        EXPECT_EQ(c.Get(x, p->RoofY + 10, 12), 0);
    }
    // Four columns of four voxels: the chimneys are one voxel deep in z, and the outer ends of the
    // row have none.
    EXPECT_EQ(CountInModel(c.Model, M::BrickRed), 16);
}

TEST(BuildingStamperTest, ParapetsByStyleAndOnSetbackRoofs)
{
    struct Case {
        std::uint8_t Style;
        std::uint16_t Top;
        std::int32_t TopHeight;
    };
    // Style 3 has a parapet one voxel high, the others have two. Only the top roof follows the
    // style; the setback roof takes the facade material in every case.
    const Case cases[] = {{0, M::PlasterWhite, 2}, {1, M::Concrete, 2}, {2, M::Concrete, 2}, {3, M::RoofRed, 1}};
    for (const Case& k : cases) {
        PlacementRecipe recipe;
        recipe.Style = k.Style;
        recipe.Storeys = 2;
        recipe.ModulesX = 3;
        recipe.ModulesZ = 3;
        const auto p = recipe.Make();
        // The setback is read at module (0, 0), so the outline of the ground storey must be the
        // full square.
        ASSERT_EQ(BuildingStamper::BuildMasks(*p)[0], ModuleMask::Rect(0, 0, 3, 3));
        // The upper storey set back to the middle module.
        Canvas c(*p, false, {ModuleMask::Rect(0, 0, 3, 3), ModuleMask::Rect(1, 1, 1, 1), ModuleMask{}});
        // The trim is passed in and used by the Style 0 parapet, which is why that row expects
        // plaster white.
        BuildingStamper::StampRoof(c, c.Trim);
        const std::int32_t low = c.Y0(1), top = c.Y0(2);
        EXPECT_EQ(c.Get(10, low, 10), p->RoofMaterial);
        EXPECT_EQ(c.Get(0, low + 1, 10), p->FacadeMaterial) << "the setback roof's parapet";
        EXPECT_EQ(c.Get(0, low + 2, 10), p->FacadeMaterial);
        EXPECT_EQ(c.Get(0, low + 3, 10), 0);
        // x = 23 is the last voxel of the lower roof before the upper storey begins at 24. A
        // parapet there would block the way out of the tower.
        EXPECT_EQ(c.Get(23, low + 1, 30), 0) << "no parapet where the roof meets the storey above";
        EXPECT_NE(c.Get(30, low, 30), p->RoofMaterial) << "covered by the storey above";
        EXPECT_EQ(c.Get(30, top, 30), p->RoofMaterial);
        // All three layers above the top roof are read, so a parapet that is too high fails as
        // surely as one that is too low.
        for (std::int32_t i = 1; i <= 3; ++i)
            EXPECT_EQ(c.Get(24, top + i, 30), i <= k.TopHeight ? k.Top : 0) << int{k.Style} << " " << i;
        EXPECT_EQ(c.Get(30, top + 1, 30), 0);
    }
}

TEST(BuildingStamperTest, RoofClutterHelipadAndGardenLimits)
{
    struct Case {
        const char* Name;
        std::uint8_t Style;
        std::uint8_t Storeys;
        std::int32_t Span;        // x1 - x0 = z1 - z0
        std::uint64_t GardenRoll; // (draw >> 32) mod 1000
        bool Anything;
        bool Pad;
        bool Garden;
    };
    // Each row moves one condition across its limit. Clutter needs a span of at least 7; the pad
    // needs style 2, 24 storeys and enough width; a pad takes the place of the garden, which
    // otherwise depends on the roll.
    const Case cases[] = {
        {"6 wide: nothing", 1, 24, 6, 0, false, false, false},
        {"7 wide: clutter", 1, 24, 7, 0, true, false, true},
        {"helipad, no garden", 2, 24, 20, 0, true, true, false},
        {"23 storeys: no pad", 2, 23, 20, 0, true, false, true},
        {"10 wide: no pad", 2, 24, 10, 0, true, false, true},
        {"roll 199: garden", 1, 24, 20, 199, true, false, true},
        {"roll 200: no garden", 1, 24, 20, 200, true, false, false},
    };
    for (const Case& k : cases) {
        PlacementRecipe recipe;
        recipe.Style = k.Style;
        recipe.Storeys = k.Storeys;
        const auto p = recipe.Make();
        Canvas c(*p, false);
        const std::int32_t x0 = 4, z0 = 4, x1 = x0 + k.Span, z1 = z0 + k.Span, y = p->RoofY + 1;
        // Low bits: no tank draw (999), no units beyond the style's ((draw >> 24) mod 1000 = 900).
        const std::uint64_t draw = (k.GardenRoll << 32) | (std::uint64_t{900} << 24) | 999;
        BuildingStamper::StampRoofClutter(c, x0, x1, z0, z1, y, draw);
        EXPECT_EQ(SolidCount(c.Model) > 0, k.Anything) << k.Name;
        EXPECT_EQ(CountInModel(c.Model, M::RoadPaint) > 0, k.Pad) << k.Name;
        EXPECT_EQ(CountInModel(c.Model, M::Grass) > 0, k.Garden) << k.Name;
        if (k.Pad) {
            // The pad is 12 x 12 and centred: for a span of 20 the middle is (4 + 24) / 2 = 14, so
            // it starts at 9 and ends at 20.
            const std::int32_t xs = (x0 + x1) / 2 - 5, zs = (z0 + z1) / 2 - 5;
            for (std::int32_t v = 0; v < 12; ++v)
                for (std::int32_t u = 0; u < 12; ++u)
                    EXPECT_EQ(c.Get(xs + u, y, zs + v), BuildingStamper::HelipadCell(u, v));
            // The legs of the H are 2 x 6 each, 24 voxels together, and the bar between them adds
            // 2 x 2, which makes 28.
            EXPECT_EQ(CountInModel(c.Model, M::RoadPaint), 2 * 2 * 6 + 4) << "two legs of 2 x 6 and the bar";
        }
    }
    struct Cell {
        std::int32_t U, V;
        std::uint16_t Material;
    };
    for (const Cell k : {Cell{3, 3, M::RoadPaint}, Cell{8, 8, M::RoadPaint}, Cell{5, 5, M::RoadPaint},
                         Cell{6, 6, M::RoadPaint}, Cell{5, 4, M::Concrete}, Cell{3, 9, M::Concrete},
                         Cell{2, 5, M::Concrete}, Cell{0, 0, M::Concrete}, Cell{11, 11, M::Concrete}})
        EXPECT_EQ(BuildingStamper::HelipadCell(k.U, k.V), k.Material) << k.U << "," << k.V;
}

TEST(BuildingStamperTest, DrumDiscsOctagonAndCircle)
{
    // Counts the cells of an m x m square that belong to the shape. In the calls below shape 2 is
    // the octagon and shape 3 the circle.
    const auto count = [](std::int32_t shape, std::int32_t m) {
        std::int32_t n = 0;
        for (std::int32_t v = 0; v < m; ++v)
            for (std::int32_t u = 0; u < m; ++u)
                n += BuildingStamper::InsideDisc(shape, u, v, m) ? 1 : 0;
        return n;
    };
    // A cell is cut when its distances from the two edges of a corner add up to less than 3: (0,
    // 0), (1, 0), (2, 0), (0, 1), (1, 1) and (0, 2). That leaves 169 - 24 = 145 cells.
    EXPECT_EQ(count(2, 13), 169 - 4 * 6) << "f = 3: six cells cut in each corner";
    for (const auto& [u, v] :
         {std::pair{0, 0}, std::pair{2, 0}, std::pair{1, 1}, std::pair{0, 2}, std::pair{12, 10}, std::pair{10, 12}})
        EXPECT_FALSE(BuildingStamper::InsideDisc(2, u, v, 13)) << u << "," << v;
    // These lie just inside the cut: 3 + 0 and 2 + 1 reach 3, and (12, 9) is 0 and 3 away from the
    // edges of its corner.
    for (const auto& [u, v] : {std::pair{3, 0}, std::pair{2, 1}, std::pair{0, 3}, std::pair{6, 6}, std::pair{12, 9}})
        EXPECT_TRUE(BuildingStamper::InsideDisc(2, u, v, 13)) << u << "," << v;
    EXPECT_TRUE(BuildingStamper::InsideDisc(3, 0, 6, 13));
    EXPECT_FALSE(BuildingStamper::InsideDisc(3, 0, 0, 13));
    // Valid cells run from 0 to 12, so 13 and -1 are outside for either shape.
    EXPECT_FALSE(BuildingStamper::InsideDisc(3, 13, 6, 13));
    EXPECT_FALSE(BuildingStamper::InsideDisc(2, -1, 6, 13));
}

TEST(BuildingStamperTest, MansardSkirtOnlyWithTheWholeRim)
{
    PlacementRecipe recipe;
    recipe.Style = 3;
    recipe.Storeys = 2;
    const auto p = recipe.Make();
    const ModuleMask full = ModuleMask::Rect(0, 0, 2, 2);
    struct Case {
        ModuleMask Top;
        bool Skirt;
    };
    // The second case takes one corner module from the top storey. The skirt is then left out as a
    // whole and not drawn around the remaining modules.
    for (const Case k : {Case{full, true}, Case{full.Subtract(ModuleMask::Rect(1, 1, 1, 1)), false}}) {
        Canvas c(*p, false, {full, k.Top, ModuleMask{}});
        BuildingStamper::StampStyleDressing(c);
        const std::int32_t a = c.Y0(1);
        if (!k.Skirt) {
            EXPECT_EQ(SolidCount(c.Model), 0);
            continue;
        }
        // The skirt steps in as it rises: the ring two voxels out is three high and the ring one
        // voxel out is seven. Both begin one voxel above the floor of the top storey.
        EXPECT_EQ(c.Get(-1, a + 1, 10), p->RoofMaterial);
        EXPECT_EQ(c.Get(-1, a + 7, 10), p->RoofMaterial);
        EXPECT_EQ(c.Get(-1, a + 8, 10), 0);
        EXPECT_EQ(c.Get(-1, a, 10), 0);
        EXPECT_EQ(c.Get(-2, a + 3, 10), p->RoofMaterial);
        EXPECT_EQ(c.Get(-2, a + 4, 10), 0);
        EXPECT_EQ(c.Get(p->Width + 1, a + 2, p->Depth + 1), p->RoofMaterial) << "the outer ring's corner";
        EXPECT_EQ(c.Get(10, a + 2, -2), p->RoofMaterial);
        EXPECT_EQ(c.Get(10, a + 2, 0), 0);
        // A ring k voxels out has 4 * (Width + 2k - 1) columns. At width 48 the outer ring has 204
        // columns of 3 and the inner one 196 columns of 7, together 1984 voxels.
        EXPECT_EQ(SolidCount(c.Model), 3 * 4 * (p->Width + 3) + 7 * 4 * (p->Width + 1));
    }
}

TEST(BuildingStamperTest, OverhangSoffitAndCornerColumn)
{
    PlacementRecipe recipe;
    recipe.Storeys = 3;
    const auto p = recipe.Make();
    const ModuleMask full = ModuleMask::Rect(0, 0, 2, 2);
    // Storey 0 only holds module (0, 0); storey 1 overhangs it on three modules.
    Canvas c(*p, false, {ModuleMask::Rect(0, 0, 1, 1), full, full, ModuleMask{}});
    const std::int32_t y0 = c.Y0(1);
    // This single voxel stands in the path of one column of the pillar at the far corner and shows
    // how the pillar ends on something solid.
    c.Set(46, y0 - 6, 46, M::Stone);
    BuildingStamper::StampOverhangUndersides(c);
    // The soffit is the layer right under storey 1 and appears only where storey 0 has no module.
    EXPECT_EQ(c.Get(30, y0 - 1, 30), p->FacadeMaterial) << "the soffit";
    EXPECT_EQ(c.Get(10, y0 - 1, 10), 0) << "no soffit over the storey below";
    for (std::int32_t y = y0 - 2; y >= y0 - 5; --y)
        EXPECT_EQ(c.Get(46, y, 46), M::Concrete) << y;
    EXPECT_EQ(c.Get(46, y0 - 6, 46), M::Stone) << "the column stops on the first solid voxel";
    EXPECT_EQ(c.Get(46, y0 - 7, 46), 0);
    // The four voxels of the 2 x 2 pillar go down one by one: (46, 46) stops at the stone while
    // (47, 47) beside it continues to the voxel above the ground floor.
    EXPECT_EQ(c.Get(47, p->FloorY + 1, 47), M::Concrete) << "an unblocked column reaches the ground storey";
    EXPECT_EQ(c.Get(47, p->FloorY, 47), 0);
    EXPECT_EQ(c.Get(45, y0 - 2, 46), 0) << "2 x 2";
    EXPECT_EQ(c.Get(46, y0 - 2, 0), M::Concrete) << "module (1, 0)'s north-east corner";
    // A corner pillar needs an overhanging corner of the storey. At x = 24 the wall of storey 1
    // simply continues past the module below.
    EXPECT_EQ(c.Get(24, y0 - 2, 0), 0) << "beside module (0, 0): no column";
    EXPECT_EQ(c.Get(30, c.Y0(2) - 1, 30), 0) << "storey 2 does not overhang storey 1";
}

TEST(BuildingStamperTest, StoreyPlansAndPropsCheckTheirSizes)
{
    PlacementRecipe recipe;
    recipe.Storeys = 3;
    const auto p = recipe.Make();
    // Every planned storey covers the building's whole module grid, whatever its own modules.
    const auto plans = RoomPlanner::Plan(*p);
    ASSERT_EQ(plans.size(), 3u);
    for (const StoreyPlan& plan : plans) {
        EXPECT_EQ(plan.Width, 2);
        EXPECT_EQ(plan.Depth, 2);
        EXPECT_EQ(plan.Offset, 0);
        EXPECT_EQ(plan.Types.size(), 4u);
        EXPECT_FALSE(plan.Rooms.empty());
    }
    // Void outside the storey's modules.
    PlacementRecipe setback;
    setback.Storeys = 2;
    const auto q = setback.Make();
    Canvas c(*q, false, {ModuleMask::Rect(0, 0, 2, 2), ModuleMask::Rect(0, 0, 1, 2), ModuleMask{}});
    // A two-storey building takes three masks, one for each storey and an empty one on top, as in
    // the line above. A list of one is refused when the canvas is built, not during a later stamp.
    EXPECT_THROW(Canvas(*q, false, {ModuleMask{}}), Core::ArgumentError);
    // The list of core rooms is passed empty, but the argument before it is 0 where the other
    // plans here pass -1. The constructor then fills the list with room 0.
    const StoreyPlan cored(0, 1, 1, 0, {static_cast<std::uint8_t>(RoomType::Core)}, {0}, {{{0}, 0, 0, RoomType::Core}},
                           {}, 0, 0, {}, StoreyProgramKind::Standard);
    EXPECT_EQ(cored.CoreRooms, (std::vector<std::int32_t>{0}));
    // Three type bytes for a 2 x 2 plan: the length must match Width * Depth, since cells are
    // found by index.
    EXPECT_THROW(StoreyPlan(0, 2, 2, 0, {0, 0, 0}, {0, 0, 0, 0}, {}, {}, 0, -1, {}, StoreyProgramKind::Standard),
                 Core::ArgumentError);
    // A plan smaller than the building's grid cannot be stamped.
    BuildingInteriorPlan small{
        {HandPlan(0, 1, 1, {RoomType::Hall}, {0}), HandPlan(1, 1, 1, {RoomType::Hall}, {0})}, {}, {}, {}};
    // The plans have one cell and the building four modules, so the first look beyond cell 0 is
    // out of range. An interior without any plans fails in the same way.
    EXPECT_THROW(BuildingStamper::Stamp(*q, small, false, 0), Core::IndexError);
    EXPECT_THROW(BuildingStamper::Stamp(*q, BuildingInteriorPlan{}, false, 0), Core::IndexError);
    try {
        // A 1 x 4 x 1 prop needs four cells and gets three. The exact text is checked because it
        // names the prop and the expected size.
        PropStamp("lamp", 1, 4, 1, {1, 2, 3});
        ADD_FAILURE() << "a short payload";
    } catch (const Core::ArgumentError& e) {
        EXPECT_EQ(e.ParamName(), "cells");
        EXPECT_STREQ(e.what(), "Prop 'lamp': cell payload must be 1\u00D74\u00D71.");
    }
    const PropStamp table("table", 2, 2, 2, {1, 2, 3, 4, 5, 6, 7, 8});
    // The cell index is x + Width * (z + Depth * y): At(0, 0, 1) is entry 2, value 3, and At(0, 1,
    // 0) is entry 4, value 5.
    EXPECT_EQ(table.At(1, 0, 0), 2);
    EXPECT_EQ(table.At(0, 0, 1), 3);
    EXPECT_EQ(table.At(0, 1, 0), 5);
}

TEST(BuildingStamperTest, WritesOutsideTheModelAbortTheStamp)
{
    PlacementRecipe recipe;
    recipe.Storeys = 1;
    const auto p = recipe.Make();
    Canvas c(*p, false);
    // The margin is three voxels, so -3 is the last valid position and -4 the first that throws.
    // MaxY is exclusive and throws as well.
    EXPECT_NO_THROW(c.Set(-3, p->FloorY, -3, M::Stone));
    EXPECT_THROW(c.Set(-4, p->FloorY, 0, M::Stone), Core::IndexError);
    EXPECT_THROW(c.Set(0, static_cast<std::int32_t>(p->StampBounds().MaxY), 0, M::Stone), Core::IndexError);
    // Reads are more lenient than writes: outside the model Get returns 0 and does not throw,
    // which lets the other tests look past the edge.
    EXPECT_EQ(c.Get(-4, p->FloorY, 0), 0);
}

using TestFixtures::ModelDigest;

// Name is only used in failure messages. Recipe decides the building, and Digest is the expected
// fingerprint of its finished model.
struct StampGoldenCase {
    const char* Name;
    PlacementRecipe Recipe;
    const char* Digest;
};

std::vector<StampGoldenCase> StampGoldenCases()
{
    std::vector<StampGoldenCase> cases;
    // Every style gets its own seed, 4100 plus the style, so the six towers differ in more than
    // their dressing. Changing any field here changes the model and its digest.
    const auto tower = [](std::uint8_t style) {
        PlacementRecipe r;
        r.Seed = 4100 + style;
        r.Style = style;
        r.Storeys = 14;
        r.ModulesX = 4;
        r.ModulesZ = 4;
        r.TileW = 2;
        r.TileD = 2;
        r.AccentMaterial = M::BrickRed;
        return r;
    };
    // The position in this list is the style, so a digest must stay in the place of its tower.
    const char* towers[] = {"2bae5b68cf2c1e98", "46b8668f0cafa8a0", "ea8bc2909c29c1dd",
                            "4e64f79ab0b4787a", "151c63f2eda67ef5", "74a95f0e68109f96"};
    for (std::uint8_t s = 0; s < 6; ++s)
        cases.push_back({"tower", tower(s), towers[s]});
    PlacementRecipe house;
    house.Seed = 17;
    house.Archetype = BuildingArchetype::SmallHouse;
    house.Storeys = 2;
    cases.push_back({"house", house, "6150b51af610fab5"});
    PlacementRecipe terrace;
    terrace.Seed = 18;
    terrace.Archetype = BuildingArchetype::TerraceRow;
    terrace.Storeys = 2;
    terrace.ModulesX = 4;
    terrace.ModulesZ = 1;
    terrace.TileW = 2;
    terrace.AccentMaterial = M::BrickRed;
    cases.push_back({"terrace", terrace, "6423a8f857741779"});
    PlacementRecipe warehouse;
    warehouse.Seed = 19;
    warehouse.Archetype = BuildingArchetype::Warehouse;
    warehouse.Storeys = 2;
    warehouse.ModulesX = 6;
    warehouse.ModulesZ = 4;
    warehouse.TileW = 2;
    warehouse.TileD = 2;
    cases.push_back({"warehouse", warehouse, "149fdcc6b7fbf41b"});
    PlacementRecipe arcology;
    arcology.Seed = 20;
    arcology.Archetype = BuildingArchetype::Arcology;
    arcology.Style = 2;
    arcology.Storeys = 30;
    arcology.ModulesX = 7;
    arcology.ModulesZ = 7;
    arcology.TileW = 3;
    arcology.TileD = 3;
    cases.push_back({"arcology", arcology, "2194cf211221efde"});
    return cases;
}

// The voxels of a tower in every style, a house, a terrace row, a warehouse and an arcology are
// fixed: re-record a digest only when that building is meant to change (last when the buildings got
// their planned rooms and doors, on top of their entrances, signage and arcology features). Eight
// threads stamping at once build the same models.
TEST(BuildingStamperThreadsTest, GoldenModelsFromOneAndEightThreads)
{
    const std::vector<StampGoldenCase> cases = StampGoldenCases();
    std::vector<std::shared_ptr<const BuildingPlacement>> placements;
    // The placements are made here, before any thread starts, and are only read afterwards through
    // pointers to const.
    for (const StampGoldenCase& k : cases)
        placements.push_back(k.Recipe.Make());
    // Each call plans the rooms and stamps the building from scratch, so the threads share nothing
    // but the placements and the cases. A difference between runs would point to hidden shared
    // state or to a result that depends on order.
    const auto digestOf = [&](std::size_t i) {
        const BuildingPlacement& p = *placements[i];
        return ModelDigest(BuildingStamper::Stamp(p, Rooms(p), p.Ruined, 300));
    };
    const auto one = TestFixtures::AskSplitAcrossThreads<std::string>(cases.size(), 1, 0, digestOf);
    const auto eight = TestFixtures::AskSplitAcrossThreads<std::string>(cases.size(), 8, 5, digestOf);
    // The two runs are compared with each other first. If only the digests below fail, the models
    // have changed; if this line fails too, the result depends on the threads.
    EXPECT_EQ(eight, one);
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(one[i], cases[i].Digest) << cases[i].Name << " " << i;
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Structures
