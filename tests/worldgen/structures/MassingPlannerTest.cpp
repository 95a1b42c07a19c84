/*
 * Builds placements through PlacementRecipe and checks the MassingPlan inside each one: volumes,
 * setbacks, bridges, courtyards, roofs and sockets. Expected numbers come from fixed tables or
 * from repeating the seeded draw with MassingDraw, so a test can say what a given seed must
 * produce. Where a form depends on the seed, a test either scans seeds and counts the matches or
 * uses FindPlacement to get the first one. Outline and column tests work in voxels, 24 to a
 * module, while mask tests work in modules. The last tests run broad rules over random recipes and
 * check that equal recipes give equal plans.
 */
#include "worldgen/structures/MassingPlanner.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "core/Determinism/DeterministicRng.hpp"
#include "core/Determinism/SeedDerivation.hpp"
#include "core/Errors.hpp"
#include "core/Voxels/MaterialIds.hpp"
#include "fixtures/PlacementFixture.hpp"
#include "worldgen/structures/AtriumTowers.hpp"
#include "worldgen/structures/BuildingGeometry.hpp"
#include "worldgen/structures/BuildingPlacement.hpp"

namespace Kestrelmoor::WorldGen::Structures {
namespace {

using A = BuildingArchetype;
using Core::Determinism::SeedDerivation;
using TestFixtures::PlacementRecipe;
using Wfc::Direction;
namespace Ids = Core::Voxels::MaterialIds;
// Shorthand for the value a setback field holds when the plan has no such setback. It is separate
// from RoofProgram::None, which is written out in full below.
constexpr std::int32_t None = MassingPlan::NoSetback;

// Repeats a draw outside the planner so that tests can work out the expected outcome of a seed.
// Label and salt both feed the derivation, so they must match the planner's own: renaming a label
// there without changing it here makes the expected numbers wrong.
std::uint64_t MassingDraw(std::int64_t seed, const char* label, std::uint64_t salt)
{
    return SeedDerivation::Derive(static_cast<std::uint64_t>(seed), label, salt);
}

// The first seed from 1 whose placement passes the test, or none within the limit.
template <typename Test>
std::shared_ptr<const BuildingPlacement> FindPlacement(PlacementRecipe recipe, Test&& test, std::int64_t limit = 5000)
{
    // The recipe is a by-value copy, so overwriting its seed leaves the caller's recipe alone.
    // Seeds are tried in ascending order, which makes the result repeatable. Callers must check
    // for null before reading the plan, as a rule that no seed satisfies ends the loop without a
    // match.
    for (std::int64_t seed = 1; seed <= limit; ++seed) {
        recipe.Seed = seed;
        auto p = recipe.Make();
        if (test(*p))
            return p;
    }
    return nullptr;
}

// Subset test: nothing may remain of the inner mask once the outer one is taken away. An empty
// inner mask passes against any outer mask, so callers that need a non-empty mask must check that
// separately.
bool Within(const ModuleMask& inner, const ModuleMask& outer)
{
    return inner.Subtract(outer).IsEmpty();
}

TEST(MassingPlannerTest, PlainArchetypesAndStylesGetOneVolumeOverTheFootprint)
{
    struct Case {
        A Archetype;
        std::uint8_t Style;
        std::int32_t TileW, TileD;
    };
    const Case cases[] = {{A::SmallHouse, 0, 1, 1}, {A::Warehouse, 1, 1, 1},  {A::Station, 2, 1, 1},
                          {A::Pavilion, 1, 1, 1},   {A::Bungalow, 2, 1, 1},   {A::TerraceRow, 0, 1, 1},
                          {A::CornerPub, 1, 1, 1},  {A::CornerShop, 2, 1, 1}, {A::ApartmentTower, 4, 1, 1},
                          {A::Shop, 5, 1, 1},       {A::Mall, 1, 3, 2}};
    for (const Case& c : cases)
        for (std::int64_t seed = 1; seed <= 20; ++seed) {
            PlacementRecipe recipe;
            recipe.Seed = seed;
            recipe.Archetype = c.Archetype;
            recipe.Style = c.Style;
            recipe.Storeys = 12;
            recipe.TileW = c.TileW;
            recipe.TileD = c.TileD;
            recipe.ModulesX = 7;
            recipe.ModulesZ = 5;
            // The plan is copied out because Make() returns a temporary shared pointer. A
            // reference into the placement could dangle after this statement, whereas the copy
            // stays valid for the checks below.
            const MassingPlan plan = recipe.Make()->Massing;
            // An ASSERT rather than an EXPECT, since the next line indexes the first volume and
            // would read past the end of an empty list.
            ASSERT_EQ(plan.Volumes.size(), 1u) << ToString(c.Archetype) << " seed " << seed;
            const MassingVolume& v = plan.Volumes[0];
            EXPECT_EQ(v.Mask, ModuleMask::Rect(0, 0, 7, 5));
            EXPECT_EQ(v.Role, c.Archetype == A::Pavilion ? MassingVolume::RolePavilion : MassingVolume::RoleMain);
            EXPECT_EQ(v.StoreyCount, 12);
            EXPECT_TRUE(plan.CourtyardMask.IsEmpty());
        }
}

TEST(MassingPlannerTest, PavilionIsAnIdentityPlanWithAPlantedRoof)
{
    PlacementRecipe recipe;
    recipe.Archetype = A::Pavilion;
    recipe.Style = 0;
    recipe.Storeys = 20;
    recipe.ModulesX = 5;
    recipe.ModulesZ = 5;
    const MassingPlan plan = recipe.Make()->Massing;
    ASSERT_EQ(plan.Volumes.size(), 1u);
    EXPECT_EQ(plan.Volumes[0].Role, MassingVolume::RolePavilion);
    EXPECT_EQ(plan.Setback1, None);
    EXPECT_EQ(plan.Setback2, None);
    EXPECT_EQ(plan.Roofs, (std::vector<RoofSocket>{{0, RoofProgram::PlantedGarden}}));
    // Window rhythm on four faces, then the entrance and the sign zone at the south middle module.
    ASSERT_EQ(plan.Sockets.size(), 6u);
    // In a 5 x 5 grid the middle column is 2 and the south row is 4, the highest Z. The entrance
    // and the sign zone share that module and differ in kind alone. Indices 4 and 5 rely on the
    // four window rhythm sockets coming first.
    EXPECT_EQ(plan.Sockets[4], (FacadeSocket{0, Direction::South, 0, 1, FacadeSocketKind::Entrance, 2, 4}));
    EXPECT_EQ(plan.Sockets[5], (FacadeSocket{0, Direction::South, 0, 1, FacadeSocketKind::SignZone, 2, 4}));
}

TEST(MassingPlannerTest, TerraceSetbacksOfATallStyleOneTower)
{
    PlacementRecipe recipe;
    recipe.Archetype = A::ApartmentTower;
    recipe.Style = 1;
    recipe.Storeys = 30;
    recipe.ModulesX = 6;
    recipe.ModulesZ = 6;
    std::int32_t checked = 0;
    for (std::int64_t seed = 1; seed <= 300; ++seed) {
        recipe.Seed = seed;
        const auto p = recipe.Make();
        const MassingPlan& plan = p->Massing;
        // Only plans that end in the plain body: no podium, courtyard, wing, twins or stack.
        const bool plainBody = plan.Volumes.size() <= 3 && plan.Volumes[0].Storey0 == 0 &&
                               plan.Volumes[0].Role == MassingVolume::RoleMain &&
                               plan.Volumes[0].Mask == ModuleMask::Rect(0, 0, 6, 6) && plan.Bridges.empty() &&
                               std::all_of(plan.Volumes.begin(), plan.Volumes.end(),
                                           [](const MassingVolume& v) { return v.ModW == 6 && v.ModD == 6; });
        if (!plainBody)
            continue;
        ++checked;
        // One draw decides both setbacks from separate bits: the low two bits shift the first, and
        // the bits from 8 up shift the second.
        const std::uint64_t b = MassingDraw(seed, "setback", 0);
        const std::int32_t s1 = 9 + static_cast<std::int32_t>(b & 3);
        // The first setback lies between 9 and 12, so s1 + 2 is at most 14. The other operand lies
        // between 16 and 18 and therefore wins at this height. For example, low bits of 3 and a
        // remainder of 1 give setbacks at storeys 12 and 17.
        const std::int32_t s2 = std::max(s1 + 2, static_cast<std::int32_t>((b >> 8) % 3) + 16);
        EXPECT_EQ(plan.Setback1, s1) << seed;
        EXPECT_EQ(plan.Setback2, s2) << seed;
        EXPECT_EQ(plan.Setback3, None);
        EXPECT_EQ(plan.Setback4, None);
        // A setback storey is the first one with the smaller outline, so the storey just below it
        // still has the old one. Each inset takes one module from all four sides: 6 x 6 becomes 4
        // x 4 at (1, 1), then 2 x 2 at (2, 2).
        EXPECT_EQ(plan.StoreyMask(s1 - 1), ModuleMask::Rect(0, 0, 6, 6));
        EXPECT_EQ(plan.InsetOf(s1), 1);
        EXPECT_EQ(plan.StoreyMask(s1), ModuleMask::Rect(1, 1, 4, 4));
        EXPECT_EQ(plan.StoreyMask(s2 - 1), ModuleMask::Rect(1, 1, 4, 4));
        EXPECT_EQ(plan.InsetOf(s2), 2);
        EXPECT_EQ(plan.StoreyMask(s2), ModuleMask::Rect(2, 2, 2, 2));
        EXPECT_EQ(plan.StoreyMask(29), ModuleMask::Rect(2, 2, 2, 2));
        EXPECT_TRUE(plan.StoreyMask(30).IsEmpty());
    }
    // Without this the test would pass even if no seed ever gave the plain body, because the loop
    // skips the others silently.
    EXPECT_GT(checked, 0);
}

TEST(MassingPlannerTest, StackOffsetSegments)
{
    // Storeys are shared evenly and the remainder goes to the lowest segments, one each. Ten over
    // three is 3 with 1 left, giving 4, 3, 3. Eleven over four is 2 with 3 left, so segments 0 to
    // 2 get 3 and segment 3 gets 2.
    EXPECT_EQ(MassingPlanner::StackSegmentStoreys(10, 3, 0), 4);
    EXPECT_EQ(MassingPlanner::StackSegmentStoreys(10, 3, 1), 3);
    EXPECT_EQ(MassingPlanner::StackSegmentStoreys(10, 3, 2), 3);
    EXPECT_EQ(MassingPlanner::StackSegmentStoreys(11, 4, 2), 3);
    EXPECT_EQ(MassingPlanner::StackSegmentStoreys(11, 4, 3), 2);

    // A style-2 tower of ten storeys stacked in three segments: 4, 3, 3 storeys, the first at the
    // grid's corner, each holding the core.
    PlacementRecipe recipe;
    recipe.Archetype = A::ApartmentTower;
    recipe.Style = 2;
    recipe.Storeys = 10;
    recipe.ModulesX = 5;
    recipe.ModulesZ = 5;
    // The seed's draw is combined with the shape of the finished plan. The last condition rejects
    // a first volume that runs the full ten storeys, which could not be the bottom segment of a
    // stack.
    const auto p = FindPlacement(recipe, [](const BuildingPlacement& b) {
        const std::uint64_t e = MassingDraw(b.Seed, "stackoffset", 0);
        return e % 1000 < 700 && (e >> 10) % 3 == 0 && b.Massing.Volumes.size() == 3 && b.Massing.Cores.empty() &&
               b.Massing.Volumes[0].Storey0 == 0 && b.Massing.Volumes[0].StoreyCount != 10;
    });
    ASSERT_NE(p, nullptr);
    const MassingPlan& plan = p->Massing;
    const GridPoint core = BuildingGeometry::CorePosition(5, 5);
    // Each start is the sum of the counts below it: 0, then 4, then 4 + 3 = 7. The last segment
    // ends at 7 + 3 = 10, the recipe's height, so the segments leave no gap and do not overlap.
    const std::uint8_t storey0[] = {0, 4, 7}, count[] = {4, 3, 3};
    for (std::size_t i = 0; i < 3; ++i) {
        const MassingVolume& v = plan.Volumes[i];
        EXPECT_EQ(v.Role, i == 0 ? MassingVolume::RoleMain : MassingVolume::RoleUpper);
        EXPECT_EQ(v.Storey0, storey0[i]);
        EXPECT_EQ(v.StoreyCount, count[i]);
        EXPECT_EQ(v.Mask, ModuleMask::Rect(v.ModX0, v.ModZ0, v.ModW, v.ModD));
        // The core runs up through the stack, so a shifted segment must still cover its module.
        // Otherwise the storeys of that segment would have no core inside their outline.
        EXPECT_TRUE(v.Mask.Get(core.X, core.Z)) << i;
        // A segment is compared with its direct neighbour below, so the first has nothing to
        // compare with. A change in position or in size is enough; two segments that are not
        // adjacent may be equal.
        if (i > 0) {
            EXPECT_FALSE(v.ModX0 == plan.Volumes[i - 1].ModX0 && v.ModZ0 == plan.Volumes[i - 1].ModZ0 &&
                         v.ModW == plan.Volumes[i - 1].ModW && v.ModD == plan.Volumes[i - 1].ModD)
                << "segment " << i << " repeats the one below";
        }
    }
    EXPECT_EQ(plan.Volumes[0].ModX0, 0);
    EXPECT_EQ(plan.Volumes[0].ModZ0, 0);
    EXPECT_EQ(plan.MainVolume, 0);
    EXPECT_EQ(plan.Setback1, None);
}

TEST(MassingPlannerTest, BandMaterialsSkipTheFacadeAndTheOtherBand)
{
    EXPECT_EQ(MassingPlanner::BandMaterial(Ids::Concrete, 0, 3), Ids::PlasterBlue);
    EXPECT_EQ(MassingPlanner::BandMaterial(Ids::Concrete, 0, 0), Ids::PlasterCream);
    // Facade and draw are the same as in the first case, but PlasterBlue is now the other band's
    // material. The draw of 3 therefore lands on PlasterCream, so the two bands stay distinct.
    EXPECT_EQ(MassingPlanner::BandMaterial(Ids::Concrete, Ids::PlasterBlue, 3), Ids::PlasterCream);
    EXPECT_EQ(MassingPlanner::BandMaterial(Ids::BrickRed, Ids::PlasterWhite, 6), Ids::BrickYellow);
}

TEST(MassingPlannerTest, OutlinesAndVoxelColumns)
{
    const ModuleMask two = ModuleMask::Rect(0, 0, 2, 2);
    const MassingVolume circle(MassingVolume::RoleDrum, MassingVolume::OutlineCircle, 0, 0, 0, 2, 2, 0, 5, two);
    // OutlineTest takes a position inside the volume together with the outline's size, here 48 x
    // 48 for two modules each way. InsideOutline takes columns of the whole building and subtracts
    // the volume's origin itself.
    EXPECT_FALSE(circle.OutlineTest(0, 0, 48, 48));
    EXPECT_TRUE(circle.OutlineTest(24, 24, 48, 48));
    EXPECT_TRUE(circle.InsideOutline(24, 0));
    EXPECT_FALSE(circle.InsideOutline(48, 24));
    const MassingVolume chamfer(MassingVolume::RoleMain, MassingVolume::OutlineChamfer, 4, 1, 1, 2, 2, 0, 5, two);
    // The volume starts at module (1, 1), which is voxel (24, 24). With a chamfer of 4, the first
    // row loses its first four columns: offset 3 is cut off and offset 4 is the first one inside.
    EXPECT_FALSE(chamfer.InsideOutline(24 + 3, 24));
    EXPECT_TRUE(chamfer.InsideOutline(24 + 4, 24));
    EXPECT_FALSE(chamfer.InsideOutline(23, 30)); // west of the volume's origin
    const MassingVolume wide(MassingVolume::RoleDrum, MassingVolume::OutlineWideChamfer, 0, 0, 0, 2, 2, 0, 5, two);
    EXPECT_FALSE(wide.OutlineTest(13, 0, 48, 48)); // cut 48 * 3 / 10 = 14
    EXPECT_TRUE(wide.OutlineTest(14, 0, 48, 48));
    // A taper insets the outline storey by storey: 3 voxels per storey here.
    const MassingVolume taper(MassingVolume::RoleMain, 0, 0, 0, 0, 2, 2, 0, 5, two, 0, 3, 0, 1, 0, 1);
    // The third argument is the storey. The inset is 3 times the storey and acts on x alone, which
    // is why z 0 stays inside throughout. Storey 1 loses columns 0 to 2 on the west, and storey 4
    // keeps columns 12 to 35 of the 48. Storey 9 lies above the volume and gives the same limits
    // as storey 4.
    EXPECT_TRUE(taper.InsideOutline(0, 0, 0));
    EXPECT_FALSE(taper.InsideOutline(2, 0, 1));
    EXPECT_TRUE(taper.InsideOutline(3, 0, 1));
    EXPECT_TRUE(taper.InsideOutline(35, 0, 4)); // the last storey: 12 in from both sides
    EXPECT_FALSE(taper.InsideOutline(36, 0, 4));
    EXPECT_FALSE(taper.InsideOutline(36, 0, 9)); // above the volume the last step holds
    EXPECT_TRUE(taper.InsideOutline(12, 0, 9));
    EXPECT_FALSE(taper.InsideOutline(11, 0, 9));
    // A quarter turn per storey carries the west edge's inset to the north edge.
    const MassingVolume twisted(MassingVolume::RoleMain, 0, 0, 0, 0, 2, 2, 0, 5, two, 0, 3, 0, 1, 64, 1);
    EXPECT_TRUE(twisted.HasProfile());
    EXPECT_TRUE(twisted.InsideOutline(0, 24, 0)); // storey 0: no turn, no inset
    EXPECT_TRUE(taper.InsideOutline(24, 0, 1));
    EXPECT_FALSE(taper.InsideOutline(0, 24, 1));
    // Both volumes have the same inset at storey 1, so the pair of columns shows the turn by
    // itself. The untwisted one keeps (24, 0) and loses (0, 24); after the quarter turn the
    // answers are swapped.
    EXPECT_FALSE(twisted.InsideOutline(24, 0, 1));
    EXPECT_TRUE(twisted.InsideOutline(0, 24, 1));

    PlacementRecipe recipe;
    recipe.Archetype = A::Warehouse;
    recipe.ModulesX = 3;
    recipe.ModulesZ = 2;
    const MassingPlan plan = recipe.Make()->Massing;
    const ModuleMask storey = plan.StoreyMask(0);
    // Three by two modules make 72 x 48 voxels, so (0, 0) and (71, 47) are the extreme columns
    // inside.
    EXPECT_TRUE(plan.InsideVoxel(0, storey, 0, 0));
    EXPECT_TRUE(plan.InsideVoxel(0, storey, 71, 47));
    // Negative columns need their own case: integer division in C++ rounds toward zero, so -1 / 24
    // is 0 and a plain module lookup would take the column for part of the first module.
    EXPECT_FALSE(plan.InsideVoxel(0, storey, -1, 5));
    EXPECT_FALSE(plan.InsideVoxel(0, storey, 5, -1));
    EXPECT_FALSE(plan.InsideVoxel(0, storey, 72, 5));
    // Module (1, 0) covers columns 24 to 47, so column 30 falls into the hole just cut. The answer
    // follows the mask passed in, not the plan's own storey mask.
    EXPECT_FALSE(plan.InsideVoxel(0, storey.Subtract(ModuleMask::Rect(1, 0, 1, 1)), 30, 5));
    EXPECT_FALSE(plan.InsideVoxel(9, plan.StoreyMask(9), 30, 5)); // above the roof
    // OwnerVolume takes a storey and a module position and answers with an index into Volumes, or
    // -1 where no volume stands. Column 3 is the first one past a grid three modules wide.
    EXPECT_EQ(plan.OwnerVolume(0, 2, 1), 0);
    EXPECT_EQ(plan.OwnerVolume(0, 3, 1), -1);
    EXPECT_EQ(plan.OwnerVolume(0, -1, 0), -1);
}

// A storey's columns filled module by module answer as InsideVoxel does column by column, past
// the modules too; where SameInside calls two storeys alike their columns are alike, and a main
// volume that tapers storey by storey makes them differ.
TEST(MassingPlannerTest, StoreyColumnsFilledByModuleAnswerAsEachColumnDoes)
{
    // Alike counts storeys that SameInside calls equal to the one below. Stepped counts storeys
    // with an equal mask whose columns still differ. Both must end above zero in the runs that
    // expect them, or the comparison proved nothing.
    struct Tally {
        std::int32_t Alike = 0, Stepped = 0;
    };
    // A failed ASSERT returns from this lambda alone, so the test goes on with the next plan. The
    // tally is passed in so that the planned and the narrowed buildings are counted apart.
    const auto check = [](const MassingPlan& plan, Tally& tally) {
        // Seven extra voxels each way reach past the last module, where the filled columns must
        // read as outside. The row is addressed as x + w * z with this widened width, so
        // FillInside has to be given the same w and d.
        const std::int32_t w = plan.ModulesX * 24 + 7, d = plan.ModulesZ * 24 + 7;
        std::vector<std::uint8_t> row(static_cast<std::size_t>(w * d)), below;
        ModuleMask belowMask;
        // The loop goes one storey beyond the top on purpose. The row buffer is reused without
        // clearing, so this also shows that FillInside overwrites what the storey below left
        // behind.
        for (std::int32_t s = 0; s <= plan.Storeys; ++s) {
            const ModuleMask mask = plan.StoreyMask(s);
            plan.FillInside(s, mask, w, d, row);
            for (std::int32_t z = 0; z < d; ++z)
                for (std::int32_t x = 0; x < w; ++x)
                    ASSERT_EQ(row[static_cast<std::size_t>(x + w * z)] != 0, plan.InsideVoxel(s, mask, x, z))
                        << "storey " << s << " column " << x << "," << z;
            if (s > 0 && mask == belowMask) {
                // SameInside promises in one direction: if it says yes, the columns must be
                // identical. It may say no for columns that happen to match, and such storeys are
                // counted in neither tally. The question is put for equal masks alone.
                if (plan.SameInside(s, s - 1, mask)) {
                    ++tally.Alike;
                    EXPECT_EQ(row, below) << "storey " << s;
                } else if (row != below) {
                    ++tally.Stepped;
                }
            }
            below = row;
            belowMask = mask;
        }
    };
    Tally planned, tapered;
    for (std::uint8_t style = 0; style <= 4; ++style)
        for (std::int64_t seed = 1; seed <= 6; ++seed) {
            PlacementRecipe recipe;
            recipe.Seed = seed;
            recipe.Archetype = A::ApartmentTower;
            recipe.Style = style;
            recipe.Storeys = 30;
            recipe.ModulesX = 6;
            recipe.ModulesZ = 5;
            const MassingPlan plan = recipe.Make()->Massing;
            check(plan, planned);
            // Works on a copy, because the taper is set by hand on the main volume after planning.
            // The masks stay as they were while the outline narrows, which is the case where
            // comparing masks alone would wrongly call two storeys equal.
            MassingPlan narrowing = plan;
            MassingVolume& main = narrowing.Volumes[static_cast<std::size_t>(narrowing.MainVolume)];
            main.TaperX = 2;
            main.TaperDiv = 1;
            check(narrowing, tapered);
        }
    EXPECT_GT(planned.Alike, 0);
    EXPECT_GT(tapered.Stepped, 0);

    const MassingPlan plan = PlacementRecipe{}.Make()->Massing;
    std::vector<std::uint8_t> tooShort(10);
    // A 4 x 3 area needs 12 entries and the buffer has 10. The fill must refuse it with an error
    // instead of writing past the end.
    EXPECT_THROW(plan.FillInside(0, plan.StoreyMask(0), 4, 3, tooShort), Core::ArgumentError);
}

TEST(MassingPlannerTest, TwinTowersJoinedByABridgeAcrossTheirGap)
{
    // Indexed by the gap width itself, so slot 0 stays unused and the last checks can demand that
    // both widths, 1 and 2, turned up.
    std::int32_t gaps[3] = {};
    for (std::int64_t seed = 1; seed <= 3000; ++seed) {
        PlacementRecipe recipe;
        recipe.Seed = seed;
        recipe.Archetype = A::ApartmentTower;
        recipe.Style = 2;
        recipe.Storeys = 16;
        recipe.ModulesX = 9;
        recipe.ModulesZ = 5;
        recipe.EntranceSide = seed % 2 == 0 ? Direction::West : Direction::North;
        const auto p = recipe.Make();
        const MassingPlan& plan = p->Massing;
        // For this recipe, an entry in Cores marks a twin plan: the second tower brings a core of
        // its own. A twin plan need not have a bridge, so the bridge list is checked separately
        // further down.
        if (plan.Cores.empty())
            continue;
        // Twin towers: the core's half holds the entrance too.
        const MassingVolume& main = plan.Volumes[static_cast<std::size_t>(plan.MainVolume)];
        const GridPoint entrance = p->EntranceModule();
        EXPECT_TRUE(main.Mask.Get(entrance.X, entrance.Z)) << seed;
        EXPECT_TRUE(plan.CourtyardMask.IsEmpty());
        EXPECT_EQ(plan.Setback1, None);
        if (plan.Bridges.empty())
            continue;
        const BridgeLayout& bridge = plan.Bridges[0];
        const MassingVolume& a = plan.Volumes[bridge.VolumeA];
        const MassingVolume& b = plan.Volumes[bridge.VolumeB];
        const MassingVolume& link = plan.Volumes[bridge.BridgeVolume];
        // Columns between the towers: B's first column less the column after A's last. With A on
        // columns 0 to 3 and B starting at 5, the gap is 5 - 4 = 1. The ASSERT that follows also
        // protects the array index.
        const std::int32_t gap = b.ModX0 - (a.ModX0 + a.ModW);
        ASSERT_TRUE(gap == 1 || gap == 2) << seed;
        ++gaps[gap];
        // One row at the core's row, from A's east edge up to B.
        EXPECT_EQ(link.Role, MassingVolume::RoleBridge);
        EXPECT_EQ(link.Mask, ModuleMask::Rect(a.ModX0 + a.ModW, 2, gap, 1)) << seed;
        EXPECT_EQ(link.Storey0, bridge.Storey0);
        EXPECT_GE(bridge.Storey0, 2);
        EXPECT_LE(bridge.Storey0 + bridge.StoreyCount, 16);
        EXPECT_EQ(plan.Roofs[bridge.BridgeVolume].Program, RoofProgram::None);
    }
    EXPECT_GT(gaps[1], 0);
    EXPECT_GT(gaps[2], 0);
}

TEST(MassingPlannerTest, CourtyardsMissTheCoreAndTheLobbyPath)
{
    std::int32_t courts = 0, doors = 0;
    for (std::int64_t seed = 1; seed <= 400; ++seed) {
        PlacementRecipe recipe;
        recipe.Seed = seed;
        recipe.Archetype = seed % 3 == 0 ? A::School : A::ApartmentTower;
        recipe.Style = static_cast<std::uint8_t>(seed % 2 == 0 ? 0 : 3);
        recipe.Storeys = 5;
        // The remainders spread widths over 4 to 8 and depths over 4 to 6 as the seed climbs, and
        // the entrance goes round the four sides.
        recipe.ModulesX = 4 + static_cast<std::int32_t>(seed % 5);
        recipe.ModulesZ = 4 + static_cast<std::int32_t>(seed % 3);
        recipe.EntranceSide = static_cast<Direction>(seed % 4);
        const auto p = recipe.Make();
        const MassingPlan& plan = p->Massing;
        if (plan.CourtyardMask.IsEmpty())
            continue;
        ++courts;
        const GridPoint core = BuildingGeometry::CorePosition(recipe.ModulesX, recipe.ModulesZ);
        const GridPoint entrance = p->EntranceModule();
        EXPECT_FALSE(plan.CourtyardMask.Get(core.X, core.Z)) << seed;
        // The path is rebuilt with the plan's own choice of which leg comes first. Using the other
        // order would give a different L and could report a clash that the planner had avoided.
        const ModuleMask path =
            MassingPlanner::LobbyPathMask(entrance.X, entrance.Z, core.X, core.Z, plan.LobbyPathXFirst);
        EXPECT_TRUE((plan.CourtyardMask & path).IsEmpty()) << seed;
        EXPECT_TRUE((plan.StoreyMask(0) & plan.CourtyardMask).IsEmpty()) << seed;
        for (const FacadeSocket& s : plan.Sockets)
            if (s.Kind == FacadeSocketKind::CourtDoor) {
                ++doors;
                // The door belongs to a built module beside the court and faces into it. The
                // module itself must lie outside the court, and one step in the direction of its
                // face must land inside.
                const GridPoint step = BuildingGeometry::FaceDelta(s.Face);
                EXPECT_FALSE(plan.CourtyardMask.Get(s.ModX, s.ModZ));
                EXPECT_TRUE(plan.CourtyardMask.Get(s.ModX + step.X, s.ModZ + step.Z)) << seed;
            }
    }
    EXPECT_GT(courts, 0);
    // Equal totals over all seeds, so a court without a door, or one with an extra door, shows up
    // here.
    EXPECT_EQ(doors, courts);
    EXPECT_EQ(MassingPlanner::LobbyPathMask(0, 0, 2, 2, false),
              ModuleMask::Rect(0, 0, 1, 3) | ModuleMask::Rect(0, 2, 3, 1));
    EXPECT_EQ(MassingPlanner::LobbyPathMask(0, 0, 2, 2, true),
              ModuleMask::Rect(0, 0, 3, 1) | ModuleMask::Rect(2, 0, 1, 3));
    // The path may also run toward lower coordinates. From (3, 4) to (1, 1) with Z first, it takes
    // column 3 over rows 1 to 4 and then row 1 over columns 1 to 3, sharing the corner (3, 1).
    EXPECT_EQ(MassingPlanner::LobbyPathMask(3, 4, 1, 1, false),
              ModuleMask::Rect(3, 1, 1, 4) | ModuleMask::Rect(1, 1, 3, 1));
}

// Seed is left to the caller, which sets it in a loop or lets FindPlacement overwrite it.
PlacementRecipe SizedArcologyRecipe(std::uint8_t storeys, std::int32_t modulesX, std::int32_t modulesZ)
{
    PlacementRecipe recipe;
    recipe.Archetype = A::Arcology;
    recipe.Style = 2;
    recipe.Storeys = storeys;
    recipe.ModulesX = modulesX;
    recipe.ModulesZ = modulesZ;
    recipe.EntranceSide = Direction::South;
    return recipe;
}

TEST(MassingPlannerTest, ArcologyOfTwoTowersAndTheirBridges)
{
    for (std::int64_t seed = 1; seed <= 8; ++seed) {
        PlacementRecipe recipe = SizedArcologyRecipe(10, 7, 3);
        recipe.Seed = seed;
        const MassingPlan plan = recipe.Make()->Massing;
        ASSERT_EQ(plan.Volumes.size(), 5u) << seed;
        const MassingVolume& plinth = plan.Volumes[0];
        const MassingVolume& main = plan.Volumes[1];
        const MassingVolume& second = plan.Volumes[2];
        EXPECT_EQ(plinth.Role, MassingVolume::RolePodium);
        EXPECT_EQ(plinth.Mask, ModuleMask::Rect(0, 0, 7, 3)); // too shallow for a court
        EXPECT_EQ(main.Role, MassingVolume::RoleMain);
        // The extra parentheses are needed because the preprocessor splits macro arguments at
        // commas inside braces. The layout fills the seven columns: 0 is bare plinth, 1 to 3 the
        // main tower, 4 the gap with the bridges, and 5 to 6 the second tower.
        EXPECT_EQ((GridPoint{main.ModX0, main.ModZ0}), (GridPoint{1, 0}));
        EXPECT_EQ(main.ModW, 3);
        EXPECT_EQ(second.Role, MassingVolume::RoleUpper);
        EXPECT_EQ((GridPoint{second.ModX0, second.ModZ0}), (GridPoint{5, 0}));
        EXPECT_EQ(second.ModW, 2);
        EXPECT_EQ(main.Storey0, plinth.StoreyCount);
        EXPECT_EQ(plan.Cores, (std::vector<CoreLayout>{{5, 1, 0, 10}}));
        EXPECT_EQ(plan.MainVolume, 1);
        // Plinth 2 or 3: the bridges land on storeys 5 and 7 either way, at row 1, column 4.
        ASSERT_EQ(plan.Bridges.size(), 2u);
        // The fields are the two towers' volume indices, the bridge's own volume index, its first
        // storey and its storey count. Reordering Volumes would break these links as well as the
        // roofs, which are looked up by the same index.
        EXPECT_EQ(plan.Bridges[0], (BridgeLayout{1, 2, 3, 5, 1}));
        EXPECT_EQ(plan.Bridges[1], (BridgeLayout{1, 2, 4, 7, 1}));
        EXPECT_EQ(plan.Volumes[3].Mask, ModuleMask().With(4, 1));
        EXPECT_EQ(plan.Volumes[3].Role, MassingVolume::RoleBridge);
        const std::uint8_t crown = (MassingDraw(seed, "arccrown", 0) & 1) != 0 ? 2 : 3;
        EXPECT_EQ(plan.CrownDrum, crown);
        EXPECT_EQ(plan.Roofs[1].Program, RoofProgram::Crown);
        EXPECT_EQ(plan.Roofs[0].Program, RoofProgram::Terrace);
        // Every tower face carries exo ribs and glass bands.
        EXPECT_EQ(std::count_if(plan.Sockets.begin(), plan.Sockets.end(),
                                [](const FacadeSocket& s) { return s.Kind == FacadeSocketKind::ExoRib; }),
                  8);
    }

    // Twelve storeys on a two-storey plinth: bridges on storeys 5 and 8.
    const auto tall = FindPlacement(SizedArcologyRecipe(12, 7, 3), [](const BuildingPlacement& b) {
        // An even draw stands for the lower plinth, which the storey count check below confirms.
        // Fixing it keeps the expected bridge storeys independent of the seed that is found.
        return (MassingDraw(b.Seed, "massing", 8) & 1) == 0;
    });
    ASSERT_NE(tall, nullptr);
    const MassingPlan& plan = tall->Massing;
    EXPECT_EQ(plan.Volumes[0].StoreyCount, 2);
    ASSERT_EQ(plan.Bridges.size(), 2u);
    EXPECT_EQ(plan.Bridges[0].Storey0, 5);
    EXPECT_EQ(plan.Bridges[1].Storey0, 8);

    // Too low or too narrow: one volume.
    EXPECT_EQ(SizedArcologyRecipe(5, 9, 9).Make()->Massing.Volumes.size(), 1u);
    EXPECT_EQ(SizedArcologyRecipe(20, 6, 9).Make()->Massing.Volumes.size(), 1u);
}

TEST(MassingPlannerTest, ArcologyCourtAvoidsCoresPathAndBridge)
{
    for (std::int64_t seed = 1; seed <= 30; ++seed) {
        PlacementRecipe recipe = SizedArcologyRecipe(7, 9, 5); // too low for a monument
        recipe.Seed = seed;
        const auto p = recipe.Make();
        const MassingPlan& plan = p->Massing;
        ASSERT_FALSE(plan.CourtyardMask.IsEmpty()) << seed;
        EXPECT_EQ(plan.CourtyardMask.Count(), 4);
        const GridPoint core = BuildingGeometry::CorePosition(9, 5);
        const GridPoint entrance = p->EntranceModule();
        EXPECT_FALSE(plan.CourtyardMask.Get(core.X, core.Z));
        for (const CoreLayout& c : plan.Cores)
            EXPECT_FALSE(plan.CourtyardMask.Get(c.ModX, c.ModZ));
        EXPECT_TRUE((plan.CourtyardMask &
                     MassingPlanner::LobbyPathMask(entrance.X, entrance.Z, core.X, core.Z, plan.LobbyPathXFirst))
                        .IsEmpty());
        // Goes through the volumes one by one, bridges included, so no storey of the building
        // covers the court.
        for (const MassingVolume& v : plan.Volumes)
            EXPECT_TRUE((v.Mask & plan.CourtyardMask).IsEmpty());
    }
}

TEST(MassingPlannerTest, ArcologyMonument)
{
    std::int32_t round = 0;
    for (std::int64_t seed = 1; seed <= 12; ++seed) {
        PlacementRecipe recipe = SizedArcologyRecipe(12, 9, 9);
        recipe.Seed = seed;
        const auto p = recipe.Make();
        const MassingPlan& plan = p->Massing;
        ASSERT_EQ(plan.Volumes.size(), 3u) << seed;
        const MassingVolume& shaft = plan.Volumes[1];
        const MassingVolume& drum = plan.Volumes[2];
        EXPECT_EQ(plan.Volumes[0].Role, MassingVolume::RolePodium);
        EXPECT_EQ(shaft.Role, MassingVolume::RoleMain);
        EXPECT_EQ(drum.Role, MassingVolume::RoleDrum);
        // Bit 8 of the draw adds a storey to a base of two. In a building of 12 the drum thus
        // starts at storey 10 or 9, and the shaft must end exactly there.
        const std::int32_t drumStoreys = 2 + static_cast<std::int32_t>((MassingDraw(seed, "arcoscale", 0) >> 8) & 1);
        EXPECT_EQ(drum.StoreyCount, drumStoreys) << seed;
        EXPECT_EQ(drum.Storey0, 12 - drumStoreys);
        EXPECT_EQ(shaft.Storey0 + shaft.StoreyCount, drum.Storey0);
        EXPECT_EQ((GridPoint{shaft.ModX0, shaft.ModZ0}), (GridPoint{1, 1}));
        EXPECT_EQ(plan.CrownDrum, drum.Outline == MassingVolume::OutlineCircle ? 3 : 0);
        round += drum.Outline == MassingVolume::OutlineCircle ? 1 : 0;
        // The drum keeps the whole atrium well, which no stair opens onto.
        const AtriumTowers::Well well = AtriumTowers::CandidateWell(9, 9);
        ASSERT_TRUE(well.Found);
        EXPECT_TRUE(MassingPlanner::DrumKeepsWellBand(drum.Mask, 9, 9));
        EXPECT_TRUE(AtriumTowers::MonumentWellContains(*p, well.Rect.X, well.Rect.Z));
        EXPECT_FALSE(AtriumTowers::MonumentWellContains(*p, 0, 0));
        const GridPoint core = BuildingGeometry::CorePosition(9, 9);
        // Finds the module that people step onto when leaving the core. If it counted as part of
        // the well, the core would open onto a void instead of a floor.
        const GridPoint step = BuildingGeometry::FaceDelta(BuildingGeometry::CoreMouthFace(*p, core.X, core.Z, 0, 12));
        EXPECT_FALSE(AtriumTowers::MonumentWellContains(*p, core.X + step.X, core.Z + step.Z));
        EXPECT_EQ(plan.Roofs[1].Program, RoofProgram::Terrace);
        EXPECT_EQ(plan.Roofs[2].Program, RoofProgram::None);
    }
    EXPECT_GT(round, 0);
}

TEST(MassingPlannerTest, LandmarkPlinthDrumAndLantern)
{
    PlacementRecipe recipe;
    recipe.Archetype = A::Landmark;
    recipe.Storeys = 4;
    recipe.ModulesX = 5;
    recipe.ModulesZ = 5;
    for (std::int64_t seed = 1; seed <= 10; ++seed) {
        recipe.Seed = seed;
        const MassingPlan plan = recipe.Make()->Massing;
        ASSERT_EQ(plan.Volumes.size(), 3u);
        EXPECT_EQ(plan.Volumes[0].Storey0, 0);
        EXPECT_EQ(plan.Volumes[0].StoreyCount, 2);
        EXPECT_EQ(plan.Volumes[1].Storey0, 2);
        EXPECT_EQ(plan.Volumes[1].StoreyCount, 1);
        EXPECT_EQ(plan.Volumes[2].Storey0, 3);
        EXPECT_EQ(plan.Volumes[2].StoreyCount, 1);
        EXPECT_EQ((GridPoint{plan.Volumes[2].ModX0, plan.Volumes[2].ModZ0}), (GridPoint{0, 1}));
        const std::uint8_t outline = plan.Volumes[1].Outline;
        // An outline of 0 maps to crown drum 3, and any other outline is used as the crown value
        // directly.
        EXPECT_EQ(plan.CrownDrum, outline == 0 ? 3 : outline) << seed;
        EXPECT_EQ(plan.Roofs[2].Program, RoofProgram::Crown);
        EXPECT_EQ(plan.Roofs[1].Program, RoofProgram::Terrace);
    }
    // Three storeys are one too few for the 2 + 1 + 1 split above, so the landmark falls back to a
    // single volume.
    recipe.Storeys = 3;
    EXPECT_EQ(recipe.Make()->Massing.Volumes.size(), 1u);
}

// Random placements as the parcel planner makes them: grids from ModuleGrid, every archetype and style.
std::vector<PlacementRecipe> RandomRecipes(std::uint64_t seed, std::int32_t count)
{
    Core::Determinism::DeterministicRng rng(seed);
    std::vector<PlacementRecipe> recipes;
    // Counts accepted recipes, since rejected malls are skipped without being stored. A rejected
    // one has already used up its draws, so adding, removing or reordering a draw changes all the
    // recipes that follow.
    while (static_cast<std::int32_t>(recipes.size()) < count) {
        PlacementRecipe recipe;
        recipe.Seed = static_cast<std::int64_t>(rng.NextUInt64());
        recipe.Archetype = static_cast<A>(rng.NextInt(BuildingArchetypeCount));
        recipe.Style = static_cast<std::uint8_t>(rng.NextInt(6));
        recipe.Storeys = static_cast<std::uint8_t>(rng.NextInt(60) + 1);
        recipe.TileW = rng.NextInt(4) + 1;
        recipe.TileD = rng.NextInt(4) + 1;
        // Mega blocks stand on at least two tiles each way.
        if (recipe.Archetype == A::Mall && (recipe.TileW >= 3 || recipe.TileD >= 3) &&
            std::min(recipe.TileW, recipe.TileD) < 2)
            continue;
        // The grid depends on archetype, tiles and seed, so it can be worked out only after those
        // are set. Picking module counts freely could give grids that do not fit the lot.
        const GridPoint grid = BuildingGeometry::ModuleGrid(recipe.Archetype, recipe.TileW, recipe.TileD,
                                                            static_cast<std::uint64_t>(recipe.Seed));
        recipe.ModulesX = grid.X;
        recipe.ModulesZ = grid.Z;
        recipe.EntranceSide = static_cast<Direction>(rng.NextInt(4));
        recipe.FacesStreet = rng.NextInt(2) == 1;
        recipe.Ruined = rng.NextInt(10) == 0;
        recipes.push_back(recipe);
    }
    return recipes;
}

TEST(MassingPlannerTest, RandomPlacementsStayOnTheirLotAndNeverGrowAboveASetback)
{
    std::int32_t withSetbacks = 0;
    for (const PlacementRecipe& recipe : RandomRecipes(0x6d617373, 1500)) {
        const auto p = recipe.Make();
        const MassingPlan& plan = p->Massing;
        // Adds the placement's description to any failure in this iteration, which is what
        // identifies the failing recipe among the 1500.
        SCOPED_TRACE(p->ToString());
        const ModuleMask lot = ModuleMask::Rect(0, 0, p->ModulesX, p->ModulesZ);
        ASSERT_FALSE(plan.Volumes.empty());
        ASSERT_EQ(plan.Roofs.size(), plan.Volumes.size());
        ASSERT_GE(plan.MainVolume, 0);
        ASSERT_LT(plan.MainVolume, static_cast<std::int32_t>(plan.Volumes.size()));
        for (const MassingVolume& v : plan.Volumes) {
            EXPECT_TRUE(Within(v.Mask, ModuleMask::Rect(v.ModX0, v.ModZ0, v.ModW, v.ModD))) << v.ToString();
            EXPECT_TRUE(Within(v.Mask, lot)) << v.ToString();
            EXPECT_GT(v.StoreyCount, 0) << v.ToString();
            EXPECT_LE(v.Storey0 + v.StoreyCount, p->Storeys) << v.ToString();
        }
        EXPECT_TRUE(Within(plan.CourtyardMask, lot));
        for (std::int32_t s = 0; s < p->Storeys; ++s) {
            const ModuleMask mask = plan.StoreyMask(s);
            EXPECT_TRUE(Within(mask, lot)) << "storey " << s;
            EXPECT_TRUE((mask & plan.CourtyardMask).IsEmpty()) << "storey " << s;
            const std::int32_t k = plan.InsetOf(s);
            // Applies to inset storeys alone, as other forms may reach beyond the storey below,
            // such as shifted stack segments. An inset of k removes k modules from each side: a 6
            // x 6 lot with k = 2 leaves 2 x 2 at (2, 2).
            if (k > 0) {
                EXPECT_TRUE(Within(mask, ModuleMask::Rect(k, k, p->ModulesX - 2 * k, p->ModulesZ - 2 * k)));
                if (s > 0) {
                    EXPECT_TRUE(Within(mask, plan.StoreyMask(s - 1))) << "storey " << s << " grows above a setback";
                }
            }
        }
        EXPECT_TRUE(plan.StoreyMask(p->Storeys).IsEmpty());
        withSetbacks += plan.Setback1 != None ? 1 : 0;

        // The ground floor holds the main core, and the rules that read the plan answer.
        const GridPoint core = BuildingGeometry::CorePosition(p->ModulesX, p->ModulesZ);
        EXPECT_TRUE(plan.StoreyMask(0).Get(core.X, core.Z));
        const Direction face = BuildingGeometry::CoreMouthFace(*p, core.X, core.Z, 0, p->Storeys);
        EXPECT_LE(static_cast<std::int32_t>(face), 3);
        EXPECT_LE(BuildingGeometry::LiftServedStoreys(*p), p->Storeys);
        const AtriumTowers::Well well = AtriumTowers::TryGetWell(*p);
        if (well.Found) {
            // The rectangle is half-open: X + W is the first column outside it. The core must miss
            // it on at least one axis, or the well would cut through the core.
            EXPECT_FALSE(well.Rect.X <= core.X && core.X < well.Rect.X + well.Rect.W && well.Rect.Z <= core.Z &&
                         core.Z < well.Rect.Z + well.Rect.D);
        }
        const std::vector<BuildingPlacement::EntranceLayout> doors = p->Entrances();
        ASSERT_FALSE(doors.empty());
        for (const BuildingPlacement::EntranceLayout& door : doors) {
            EXPECT_GE(door.X, 0);
            EXPECT_LT(door.X, p->Width);
            EXPECT_GE(door.Z, 0);
            EXPECT_LT(door.Z, p->Depth);
        }
    }
    EXPECT_GT(withSetbacks, 0);
}

TEST(MassingPlannerTest, TheSameSeedGivesTheSameMassing)
{
    const std::vector<PlacementRecipe> recipes = RandomRecipes(0x73616d65, 400);
    std::int32_t differ = 0;
    for (const PlacementRecipe& recipe : recipes) {
        const MassingPlan first = recipe.Make()->Massing;
        EXPECT_EQ(recipe.Make()->Massing, first);
        PlacementRecipe other = recipe;
        other.Seed = recipe.Seed + 1;
        // A neighbouring seed may still give an equal plan, because some forms do not depend on
        // it. The test therefore asks for more than 50 differences among the 400 recipes, not for
        // one in each.
        differ += other.Make()->Massing == first ? 0 : 1;
    }
    // Most archetypes and styles draw their programmes from the seed.
    EXPECT_GT(differ, 50);
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Structures
