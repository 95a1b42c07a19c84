// Whole storeys of the archetypes with fixed room recipes, as the storey planner fills them: the grid
// of the storey's modules with the core marked, the lobby path on the ground storey, the fill, then
// the stair mouth opened onto circulation. Golden texts guard the layouts against silent change; the
// property runs every fill over random grids.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/Determinism/DeterministicRng.hpp"
#include "core/Determinism/SeedDerivation.hpp"
#include "fixtures/PlacementFixture.hpp"
#include "fixtures/RoomLayoutFixture.hpp"
#include "worldgen/structures/BuildingGeometry.hpp"
#include "worldgen/structures/BuildingPlacement.hpp"
#include "worldgen/structures/RoomPlanner.hpp"
#include "worldgen/structures/StoreyPrograms.hpp"

namespace Kestrelmoor::WorldGen::Structures {
namespace {

using Core::Determinism::DeterministicRng;
using Core::Determinism::SeedDerivation;
using Layout = RoomPlanner::Layout;
using TestFixtures::PlacementRecipe;
using TestFixtures::StoreyGrid;
using Wfc::Direction;

// Gives each RoomPlanner fill a plain value, so that a golden row and a random draw can both pick
// one. The property test works out its number of fills from Shop, so Shop must stay last: an
// enumerator placed after it would not be drawn.
enum class Fill : std::uint8_t {
    TowerGround,
    TowerFlats,
    Penthouse,
    HouseGround,
    HouseUpper,
    PubGround,
    TerraceGround,
    TerraceUpper,
    Shop,
};

// Gives the fills one signature although they take different inputs. The tower fills need the core
// cell, HouseGround only whether there is a core, and h reaches TowerFlats, HouseGround,
// HouseUpper and TerraceGround alone, so for the other fills it changes nothing. The layout inside
// grid is edited in place.
void ApplyFill(Fill fill, StoreyGrid& grid, const BuildingPlacement& placement, std::uint64_t h)
{
    Layout& layout = grid.Layout;
    // These are cells of the storey's grid, not of the footprint. Without a core they may lie
    // outside the layout, as in the property test, and the tower fills still receive them.
    const GridPoint core = grid.Core;
    switch (fill) {
    case Fill::TowerGround: RoomPlanner::FillTowerGround(layout, placement, core.X, core.Z); break;
    case Fill::TowerFlats: RoomPlanner::FillTowerFlats(layout, core.X, core.Z, h); break;
    case Fill::Penthouse: RoomPlanner::FillPenthouse(layout, core.X, core.Z); break;
    case Fill::HouseGround: RoomPlanner::FillHouseGround(layout, placement, grid.HasCore, h); break;
    case Fill::HouseUpper: RoomPlanner::FillHouseUpper(layout, h); break;
    case Fill::PubGround: RoomPlanner::FillPubGround(layout, placement); break;
    case Fill::TerraceGround: RoomPlanner::FillTerraceGround(layout, placement, h); break;
    case Fill::TerraceUpper: RoomPlanner::FillTerraceUpper(layout, placement); break;
    case Fill::Shop: RoomPlanner::FillShop(layout, placement, true); break;
    }
}

// One storey as the planner lays it out, before rooms and doors are finalised.
Layout PlanStorey(const BuildingPlacement& placement, std::int32_t storey, Fill fill)
{
    StoreyGrid grid = TestFixtures::MakeStoreyGrid(placement, storey);
    // The path goes in before the fill because carving takes free cells only, and after a fill no
    // cell is free. A ground storey without a core, such as that of the one-storey house, gets no
    // path here.
    if (storey == 0 && grid.HasCore)
        RoomPlanner::CarveLobbyToCore(grid.Layout, placement, grid.Core.X, grid.Core.Z);
    // Derived from the inset and not from the storey number, so storeys with the same inset share
    // h and with it the fill's variation. An inset of 0 passes 0 as the last input, an inset of 1
    // passes 3.
    const std::uint64_t h = SeedDerivation::Derive(static_cast<std::uint64_t>(placement.Seed), "floorplan",
                                                   static_cast<std::uint64_t>(placement.Massing.InsetOf(storey) * 3));
    ApplyFill(fill, grid, placement, h);
    if (grid.HasCore) {
        // The carve below wants the core in footprint coordinates and subtracts the rectangle's
        // origin itself, so passing grid.Core would shift it twice. In the 5x5 towers the core is
        // at (1, 2) on a full storey but prints at (0, 1) on the 3x3 set-back storeys.
        const GridPoint core = BuildingGeometry::CorePosition(placement.ModulesX, placement.ModulesZ);
        // Comes after the fill because it turns a private room in front of the stair into
        // corridor. The range 0 to Storeys is the same whichever storey is planned, so each storey
        // asks for the same mouth face.
        RoomPlanner::CarveMouthCirculation(grid.Layout, placement, core.X, core.Z, 0, placement.Storeys, grid.Rect.X,
                                           grid.Rect.Z);
    }
    // A member of a local is not moved implicitly on return, so without std::move the layout's
    // vectors would be copied. The grid is not used again.
    return std::move(grid.Layout);
}

// One golden row: a building, the storey and fill to plan in it, and the text expected back. The
// table fills the fields by position, so a field inserted in the middle shifts the values after it
// in each row.
struct LayoutGoldenCase {
    const char* Name;
    BuildingArchetype Archetype;
    std::int32_t ModulesX, ModulesZ;
    std::uint8_t Storeys;
    Direction Side;
    // Can change the size of the grid and not just its letters: on storey 13 with seed 1, the 5x5
    // tower of style 0 still has all 5x5 cells, while style 1 leaves 3x3.
    std::uint8_t Style;
    std::int64_t Seed;
    // Counts from 0, so the top of a 14-storey tower is storey 13.
    std::int32_t Storey;
    StoreyProgramKind Program; // the programme that chooses this fill
    Fill With;
    // Three blocks: one letter per cell with a line for each z, room numbers with a dot for -1,
    // and doors as x,z-x,z pairs. Numbers are padded to the widest one, so the arcology, whose
    // rooms reach 10, uses two characters for each. The raw string opens directly with "types" and
    // ends with a newline after the doors, exactly as ToString does; an extra line break fails the
    // comparison.
    const char* Text;
};

const std::vector<LayoutGoldenCase>& LayoutGoldenCases()
{
    // Built on the first call and kept, so the returned reference stays valid. As a reading
    // example, the upper storey of the 2x2 house has its core at (0, 0), room 0 at (0, 1), and a
    // door 1,0-1,1 from the cell beside the core to the unnumbered cell below it.
    static const std::vector<LayoutGoldenCase> cases{
        {"tower 5x5 ground", BuildingArchetype::ApartmentTower, 5, 5, 14, Direction::South, 0, 1, 0,
         StoreyProgramKind::Standard, Fill::TowerGround,
         R"(types
UUUUU
UTXXU
Y#XXY
UYYTU
UYYUU
rooms
0 0 1 1 2
7 . . . 3
. . . . .
8 . . . 4
5 . . 6 4
doors 4,1-4,2 4,3-4,2 0,4-1,4 3,4-2,4 0,1-0,2 0,3-0,2
)"},
        {"tower 5x5 flats", BuildingArchetype::ApartmentTower, 5, 5, 14, Direction::South, 0, 1, 4,
         StoreyProgramKind::Standard, Fill::TowerFlats,
         R"(types
WWBWB
sKXXL
-#XX-
s-LKL
WWBWB
rooms
0 1 1 2 2
0 1 . . 2
. . . . .
3 . 4 5 5
3 4 4 5 5
doors 0,2-0,1 0,1-0,0 2,2-2,1 2,1-1,1 2,1-2,0 2,0-1,0 4,2-4,1 4,1-3,1 4,1-4,0 4,0-3,0 0,2-0,3 0,3-0,4 2,2-2,3 2,3-1,3 2,3-2,4 2,4-1,4 4,2-4,3 4,3-3,3 4,3-4,4 4,4-3,4
)"},
        {"tower 5x5 penthouse", BuildingArchetype::ApartmentTower, 5, 5, 14, Direction::South, 0, 1, 13,
         StoreyProgramKind::Penthouse, Fill::Penthouse,
         R"(types
LLLLL
BWXXK
-#XX-
B-BBB
LLLLL
rooms
0 0 0 0 0
0 0 . . 0
. . . . .
1 . 1 1 1
1 1 1 1 1
doors 4,2-4,1 4,1-4,0
)"},
        {"tower 7x7 flats", BuildingArchetype::ApartmentTower, 7, 7, 20, Direction::East, 0, 3, 6,
         StoreyProgramKind::Standard, Fill::TowerFlats,
         R"(types
WBBBBXX
B-WW-XX
LLKKLXX
--#----
LLKKLKL
B-WW-W-
WBBBBBB
rooms
0 1 1 2 2 . .
0 1 1 2 2 . .
0 1 1 2 2 . .
. . . . . . .
4 5 5 6 6 7 7
4 5 5 6 6 7 7
4 5 5 6 6 7 7
doors 0,3-0,2 0,2-0,1 0,1-0,0 1,3-1,2 1,2-2,2 1,2-1,1 1,1-2,1 1,1-1,0 1,0-2,0 4,3-4,2 4,2-3,2 4,2-4,1 4,1-3,1 4,1-4,0 4,0-3,0 6,3-6,2 6,2-5,2 6,2-6,1 6,1-5,1 6,1-6,0 6,0-5,0 0,3-0,4 0,4-0,5 0,5-0,6 1,3-1,4 1,4-2,4 1,4-1,5 1,5-2,5 1,5-1,6 1,6-2,6 4,3-4,4 4,4-3,4 4,4-4,5 4,5-3,5 4,5-4,6 4,6-3,6 6,3-6,4 6,4-5,4 6,4-6,5 6,5-5,5 6,5-6,6 6,6-5,6
)"},
        {"tower 5x5 set-back flats", BuildingArchetype::ApartmentTower, 5, 5, 14, Direction::South, 1, 1, 10,
         StoreyProgramKind::Standard, Fill::TowerFlats,
         R"(types
KLs
#--
KLs
rooms
0 0 1
. . .
2 2 3
doors 1,1-1,0 1,0-0,0 2,1-2,0 1,1-1,2 1,2-0,2 2,1-2,2
)"},
        {"tower 5x5 set-back penthouse", BuildingArchetype::ApartmentTower, 5, 5, 14, Direction::South, 1, 1, 13,
         StoreyProgramKind::Penthouse, Fill::Penthouse,
         R"(types
BKW
#--
BLB
rooms
0 0 0
. . .
1 1 1
doors 1,1-1,0 1,1-1,2
)"},
        {"tower 5x5 offset ground", BuildingArchetype::ApartmentTower, 5, 5, 14, Direction::South, 1, 3, 0,
         StoreyProgramKind::Standard, Fill::TowerGround,
         R"(types
UUUU
UTTU
Y#YY
UTYU
UUYU
rooms
0 0 1 1
5 . . 2
. . . .
6 . . 3
4 4 . 3
doors 3,1-3,2 3,3-3,2 0,1-0,2 0,3-0,2
)"},
        {"tower 2x5 flats", BuildingArchetype::ApartmentTower, 2, 5, 8, Direction::West, 0, 5, 3,
         StoreyProgramKind::Standard, Fill::TowerFlats,
         R"(types
WB
-L
#-
KL
WB
rooms
0 0
. 0
. .
1 1
1 1
doors 1,2-1,1 1,1-0,1 1,1-1,0 1,0-0,0 1,2-1,3 1,3-0,3 1,3-1,4 1,4-0,4
)"},
        {"arcology 7x5 ground", BuildingArchetype::Arcology, 7, 5, 5, Direction::North, 0, 2, 0,
         StoreyProgramKind::Standard, Fill::TowerGround,
         R"(types
UUUYUUU
UTTYTTU
YY#YYYY
UTTTTTU
UUUUUUU
rooms
 0  0  1  .  2  2  3
 9  .  .  .  .  .  4
 .  .  .  .  .  .  .
10  .  .  .  .  .  5
 6  6  7  7  8  8  5
doors 2,0-3,0 4,0-3,0 6,1-6,2 6,3-6,2 0,1-0,2 0,3-0,2
)"},
        {"house 2x2 ground", BuildingArchetype::SmallHouse, 2, 2, 2, Direction::South, 0, 1, 0,
         StoreyProgramKind::Standard, Fill::HouseGround,
         R"(types
#H
KH
rooms
. .
. .
doors
)"},
        {"house 2x2 upper", BuildingArchetype::SmallHouse, 2, 2, 2, Direction::South, 0, 1, 1,
         StoreyProgramKind::Standard, Fill::HouseUpper,
         R"(types
#-
BW
rooms
. .
0 .
doors 1,0-1,1
)"},
        {"house 3x2 one storey", BuildingArchetype::SmallHouse, 3, 2, 1, Direction::North, 0, 7, 0,
         StoreyProgramKind::Standard, Fill::HouseGround,
         R"(types
KHW
LLB
rooms
. . .
. . 0
doors
)"},
        {"bungalow 3x2", BuildingArchetype::Bungalow, 3, 2, 1, Direction::East, 0, 4, 0, StoreyProgramKind::Standard,
         Fill::HouseGround,
         R"(types
BLK
WLH
rooms
0 . .
. . .
doors
)"},
        {"pub 2x2 ground", BuildingArchetype::CornerPub, 2, 2, 3, Direction::North, 0, 9, 0,
         StoreyProgramKind::Standard, Fill::PubGround,
         R"(types
#H
KS
rooms
. .
. .
doors
)"},
        {"pub 2x2 upper", BuildingArchetype::CornerPub, 2, 2, 3, Direction::North, 0, 9, 2, StoreyProgramKind::Standard,
         Fill::HouseUpper,
         R"(types
#-
BW
rooms
. .
0 .
doors 1,0-1,1
)"},
        {"terrace 5x2 ground", BuildingArchetype::TerraceRow, 5, 2, 2, Direction::South, 0, 6, 0,
         StoreyProgramKind::Standard, Fill::TerraceGround,
         R"(types
W#HKW
LLHLL
rooms
0 . . 1 2
3 4 . 5 6
doors
)"},
        {"terrace 5x2 upper", BuildingArchetype::TerraceRow, 5, 2, 2, Direction::South, 0, 6, 1,
         StoreyProgramKind::Standard, Fill::TerraceUpper,
         R"(types
-#---
BWBBB
rooms
. . . . .
0 . 1 2 3
doors
)"},
        {"shop 2x2 ground", BuildingArchetype::Shop, 2, 2, 3, Direction::West, 0, 8, 0, StoreyProgramKind::Standard,
         Fill::Shop,
         R"(types
#S
YS
rooms
. .
. .
doors
)"},
        {"corner shop 2x4 ground", BuildingArchetype::CornerShop, 2, 4, 2, Direction::North, 0, 12, 0,
         StoreyProgramKind::Standard, Fill::Shop,
         R"(types
SH
#H
TT
TT
rooms
. .
. .
. .
. .
doors
)"},
        {"corner shop 2x4 upper", BuildingArchetype::CornerShop, 2, 4, 2, Direction::North, 0, 12, 1,
         StoreyProgramKind::Standard, Fill::HouseUpper,
         R"(types
B-
#-
BB
BB
rooms
0 .
. .
1 2
3 4
doors 1,0-1,1
)"},
    };
    return cases;
}

// Anything the recipe holds beyond these fields keeps its default, so a changed default in
// PlacementRecipe can change the golden texts too.
std::shared_ptr<const BuildingPlacement> MakeGolden(const LayoutGoldenCase& c)
{
    PlacementRecipe recipe;
    recipe.Archetype = c.Archetype;
    recipe.ModulesX = c.ModulesX;
    recipe.ModulesZ = c.ModulesZ;
    recipe.Storeys = c.Storeys;
    recipe.EntranceSide = c.Side;
    recipe.Seed = c.Seed;
    recipe.Style = c.Style;
    return recipe.Make();
}

TEST(RoomLayoutGoldenTest, StoreysOfSmallBuildingsAndTowers)
{
    for (const LayoutGoldenCase& c : LayoutGoldenCases()) {
        const auto placement = MakeGolden(c);
        // A different programme stops the whole test, because the golden text would then describe
        // a fill chosen for another kind of storey. A different text is only an EXPECT, so one run
        // reports each layout that changed.
        ASSERT_EQ(StoreyPrograms::Of(*placement, c.Storey), c.Program) << c.Name;
        const Layout layout = PlanStorey(*placement, c.Storey, c.With);
        EXPECT_EQ(layout.ToString(), c.Text) << c.Name;
    }
}

// Builds a random grid, punches holes into it, runs the path, fill, mouth and door steps, then
// checks each cell and door. Archetype, fill and grid are drawn independently, so a shop fill may
// run on a tower's placement: the fills have to cope with grids they were not made for.
TEST(RoomLayoutPropertyTest, NoFillOverwritesVoid)
{
    // The size has to match the NextInt(8) that indexes this array.
    constexpr std::array<BuildingArchetype, 8> archetypes{
        BuildingArchetype::ApartmentTower, BuildingArchetype::Arcology,   BuildingArchetype::SmallHouse,
        BuildingArchetype::Bungalow,       BuildingArchetype::CornerPub,  BuildingArchetype::TerraceRow,
        BuildingArchetype::Shop,           BuildingArchetype::CornerShop,
    };
    // Shop has the value 8, so this is 9 and the draw below gives 0 to 8.
    constexpr std::int32_t FillCount = static_cast<std::int32_t>(Fill::Shop) + 1;
    // Each iteration seeds its own generator from its number, so a failure can be replayed alone,
    // without the iterations before it. Within one iteration the draws share that generator:
    // adding or moving a draw changes the values that follow.
    for (std::uint64_t iteration = 0; iteration < 600; ++iteration) {
        DeterministicRng rng(SeedDerivation::Derive(0x5EED, "voidproperty", iteration));
        PlacementRecipe recipe;
        recipe.Archetype = archetypes[static_cast<std::size_t>(rng.NextInt(8))];
        // Gives 1 to 8 modules along each axis, so footprints one cell wide occur as well.
        recipe.ModulesX = 1 + rng.NextInt(8);
        recipe.ModulesZ = 1 + rng.NextInt(8);
        if (recipe.Archetype == BuildingArchetype::Arcology) {
            // Arcologies are only ever planned on their own odd grids.
            const GridPoint grid =
                BuildingGeometry::ModuleGrid(recipe.Archetype, 1 + rng.NextInt(4), 1 + rng.NextInt(4));
            recipe.ModulesX = grid.X;
            recipe.ModulesZ = grid.Z;
        }
        recipe.Storeys = static_cast<std::uint8_t>(1 + rng.NextInt(20));
        recipe.Style = static_cast<std::uint8_t>(rng.NextInt(6));
        recipe.EntranceSide = static_cast<Direction>(rng.NextInt(4));
        recipe.Seed = static_cast<std::int64_t>(rng.NextUInt64());
        const auto placement = recipe.Make();

        // Half the grids are a real storey of the placement, half a free rectangle with the core
        // anywhere near it; both get extra holes.
        StoreyGrid grid = TestFixtures::MakeStoreyGrid(*placement, rng.NextInt(placement->Storeys));
        if (rng.NextInt(2) == 0) {
            const std::int32_t w = 1 + rng.NextInt(9);
            const std::int32_t d = 1 + rng.NextInt(9);
            // The core may fall up to two cells outside the grid on any side: for w = 5 the valid
            // x are 0 to 4, and the draw gives -2 to 6.
            grid = StoreyGrid{Layout(w, d), {0, 0, w, d}, {rng.NextInt(w + 4) - 2, rng.NextInt(d + 4) - 2}, false};
            // Even a core inside the grid is dropped one time in four, so fills also meet a core
            // position in bounds whose cell is not marked. When the flag stays true the cell is
            // painted next, which keeps flag and layout in agreement.
            grid.HasCore = grid.Layout.InBounds(grid.Core.X, grid.Core.Z) && rng.NextInt(4) != 0;
            if (grid.HasCore)
                grid.Layout.Paint(grid.Core.X, grid.Core.Z, RoomType::Core, -1);
        }
        Layout& layout = grid.Layout;
        // Makes about a quarter of the cells Void but spares the core, so a grid with HasCore set
        // keeps its marked cell. The types are written directly, which leaves the room numbers
        // untouched.
        for (std::size_t i = 0; i < layout.Types.size(); ++i)
            if (layout.Types[i] != static_cast<std::uint8_t>(RoomType::Core) && rng.NextInt(4) == 0)
                layout.Types[i] = static_cast<std::uint8_t>(RoomType::Void);
        // Taken after the holes are made and before any carving, so it also covers Void that the
        // storey grid brought along. The final check uses it both ways: no hole may be filled and
        // no new one may appear.
        std::vector<bool> isVoid(layout.Types.size());
        for (std::size_t i = 0; i < layout.Types.size(); ++i)
            isVoid[i] = layout.Types[i] == static_cast<std::uint8_t>(RoomType::Void);

        // Drawn without regard to the storey or to HasCore, so the path is sometimes aimed at a
        // core outside the grid.
        if (rng.NextInt(2) == 0)
            RoomPlanner::CarveLobbyToCore(layout, *placement, grid.Core.X, grid.Core.Z);
        const auto fill = static_cast<Fill>(rng.NextInt(FillCount));
        ApplyFill(fill, grid, *placement, rng.NextUInt64());
        const GridPoint core = BuildingGeometry::CorePosition(placement->ModulesX, placement->ModulesZ);
        // Origins from -1 to 1 replace the grid's own rectangle, so the mouth can land on a hole,
        // on an assigned cell or off the layout.
        RoomPlanner::CarveMouthCirculation(layout, *placement, core.X, core.Z, 0, placement->Storeys,
                                           rng.NextInt(3) - 1, rng.NextInt(3) - 1);
        // The cells are random, so the preferred one is often no neighbour of the core and the one
        // asked about may be Void.
        layout.DoorFromCore(grid.Core.X, grid.Core.Z, rng.NextInt(layout.Width), rng.NextInt(layout.Depth));
        layout.DoorToCirculation(rng.NextInt(layout.Width), rng.NextInt(layout.Depth));

        // Signed like the door ends, so that a negative index is compared as negative and not as a
        // huge unsigned number.
        const auto cells = static_cast<std::int32_t>(layout.Types.size());
        for (std::size_t i = 0; i < layout.Types.size(); ++i) {
            const auto type = static_cast<RoomType>(layout.Types[i]);
            if (isVoid[i]) {
                ASSERT_EQ(type, RoomType::Void)
                    << "iteration " << iteration << " fill " << static_cast<int>(fill) << "\n"
                    << layout.ToString();
                ASSERT_EQ(layout.Rooms[i], -1) << "iteration " << iteration;
            } else {
                // Every fill leaves no cell unassigned and makes no new holes.
                ASSERT_NE(type, RoomType::None)
                    << "iteration " << iteration << " fill " << static_cast<int>(fill) << "\n"
                    << layout.ToString();
                ASSERT_NE(type, RoomType::Void) << "iteration " << iteration;
            }
        }
        // Ends are flat cell indices. Only their range is checked, since a door between cells that
        // do not touch is allowed.
        for (const auto& [a, b] : layout.Doors) {
            ASSERT_GE(a, 0);
            ASSERT_LT(a, cells);
            ASSERT_GE(b, 0);
            ASSERT_LT(b, cells);
        }
    }
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Structures
