#include "worldgen/structures/PlacementRules.hpp"

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "core/Errors.hpp"
#include "fixtures/FixedClearance.hpp"
#include "fixtures/PlacementFixture.hpp"
#include "fixtures/SharedOutdoorWorld.hpp"
#include "worldgen/outdoor/OutdoorWorld.hpp"
#include "worldgen/tiers/ZoneCellInfo.hpp"

namespace Kestrelmoor::WorldGen::Structures {
namespace {

using TestFixtures::FixedClearance;
using TestFixtures::PlacementRecipe;

PlacementRules RulesWith(std::vector<std::int32_t> tops)
{
    PlacementRules::ClearanceList sources;
    for (std::int32_t top : tops)
        sources.push_back(std::make_shared<FixedClearance>(top));
    return PlacementRules(nullptr, std::move(sources));
}

// Ground 10, four storeys of 20: the stamp box's top lies at 110.
PlacementRecipe FourStoreys()
{
    PlacementRecipe r;
    r.GroundY = 10;
    r.Storeys = 4;
    r.OriginX = 1000;
    r.OriginZ = 2000;
    return r;
}

TEST(PlacementRulesTest, ClearanceShortensOrDropsBuildings)
{
    const auto p = FourStoreys().Make();
    ASSERT_EQ(p->StampBounds().MaxY, 110);
    struct Case {
        std::vector<std::int32_t> Tops;
        std::int32_t Storeys; // -1 the same object, 0 dropped
    };
    const Case cases[] = {
        {{}, -1},
        {{Seams::IStructureClearance::Unconstrained}, -1},
        {{125}, -1}, // 15 above the stamp top
        {{124}, -1}, // lower, but four storeys still fit (10 + 80 + 19)
        {{108}, 3},
        {{500, 89}, 3}, // the lowest source counts
        {{88}, 2},
        {{40}, 0}, // 30 above the ground: 20 + 19 > 30 already for one storey
        {{Seams::IStructureClearance::Forbidden}, 0},
    };
    for (const Case& c : cases) {
        const auto r = RulesWith(c.Tops).Constrain(p, {});
        if (c.Storeys < 0)
            EXPECT_EQ(r, p);
        else if (c.Storeys == 0)
            EXPECT_EQ(r, nullptr);
        else {
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(r->Storeys, c.Storeys);
            EXPECT_EQ(r->OriginX, p->OriginX);
            EXPECT_EQ(r->FacadeMaterial, p->FacadeMaterial);
            EXPECT_EQ(r->Cutout, nullptr);
        }
    }
    // The rectangle asked is the stamp box, inclusive.
    auto source = std::make_shared<FixedClearance>(0);
    PlacementRules(nullptr, {source}).Constrain(p, {});
    const VoxelBox b = p->StampBounds();
    EXPECT_EQ(source->LastRect, (std::array<std::int64_t, 4>{b.MinX, b.MinZ, b.MaxX - 1, b.MaxZ - 1}));
}

// A building of at least 3 x 3 tiles that a rail line crosses gets the station hall and is not
// shortened; smaller or ruined buildings are not asked.
TEST(PlacementRulesTest, CrossedBuildingGetsItsHallInsteadOfBeingShortened)
{
    auto cutout = std::make_shared<const RailCutout>(RailCutout{true, 1012, 2004, 30, 1});
    std::int32_t asked = 0;
    const PlacementRules::HostCutout host = [&](const BuildingPlacement&) {
        ++asked;
        return cutout;
    };
    PlacementRecipe big = FourStoreys();
    big.TileW = big.TileD = 3;
    big.ModulesX = big.ModulesZ = 6;
    const auto rules = RulesWith({40});
    const auto crossed = rules.Constrain(big.Make(), host);
    ASSERT_NE(crossed, nullptr);
    EXPECT_EQ(crossed->Cutout, cutout);
    EXPECT_EQ(crossed->Storeys, 4);
    EXPECT_EQ(asked, 1);

    PlacementRecipe narrow = big;
    narrow.TileD = 2;
    EXPECT_EQ(rules.Constrain(narrow.Make(), host), nullptr);
    PlacementRecipe ruin = big;
    ruin.Ruined = true;
    EXPECT_EQ(rules.Constrain(ruin.Make(), host), nullptr);
    EXPECT_EQ(asked, 1);
}

TEST(PlacementRulesTest, PlanChangesOnlyWhenABuildingDoes)
{
    PlacementRecipe low = FourStoreys();
    low.Storeys = 1;
    PlacementRecipe tall = FourStoreys();
    tall.Storeys = 9;
    const auto a = low.Make(), b = tall.Make(), c = low.Make();
    const std::array<ParcelUse, 16> tiles{};
    const Tiers::ZoneCellInfo zone{Tiers::ZoneKind::Commercial, 3, 0, 0, 200};
    const auto plan = std::make_shared<const ZoneParcelPlan>(tiles, std::vector{a, b, c}, 4, 5, 67, zone);
    // 60 allows one storey (10 + 20 + 19) but not nine.
    const auto shortened = RulesWith({60}).Apply(plan, {});
    ASSERT_NE(shortened, plan);
    ASSERT_EQ(shortened->Placements.size(), 3u);
    EXPECT_EQ(shortened->Placements[0], a);
    EXPECT_EQ(shortened->Placements[1]->Storeys, 1);
    EXPECT_EQ(shortened->Placements[2], c);
    EXPECT_EQ(shortened->ZoneX, 4);
    EXPECT_EQ(shortened->AccentMaterial, 67);
    const auto dropped = RulesWith({35}).Apply(plan, {});
    EXPECT_TRUE(dropped->Placements.empty());
    EXPECT_EQ(RulesWith({1000}).Apply(plan, {}), plan);
    EXPECT_EQ(RulesWith({}).Apply(plan, {}), plan) << "neither an outdoor world nor clearances";
}

TEST(PlacementRulesTest, FootprintDistanceIsChebyshevOutsideTheWalls)
{
    PlacementRecipe r;
    r.OriginX = 100;
    r.OriginZ = 200;
    r.ModulesX = r.ModulesZ = 2; // 48 x 48
    const auto p = r.Make();
    struct Case {
        std::int64_t X, Z, D;
    };
    for (const Case& c : {Case{100, 200, 0}, Case{147, 247, 0}, Case{99, 200, 1}, Case{148, 210, 1}, Case{90, 260, 13},
                          Case{160, 150, 50}})
        EXPECT_EQ(PlacementRules::FootprintChebyshev(*p, c.X, c.Z), c.D) << c.X << "," << c.Z;
}

// A tree within 4 + radius of a wall is blocked; one voxel farther only in the entrance's
// approach strip; nearest is the true minimum over the buildings.
TEST(PlacementRulesTest, TreesKeepOffWallsAndTheApproach)
{
    PlacementRecipe r;
    r.OriginX = 0;
    r.OriginZ = 0;
    r.ModulesX = r.ModulesZ = 2;
    r.EntranceSide = Wfc::Direction::South;
    const auto p = r.Make();
    const GridPoint door = p->EntranceDoorLocal();
    for (std::int32_t radius : {2, 3, 7}) {
        const std::vector<ZoneParcelPlan::PlacementPtr> one{p};
        const auto verdict = [&](std::int64_t x, std::int64_t z) {
            bool blocked = false;
            std::int64_t nearest = std::numeric_limits<std::int32_t>::max();
            PlacementRules::FootprintVerdict(one, x, z, radius, blocked, nearest);
            return std::pair{blocked, nearest};
        };
        // West of the west wall (not the entrance side).
        EXPECT_EQ(verdict(-(radius + 4), 20), (std::pair<bool, std::int64_t>{true, radius + 4}));
        EXPECT_EQ(verdict(-(radius + 5), 20), (std::pair<bool, std::int64_t>{false, radius + 5}));
        // South of the door, in the strip up to radius + 40 out.
        const std::int64_t ez = door.Z, ex = door.X;
        EXPECT_TRUE(verdict(ex, ez + radius + 40).first);
        EXPECT_FALSE(verdict(ex, ez + radius + 41).first);
        EXPECT_TRUE(verdict(ex - (radius + 6), 48 + radius + 10).first);
        EXPECT_FALSE(verdict(ex - (radius + 7), 48 + radius + 10).first);
        EXPECT_TRUE(verdict(ex + radius + 10, 48 + radius + 10).first);
        EXPECT_FALSE(verdict(ex + radius + 11, 48 + radius + 10).first);
        EXPECT_TRUE(PlacementRules::OnApproach(*p, ex, ez, radius));
    }
    bool blocked = false;
    std::int64_t nearest = std::numeric_limits<std::int32_t>::max();
    PlacementRules::FootprintVerdict({}, 0, 0, 3, blocked, nearest);
    EXPECT_FALSE(blocked);
    EXPECT_EQ(nearest, std::numeric_limits<std::int32_t>::max());
}

// Without an outdoor world the ground is 0: a small crown needs a top of 8, a larger one 46.
TEST(PlacementRulesTest, TreeClearanceNeedsMoreForLargerCrowns)
{
    struct Case {
        std::int32_t Top, Radius;
        bool Blocked;
    };
    for (const Case& c : {Case{7, 3, true}, Case{8, 3, false}, Case{45, 4, true}, Case{46, 4, false}, Case{45, 7, true},
                          Case{Seams::IStructureClearance::Forbidden, 1, true}})
        EXPECT_EQ(RulesWith({c.Top}).ClearanceBlocksTree(50, 50, c.Radius), c.Blocked) << c.Top << " " << c.Radius;
    EXPECT_FALSE(RulesWith({}).ClearanceBlocksTree(50, 50, 3));
    auto source = std::make_shared<FixedClearance>(100);
    PlacementRules(nullptr, {source}).ClearanceBlocksTree(50, 60, 3);
    EXPECT_EQ(source->LastRect, (std::array<std::int64_t, 4>{47, 57, 53, 63}));
}

TEST(PlacementRulesTest, NullClearanceSourceIsRefused)
{
    EXPECT_THROW(PlacementRules(nullptr, {nullptr}), Core::ArgumentNullError);
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Structures

namespace Kestrelmoor::WorldGen::Structures {
namespace {

// With the outdoor world, a building whose footprint reaches water (or ground at 0 or below) is
// dropped; the last column and row are sampled even off the 4-voxel step. One on dry land stays.
TEST(PlacementRulesTest, BuildingsInWaterAreDropped)
{
    const auto world = Outdoor::SharedOutdoorWorld(77);
    const PlacementRules rules(world, {});
    // The first wet column east of the spawn along z = 0, and the dry column 100 before it.
    std::int64_t wetX = 0;
    while (wetX < 200000 && !world->SampleColumn(wetX, 0).HasWater() && world->SampleColumn(wetX, 0).Ground > 0)
        ++wetX;
    ASSERT_LT(wetX, 200000);
    PlacementRecipe r;
    r.ModulesX = r.ModulesZ = 2;
    r.OriginZ = -24;
    // Its east edge column (origin + 47) is the first wet one: 47 is no multiple of 4.
    r.OriginX = wetX - 47;
    EXPECT_TRUE(rules.FootprintTouchesWater(*r.Make()));
    EXPECT_EQ(rules.Constrain(r.Make(), {}), nullptr);
    // The spawn square is dry land.
    r.OriginX = 0;
    r.OriginZ = 0;
    bool dry = true;
    for (std::int64_t x = 0; x < 48; ++x)
        for (std::int64_t z = 0; z < 48; ++z)
            dry = dry && !world->SampleColumn(x, z).HasWater() && world->SampleColumn(x, z).Ground > 0;
    ASSERT_TRUE(dry);
    const auto p = r.Make();
    EXPECT_FALSE(rules.FootprintTouchesWater(*p));
    EXPECT_EQ(rules.Constrain(p, {}), p);
    EXPECT_FALSE(PlacementRules(nullptr, {}).FootprintTouchesWater(*r.Make()));
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Structures
