/*
 * Runs the arcology and rail hall stamping steps one at a time on a canvas and checks the voxels
 * they leave. Most tests make a placement from a recipe, put a Canvas over it, sometimes fill it
 * with a known material, call one stamping function and then read single voxels or count a
 * material over the whole model. The counts catch stray voxels that spot checks would miss. Canvas
 * coordinates are local to the building, while rail cutouts are given in world coordinates. The
 * last test goes through the complete Stamp call instead.
 */
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "core/Errors.hpp"
#include "core/Voxels/MaterialIds.hpp"
#include "fixtures/PlacementFixture.hpp"
#include "worldgen/structures/BuildingInteriorPlan.hpp"
#include "worldgen/structures/BuildingStamper.hpp"
#include "worldgen/structures/RoomPlanner.hpp"

namespace Kestrelmoor::WorldGen::Structures {
namespace {

namespace M = Core::Voxels::MaterialIds;
using Canvas = BuildingStamper::Canvas;
using TestFixtures::PlacementRecipe;
using Wfc::Direction;

// Counts over the complete voxel array, margin included. With material 0 it counts air, so a count
// equal to the array's size proves that nothing was stamped.
std::int64_t Tally(const Canvas& c, std::uint16_t material)
{
    std::int64_t n = 0;
    for (const std::uint16_t v : c.Model.Voxels)
        n += v == material ? 1 : 0;
    return n;
}

// Four by four modules make a footprint of 96 by 96 voxels; the tests vary just the storey count.
PlacementRecipe ArcologyRecipe(std::uint8_t storeys)
{
    PlacementRecipe r;
    r.Seed = 20;
    r.Archetype = BuildingArchetype::Arcology;
    r.Style = 2;
    r.Storeys = storeys;
    r.ModulesX = 4;
    r.ModulesZ = 4;
    r.TileW = 2;
    r.TileD = 2;
    return r;
}

// The mask fills the whole rectangle, even when the outline given is a circle, so outline and mask
// are independent inputs here.
MassingVolume Block(std::uint8_t role, std::uint8_t outline, std::uint8_t x, std::uint8_t z, std::uint8_t w,
                    std::uint8_t d, std::uint8_t storey0, std::uint8_t count)
{
    return MassingVolume(role, outline, 0, x, z, w, d, storey0, count, ModuleMask::Rect(x, z, w, d));
}

// The root is rounded down and is 0 for negative input. 12544 is 112 squared, so 12543 must still
// give 111. The pair near 2^62 differs by one, which a double cannot resolve at that size, so a
// plain floating-point root would give both the same answer.
TEST(BuildingStamperArcologyTest, IntegerSquareRoots)
{
    struct Case {
        std::int64_t X;
        std::int64_t Root;
    };
    const Case cases[] = {{0, 0},
                          {-1, 0},
                          {-1000000, 0},
                          {1, 1},
                          {15, 3},
                          {16, 4},
                          {12543, 111},
                          {12544, 112},
                          {4611686014132420608LL, 2147483646LL},
                          {4611686014132420609LL, 2147483647LL},
                          {9223372036854775807LL, 3037000499LL}};
    for (const Case k : cases)
        EXPECT_EQ(BuildingStamper::Isqrt(k.X), k.Root) << k.X;
}

// The volume covers x and z 24 to 71 on storeys 1 to 7. The sockets name storey 3 alone, yet ribs
// and bands are laid out over the volume's full height. The WindowRhythm socket on the east face
// must add nothing.
TEST(BuildingStamperArcologyTest, RibsEveryEightVoxelsAndGlassBandsEveryThirdStorey)
{
    const auto p = ArcologyRecipe(10).Make();
    const MassingVolume v = Block(MassingVolume::RoleMain, MassingVolume::OutlineRect, 1, 1, 2, 2, 1, 7);
    const std::vector<MassingVolume> volumes{v};
    const std::vector<FacadeSocket> sockets{{0, Direction::North, 3, 1, FacadeSocketKind::ExoRib, 2, 1},
                                            {0, Direction::South, 3, 1, FacadeSocketKind::GlassBand, 0, 0},
                                            {0, Direction::East, 0, 7, FacadeSocketKind::WindowRhythm, 0, 0}};
    Canvas c(*p, false);
    const std::int32_t h = p->StoreyHeight;
    // The south wall of the volume (z = 71), all but its last column.
    for (std::int32_t y = c.Y0(1); y < c.Y0(8); ++y)
        for (std::int32_t x = 24; x < 71; ++x)
            c.Set(x, y, 71, p->FacadeMaterial);
    BuildingStamper::StampArcologyFeatures(c, volumes, sockets);
    // Ribs one voxel north of z = 24, from x = 26 every 8 while x <= 69, one above the roof.
    for (std::int32_t x = 20; x <= 75; ++x) {
        // This gives x = 26, 34, 42, 50, 58 and 66; the next would be 74, past the limit of 69.
        const bool rib = x >= 26 && x <= 69 && (x - 26) % 8 == 0;
        EXPECT_EQ(c.Get(x, c.Y0(1) + 1, 23), rib ? M::Metal : std::uint16_t{0}) << x;
    }
    EXPECT_EQ(c.Get(66, c.Y0(8) + 1, 23), M::Metal);
    EXPECT_EQ(c.Get(66, c.Y0(8) + 2, 23), 0);
    EXPECT_EQ(c.Get(66, c.Y0(1), 23), 0);
    // Six ribs, each running from one above the volume's floor to one above its top, which is 7 *
    // h + 1 voxels.
    EXPECT_EQ(Tally(c, M::Metal), 6 * (7 * h + 1));
    // Bands on the volume's second and fifth storeys (1-based), at mid-storey, where not air.
    for (std::int32_t s = 1; s < 8; ++s) {
        const bool band = s == 2 || s == 5;
        for (const std::int32_t y : {c.Y0(s) + h / 2, c.Y0(s) + h / 2 + 1})
            EXPECT_EQ(c.Get(40, y, 71), band ? M::Glass : p->FacadeMaterial) << s;
        EXPECT_EQ(c.Get(40, c.Y0(s) + h / 2 - 1, 71), p->FacadeMaterial);
        EXPECT_EQ(c.Get(71, c.Y0(s) + h / 2, 71), 0) << "air stays air";
    }
    // Two storeys with two rows each, over the 47 columns of wall that were filled (x 24 to 70).
    EXPECT_EQ(Tally(c, M::Glass), 2 * 2 * 47);
    // Any other archetype gets nothing from the same sockets.
    PlacementRecipe tower = ArcologyRecipe(10);
    tower.Archetype = BuildingArchetype::Landmark;
    const auto q = tower.Make();
    // This canvas starts empty, so ribs stamped by mistake would show up in the count of air.
    Canvas other(*q, false);
    BuildingStamper::StampArcologyFeatures(other, volumes, sockets);
    EXPECT_EQ(Tally(other, 0), static_cast<std::int64_t>(other.Model.Voxels.size()));
}

// The stair rises one voxel per row, so a storey of height h takes h steps. A well two modules
// wide holds a stair of 40 and one of a single module a stair of 16, both leaving four voxels at
// each side. An empty well gets no stair at all.
TEST(BuildingStamperArcologyTest, GrandStairWidthsAndDirection)
{
    const auto p = ArcologyRecipe(4).Make();
    const std::int32_t h = p->StoreyHeight, fy = p->FloorY;
    struct Case {
        ModuleRect Well;
        // Start is the row of the first step and Step the direction in which the stair climbs
        // along Z.
        std::int32_t Width; // 0: no stair
        std::int32_t Start;
        std::int32_t Step;
    };
    const Case cases[] = {{{1, 1, 2, 2}, 40, 2, 1}, {{1, 2, 1, 1}, 16, 93, -1}, {{1, 1, 0, 2}, 0, 0, 0}};
    for (const Case& k : cases) {
        Canvas c(*p, false);
        BuildingStamper::StampArcologyGrandStair(c, k.Well);
        if (k.Width == 0) {
            EXPECT_EQ(Tally(c, M::StairStone), 0);
            continue;
        }
        // Centres the stair in the well: (48 - 40) / 2 + 24 = 28 for the wide one, and (24 - 16) /
        // 2 + 24 = 28 for the narrow one.
        const std::int32_t xs = (24 * k.Well.W - k.Width) / 2 + 24 * k.Well.X;
        EXPECT_EQ(Tally(c, M::StairStone), h * k.Width) << k.Width;
        for (std::int32_t i = 1; i <= h; ++i) {
            const std::int32_t z = k.Start + (i - 1) * k.Step;
            EXPECT_EQ(c.Get(xs, fy + i, z), M::StairStone) << i;
            EXPECT_EQ(c.Get(xs + k.Width - 1, fy + i, z), M::StairStone);
            EXPECT_EQ(c.Get(xs + k.Width, fy + i, z), 0);
            // Each tread rests on concrete, one voxel below it.
            EXPECT_EQ(c.Get(xs, fy + i - 1, z), M::Concrete);
            // The rails stand just outside the stair's width, one voxel above the tread.
            EXPECT_EQ(c.Get(xs - 1, fy + i + 1, z), i >= 3 ? M::Metal : std::uint16_t{0}) << "handrails from step 3";
            EXPECT_EQ(c.Get(xs + k.Width, fy + i + 1, z), i >= 3 ? M::Metal : std::uint16_t{0});
        }
    }
    // Headroom: ten voxels over every step and over three rows past the top.
    Canvas c(*p, false);
    // Fills the space with stone up to two voxels above the highest cleared layer, so that the
    // cut's upper edge can be seen.
    for (std::int32_t z = 0; z < p->Depth; ++z)
        for (std::int32_t x = 24; x < 72; ++x)
            for (std::int32_t y = fy; y <= fy + h + 12; ++y)
                c.Set(x, y, z, M::Stone);
    BuildingStamper::StampArcologyGrandStair(c, {1, 1, 2, 2});
    // The first tread is at fy + 1, so its ten voxels of headroom end at fy + 11.
    EXPECT_EQ(c.Get(30, fy + 11, 2), 0);
    EXPECT_EQ(c.Get(30, fy + 12, 2), M::Stone);
    // The top step lies in row h + 1, so the three cleared rows beyond it are h + 2 to h + 4, and
    // h + 5 must still be stone.
    for (const std::int32_t z : {2 + h, 4 + h}) {
        EXPECT_EQ(c.Get(30, fy + h + 1, z), 0);
        EXPECT_EQ(c.Get(30, fy + h + 10, z), 0);
        EXPECT_EQ(c.Get(30, fy + h + 11, z), M::Stone);
    }
    EXPECT_EQ(c.Get(30, fy + h + 1, 5 + h), M::Stone);
}

// The water falls from the floor of the top storey to a basin on storey 1, centred on the well's
// middle at z = 48. The lip is seven voxels wide, and the sheet beneath it five.
TEST(BuildingStamperArcologyTest, WaterfallLipSheetAndBasin)
{
    const auto p = ArcologyRecipe(6).Make();
    Canvas c(*p, false);
    BuildingStamper::StampArcologyWaterfall(c, {1, 1, 2, 2});
    const std::int32_t top = c.Y0(5), low = c.Y0(1);
    for (std::int32_t z = 45; z <= 51; ++z)
        EXPECT_EQ(c.Get(26, top, z), M::StairStone);
    EXPECT_EQ(c.Get(26, top, 44), 0);
    EXPECT_EQ(c.Get(25, top - 1, 48), M::Water);
    EXPECT_EQ(c.Get(26, low + 2, 50), M::Water);
    EXPECT_EQ(c.Get(26, low + 2, 51), 0);
    // The sheet is two voxels thick, at x 25 and 26, so x 27 is dry above the basin.
    EXPECT_EQ(c.Get(27, low + 10, 48), 0);
    EXPECT_EQ(c.Get(24, low + 1, 48), M::StairStone) << "the basin's rim";
    EXPECT_EQ(c.Get(29, low + 1, 48), M::StairStone);
    EXPECT_EQ(c.Get(27, low + 1, 44), M::StairStone);
    EXPECT_EQ(c.Get(27, low + 1, 47), M::Water);
    // The sheet is 2 by 5 and runs from low + 2 to top - 1, and the basin adds one layer of 4 by 7
    // inside its rim.
    EXPECT_EQ(Tally(c, M::Water), 2 * 5 * (top - low - 2) + 4 * 7);
}

// The crown replaces the upper part of the drum: what stands above the new shell is cleared, the
// storeys beneath it stay, and doors are spared. Heights are measured from e, the floor of the
// drum's lowest storey.
TEST(BuildingStamperArcologyTest, DomeOverARoundDrumAndNoCrownForShortBuildings)
{
    // Ten storeys of 20, a round drum of 4 x 4 modules on the top two: cap 27, base 27; the middle
    // of an even-sided drum lies between voxels, so the highest column stands one under base + cap.
    const auto p = ArcologyRecipe(10).Make();
    const MassingVolume drum = Block(MassingVolume::RoleDrum, MassingVolume::OutlineCircle, 0, 0, 4, 4, 8, 2);
    Canvas c(*p, false);
    const std::int32_t e = c.Y0(8), roof = p->RoofY;
    ASSERT_EQ(roof, e + 40);
    for (std::int32_t z = 0; z < 96; ++z)
        for (std::int32_t x = 0; x < 96; ++x) {
            // A full roof slab at e + 40 and one layer of facade at e + 1 give the crown something
            // to clear and something to keep.
            c.Set(x, roof, z, p->RoofMaterial);
            c.Set(x, e + 1, z, p->FacadeMaterial);
        }
    // A door above the shell's edge, which is at e + 27 here.
    c.Set(0, e + 30, 10, M::DoorWood);
    BuildingStamper::StampArcologyCrown(c, drum);
    // Height above e of the topmost voxel of any material, or 0 for an empty column. The scan
    // starts one below MaxY because the maximum is exclusive.
    const auto highest = [&](std::int32_t x, std::int32_t z) {
        for (std::int32_t y = static_cast<std::int32_t>(c.Model.Bounds.MaxY) - 1; y > e; --y)
            if (c.Get(x, y, z) != 0)
                return y - e;
        return 0;
    };
    EXPECT_EQ(highest(47, 47), 53);
    EXPECT_EQ(highest(48, 48), 53);
    // A piece of roof slab left behind would read 40 here, so 27 also shows that the slab was
    // cleared over the rim.
    EXPECT_EQ(highest(47, 0), 27 + 0) << "the rim of the rectangle stands at base";
    EXPECT_EQ(highest(0, 0), 27);
    EXPECT_LT(highest(30, 47), 53);
    EXPECT_GT(highest(30, 47), 27);
    EXPECT_EQ(c.Get(47, e + 53, 47), M::Glass);
    EXPECT_EQ(c.Get(48, e + 53, 48), M::Metal) << "the 6-voxel grid";
    EXPECT_EQ(c.Get(47, roof, 47), 0) << "the roof slab opens under the high dome";
    EXPECT_EQ(c.Get(47, roof + 2, 47), 0);
    EXPECT_EQ(c.Get(2, roof, 2), 0) << "cleared above the shell";
    EXPECT_EQ(c.Get(2, e + 1, 2), p->FacadeMaterial) << "the drum's storeys stay below it";
    EXPECT_EQ(c.Get(0, e + 30, 10), M::DoorWood) << "doors survive the clearing";
    // The gallery is three voxels wide outside the drum, with its floor at e and a metal railing
    // on the outer edge.
    EXPECT_EQ(c.Get(-1, e, 10), M::Concrete) << "the gallery";
    EXPECT_EQ(c.Get(-3, e, -3), M::Concrete);
    EXPECT_EQ(c.Get(-3, e + 2, 50), M::Metal);
    EXPECT_EQ(c.Get(-2, e + 1, 50), 0);
    // No gaps: every column of the shell reaches down to one above each neighbour's surface.
    const auto lowest = [&](std::int32_t x, std::int32_t z) {
        for (std::int32_t y = e + 2; y < e + 60; ++y)
            if (c.Get(x, y, z) == M::Glass || c.Get(x, y, z) == M::Metal)
                return y - e;
        return 0;
    };
    std::int32_t gaps = 0;
    for (std::int32_t z = 0; z < 95; ++z)
        for (std::int32_t x = 0; x < 95; ++x) {
            // A hole opens where a column's lowest shell voxel is more than one above its
            // neighbour's top: 40 beside 39 closes, 40 beside 38 leaves a gap. Only steps towards
            // higher x and z are compared.
            gaps += lowest(x, z) > highest(x + 1, z) + 1 ? 1 : 0;
            gaps += lowest(x, z) > highest(x, z + 1) + 1 ? 1 : 0;
        }
    EXPECT_EQ(gaps, 0);
    // A drum of one storey, or a building of two storeys: no crown at all.
    const MassingVolume flat = Block(MassingVolume::RoleDrum, MassingVolume::OutlineCircle, 0, 0, 4, 4, 9, 1);
    Canvas none(*p, false);
    BuildingStamper::StampArcologyCrown(none, flat);
    EXPECT_EQ(Tally(none, 0), static_cast<std::int64_t>(none.Model.Voxels.size()));
    // Here the drum does have two storeys, but so does the whole building, and that is too low for
    // a crown.
    const auto low = ArcologyRecipe(2).Make();
    Canvas two(*low, false);
    BuildingStamper::StampArcologyCrown(two,
                                        Block(MassingVolume::RoleDrum, MassingVolume::OutlineCircle, 0, 0, 4, 4, 0, 2));
    EXPECT_EQ(Tally(two, 0), static_cast<std::int64_t>(two.Model.Voxels.size()));
}

// A rectangular drum gets a barrel shape with its ridge along X, so height depends on z alone. The
// drum covers z 24 to 71, and the ridge stands at 30 + 24 - 1 = 53 because its middle falls
// between two voxels.
TEST(BuildingStamperArcologyTest, VaultOverASquareDrumRunsAlongX)
{
    const auto p = ArcologyRecipe(10).Make();
    const MassingVolume drum = Block(MassingVolume::RoleDrum, MassingVolume::OutlineRect, 0, 1, 4, 2, 8, 2);
    Canvas c(*p, false);
    BuildingStamper::StampArcologyCrown(c, drum);
    const std::int32_t e = c.Y0(8);
    const auto highest = [&](std::int32_t x, std::int32_t z) {
        for (std::int32_t y = static_cast<std::int32_t>(c.Model.Bounds.MaxY) - 1; y > e; --y)
            if (c.Get(x, y, z) != 0)
                return y - e;
        return 0;
    };
    // 48 deep: cap 24, base 30, the doubled radius 48; the same profile in every x.
    EXPECT_EQ(highest(1, 47), 53);
    EXPECT_EQ(highest(90, 47), 53);
    // In doubled units z = 24 is 47 from the middle at 95. The root of 48 * 48 - 47 * 47 = 95
    // rounds down to 9, half of that is 4, and 30 + 4 = 34.
    EXPECT_EQ(highest(50, 24), 34) << "the vault meets the long walls above its base";
    EXPECT_EQ(highest(50, 30), highest(7, 30));
    EXPECT_EQ(Tally(c, M::Concrete), 0) << "no gallery round a square drum";
}

// Holds the placement by shared pointer so that it lives as long as the canvas built on a
// reference to it.
struct HallFixture {
    std::shared_ptr<const BuildingPlacement> Placement;
    RailCutout Cutout;
};

// A building 96 long along X and 72 deep, three storeys, the track along its middle (z = 36).
HallFixture Hall(std::int32_t deckAboveFloor, std::int32_t anchor)
{
    PlacementRecipe r;
    r.Storeys = 3;
    r.ModulesX = 4;
    r.ModulesZ = 3;
    r.TileW = 2;
    r.TileD = 2;
    r.OriginX = 1000;
    r.OriginZ = -500;
    HallFixture f{r.Make(), {}};
    f.Cutout.AlongX = true;
    // Cross and Anchor are world coordinates, so the building's origin is added to the local
    // positions.
    f.Cutout.Cross = -500 + 36;
    f.Cutout.Anchor = 1000 + anchor;
    f.Cutout.DeckTop = f.Placement->FloorY + deckAboveFloor;
    f.Cutout.FlankStorey = 0;
    return f;
}

// The building is solid stone at first, so each 0 is a voxel the hall cut out and each stone one
// it left. The first and last two columns along the track are portals, open to 14 voxels either
// side, while the hall between them reaches 26.
TEST(BuildingStamperArcologyTest, RailHallPortalsCeilingLightsAndTerraces)
{
    const HallFixture f = Hall(10, 40);
    const BuildingPlacement& p = *f.Placement;
    Canvas c(p, false);
    const std::int32_t deck = f.Cutout.DeckTop;
    for (std::int32_t y = p.FloorY; y < p.RoofY; ++y)
        for (std::int32_t z = 0; z < p.Depth; ++z)
            for (std::int32_t x = 0; x < p.Width; ++x)
                c.Set(x, y, z, M::Stone);
    BuildingStamper::StampRailCutout(c, f.Cutout);
    // Reads by distance along the track, signed offset from its middle line and height, so the
    // checks can treat both sides alike.
    const auto at = [&](std::int32_t a, std::int32_t off, std::int32_t y) { return c.Get(a, y, 36 + off); };
    for (const std::int32_t a : {0, 1, 94, 95}) {
        EXPECT_EQ(at(a, 14, deck + 17), 0) << "portal " << a;
        EXPECT_EQ(at(a, -14, deck - 1), 0);
        EXPECT_EQ(at(a, 15, deck + 5), M::Stone);
        // The ceiling sits at deck + 18, just above the opening, which ends at deck + 17.
        EXPECT_EQ(at(a, 0, f.Cutout.CeilingY()), M::Stone) << "no ceiling at the portals";
    }
    for (std::int32_t a = 2; a <= 93; ++a) {
        EXPECT_EQ(at(a, 20, deck + 17), 0) << a;
        EXPECT_EQ(at(a, -26, deck + 17), 0);
        EXPECT_EQ(at(a, 27, deck + 17), M::Stone);
        const bool light = a % 16 == 8;
        EXPECT_EQ(at(a, 7, f.Cutout.CeilingY()), light ? M::TunnelLight : M::Concrete) << a;
        EXPECT_EQ(at(a, -6, f.Cutout.CeilingY()), light ? M::TunnelLight : M::Concrete);
        EXPECT_EQ(at(a, 9, f.Cutout.CeilingY()), M::Concrete);
        EXPECT_EQ(at(a, 26, f.Cutout.CeilingY()), M::Concrete);
    }
    // Six positions along the track, each with six light voxels across it.
    EXPECT_EQ(Tally(c, M::TunnelLight), 6 * 6) << "at a = 8, 24, 40, 56, 72 and 88";
    // Terraces at the deck, 5 and 10 below it (the flank storey's floor), each three deep.
    struct Step {
        std::int32_t Off;
        std::int32_t Level;
    };
    for (const Step s : {Step{24, deck}, Step{25, deck - 5}, Step{26, deck - 10}})
        for (const std::int32_t side : {-1, 1}) {
            const std::int32_t off = side * s.Off;
            EXPECT_EQ(at(50, off, s.Level), M::Concrete) << s.Off;
            // Each step is three layers thick, from its level down to level - 2.
            EXPECT_EQ(at(50, off, s.Level - 2), M::Concrete);
            EXPECT_EQ(at(50, off, s.Level + 1), 0);
            EXPECT_EQ(at(50, off, s.Level + 9), 0);
        }
    // The lowest step's layers are deck - 10 to deck - 12, so the concrete must have ended by deck
    // - 13.
    EXPECT_NE(at(50, 26, deck - 13), M::Concrete) << "three layers under the lowest step";
    EXPECT_EQ(at(1, 26, deck - 10), M::Stone) << "no terraces at the portals";
}

// The stairs start eight voxels past the anchor and climb from the platform to the next storey's
// floor, one on each side of the track.
TEST(BuildingStamperArcologyTest, RailHallStairsToTheStoreyAbove)
{
    // Deck 17 above the ground floor: u = 3, seven treads at PlatY, PlatY + 1, PlatY + 1, then yU.
    {
        const HallFixture f = Hall(17, 30);
        Canvas c(*f.Placement, false);
        BuildingStamper::StampRailCutout(c, f.Cutout);
        const std::int32_t plat = f.Cutout.PlatY(), yU = c.Y0(1), a0 = 38;
        // Guards the tread table below: the platform is at floor + 18 and the next storey at floor
        // + 20.
        ASSERT_EQ(yU, plat + 2);
        const std::int32_t treads[] = {plat, plat + 1, plat + 1, yU, yU, yU, yU};
        for (const std::int32_t side : {-1, 1})
            for (std::int32_t k = 0; k < 7; ++k)
                for (const std::int32_t w : {17, 21}) {
                    const std::int32_t z = 36 + side * w;
                    // The first six columns are stair stone; the seventh is a concrete landing at
                    // the storey's level.
                    EXPECT_EQ(c.Get(a0 + k, treads[k], z), k == 6 ? M::Concrete : M::StairStone) << k;
                    EXPECT_EQ(c.Get(a0 + k, treads[k] + 1, z), 0);
                }
        // Two sides, six columns and a width of five, from offset 17 to 21.
        EXPECT_EQ(Tally(c, M::StairStone), 2 * 6 * 5);
        EXPECT_EQ(c.Get(a0 + 7, yU, 36 + 17), 0);
        // The railings begin where the treads reach the upper floor and run one column past the
        // landing.
        for (std::int32_t a = a0 + 3; a <= a0 + 7; ++a)
            for (const std::int32_t w : {16, 22})
                EXPECT_EQ(c.Get(a, yU + 2, 36 - w), M::QuayRailing) << a;
        EXPECT_EQ(c.Get(a0 + 2, yU + 1, 36 + 16), 0);
        // Two sides, two rails each, two voxels high and five columns long.
        EXPECT_EQ(Tally(c, M::QuayRailing), 2 * 2 * 2 * 5);
    }
    // The storey above at the deck: no stairs. A stair that would run into the end is cut short.
    {
        const HallFixture f = Hall(20, 30);
        Canvas c(*f.Placement, false);
        BuildingStamper::StampRailCutout(c, f.Cutout);
        EXPECT_EQ(Tally(c, M::StairStone) + Tally(c, M::QuayRailing), 0);
    }
    {
        // The hall's inner part ends at 93, since the last two columns belong to the portal.
        const HallFixture f = Hall(17, 83); // a0 = 91: treads at 91, 92, 93 only
        Canvas c(*f.Placement, false);
        BuildingStamper::StampRailCutout(c, f.Cutout);
        EXPECT_EQ(Tally(c, M::StairStone), 2 * 3 * 5);
        EXPECT_EQ(c.Get(94, f.Cutout.PlatY() + 1, 36 + 17), 0);
    }
}

// A hall that does not fit makes the whole stamp throw rather than being clipped at the edge of
// the canvas.
TEST(BuildingStamperArcologyTest, RailHallLeavingTheMarginFailsTheStamp)
{
    PlacementRecipe r;
    r.Storeys = 2;
    r.ModulesX = 4;
    r.ModulesZ = 3;
    r.TileW = 2;
    r.TileD = 2;
    auto cutout = std::make_shared<RailCutout>();
    cutout->AlongX = true;
    cutout->Cross = 36;
    cutout->DeckTop = r.GroundY + 8;
    r.Cutout = cutout;
    const auto fits = r.Make();
    const BuildingModel model = BuildingStamper::Stamp(*fits, {RoomPlanner::Plan(*fits), {}, {}, {}}, false, 0);
    // One light voxel shows that the recipe's cutout reached the hall step through the full stamp.
    EXPECT_EQ(model.GetWorld(8, cutout->CeilingY(), 36 + 7), M::TunnelLight);
    // Eleven voxels in from the north wall: the hall reaches 26 - 11 = 15 past it, beyond the margin.
    auto off = std::make_shared<RailCutout>(*cutout);
    off->Cross = 11;
    r.Cutout = off;
    const auto wide = r.Make();
    EXPECT_THROW(BuildingStamper::Stamp(*wide, {RoomPlanner::Plan(*wide), {}, {}, {}}, false, 0), Core::IndexError);
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Structures
