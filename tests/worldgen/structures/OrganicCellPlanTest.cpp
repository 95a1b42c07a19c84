/*
 * Runs the planner that turns the lots of one organic zone cell into building placements, and
 * checks their archetype, size, centring, seed and facade. Zone builds the cell, FlatZones answers
 * for the surrounding ones, and CellPlanOf passes both to Plan with a fixed position and world
 * seed. The last case sets IsMegaOrganicCell against MegaSites, using cell seeds searched for
 * until their rolls fall under a threshold.
 */
#include "worldgen/structures/OrganicCellPlan.hpp"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "core/Determinism/SeedDerivation.hpp"
#include "fixtures/FakeZoneQuery.hpp"
#include "worldgen/structures/BuildingPlacement.hpp"
#include "worldgen/structures/DefaultCityTheme.hpp"
#include "worldgen/structures/MegaSites.hpp"
#include "worldgen/structures/Neighborhoods.hpp"

namespace Kestrelmoor::WorldGen::Structures {
namespace {

using Seams::OrganicLot;
using Tiers::ZoneCellInfo;
using Tiers::ZoneKind;
using Wfc::Direction;

ZoneCellInfo Zone(ZoneKind kind, std::uint64_t seed = 9, std::uint8_t roads = 0)
{
    ZoneCellInfo info;
    info.Kind = kind;
    info.Density = 90;
    info.Seed = seed;
    info.RoadEdges = roads;
    return info;
}

// Answers any coordinate with the same industrial cell without roads. The static is built on the
// first call and lives until the program ends, so the returned reference stays valid across cases.
const TestFixtures::FakeZoneQuery& FlatZones()
{
    static const TestFixtures::FakeZoneQuery zones(
        [](std::int64_t, std::int64_t) { return Zone(ZoneKind::Industrial, 5); });
    return zones;
}

// The cell is (30, 40) and the world seed 77; the suburban case must use the same three numbers to
// look up the matching personality.
std::shared_ptr<const ZoneParcelPlan> CellPlanOf(const ZoneCellInfo& zone, const std::vector<OrganicLot>& lots)
{
    return OrganicCellPlan::Plan(30, 40, zone, *DefaultCityTheme::Instance(), FlatZones(), lots, 77);
}

TEST(OrganicCellPlanTest, LotsBecomeCentredBuildings)
{
    // Industrial lots keep the base archetype, so the size and centring show plainly.
    struct Case {
        const char* Name;
        ZoneKind Kind;
        std::int32_t ModulesX, ModulesZ;
        BuildingArchetype Archetype;
        std::int32_t U, T;
    };
    // Each spare module moves the origin by half a module, 12 voxels: a 2 x 2 warehouse on a 3 x 3
    // lot shifts by 12 on both axes, and the 1 x 2 shop on a 1 x 4 lot by 0 and 24.
    const Case cases[] = {
        {"3-module lot: a 2 x 2 building with 12 voxels of margin", ZoneKind::Industrial, 3, 3,
         BuildingArchetype::Warehouse, 2, 2},
        {"narrow lot", ZoneKind::Commercial, 1, 4, BuildingArchetype::Shop, 1, 2},
        {"towers take the whole lot", ZoneKind::HighDensityResidential, 5, 3, BuildingArchetype::ApartmentTower, 5, 3},
        {"civic hall", ZoneKind::Civic, 2, 2, BuildingArchetype::CivicHall, 2, 2},
    };
    for (const Case& c : cases) {
        const OrganicLot lot{1234, 30 * 256 + 40, 40 * 256 + 16, c.ModulesX, c.ModulesZ, Direction::East, true};
        const auto plan = CellPlanOf(Zone(c.Kind), {lot});
        ASSERT_EQ(plan->Placements.size(), 1u) << c.Name;
        const BuildingPlacement& p = *plan->Placements[0];
        EXPECT_EQ(p.Archetype, c.Archetype) << c.Name;
        EXPECT_EQ(p.ModulesX, c.U) << c.Name;
        EXPECT_EQ(p.ModulesZ, c.T) << c.Name;
        EXPECT_EQ(p.OriginX, lot.OriginX + (c.ModulesX - c.U) * 12) << c.Name;
        EXPECT_EQ(p.OriginZ, lot.OriginZ + (c.ModulesZ - c.T) * 12) << c.Name;
        EXPECT_EQ(p.StoreyHeight, c.Archetype == BuildingArchetype::Warehouse ? 26 : 20) << c.Name;
        EXPECT_EQ(p.EntranceSide, Direction::East) << c.Name;
        EXPECT_EQ(p.Seed, 1234) << c.Name;
        // Packs four small numbers into one check: tile (0, 0) with size 1 x 1 gives 0 + 0 + 10 +
        // 1 = 11.
        EXPECT_EQ(p.TileX * 1000 + p.TileZ * 100 + p.TileW * 10 + p.TileD, 11) << c.Name;
    }
    // Every tile stays a yard; the plan keeps the cell and its accent.
    const auto plan = CellPlanOf(Zone(ZoneKind::Industrial), {});
    for (ParcelUse use : plan->Tiles)
        EXPECT_EQ(use, ParcelUse::Yard);
    EXPECT_TRUE(plan->Placements.empty());
    EXPECT_EQ(plan->ZoneX, 30);
    EXPECT_EQ(plan->ZoneZ, 40);
}

TEST(OrganicCellPlanTest, ParksAndOtherKindsGetNoBuildings)
{
    const OrganicLot lot{5, 30 * 256, 40 * 256, 3, 3, Direction::North, true};
    // Two lots are passed in, so an empty result comes from the zone kind and not from a lack of
    // lots.
    for (ZoneKind kind : {ZoneKind::Park, ZoneKind::Water, ZoneKind::Farmland})
        EXPECT_TRUE(CellPlanOf(Zone(kind), {lot, lot})->Placements.empty()) << static_cast<int>(kind);
}

TEST(OrganicCellPlanTest, SuburbanHouseForms)
{
    // Lots away from the street are only ever bungalows or small houses; street lots may become
    // pubs, shops or (long ones) terrace rows.
    std::vector<OrganicLot> back, front;
    // The two lists differ only in the last flag, street frontage; the 400 seeds vary the form
    // rolls.
    for (std::uint64_t s = 1; s <= 400; ++s) {
        back.push_back({s, 30 * 256, 40 * 256, 4, 2, Direction::North, false});
        front.push_back({s, 30 * 256, 40 * 256, 4, 2, Direction::North, true});
    }
    bool bungalow = false;
    const auto backPlan = CellPlanOf(Zone(ZoneKind::SuburbanResidential), back);
    const auto frontPlan = CellPlanOf(Zone(ZoneKind::SuburbanResidential), front);
    ASSERT_EQ(backPlan->Placements.size(), back.size());
    for (const auto& p : backPlan->Placements) {
        EXPECT_TRUE(p->Archetype == BuildingArchetype::SmallHouse || p->Archetype == BuildingArchetype::Bungalow);
        bungalow |= p->Archetype == BuildingArchetype::Bungalow;
        // 22 stands for 2 x 2 modules, so the house does not fill the long side of its 4 x 2 lot.
        EXPECT_EQ(p->ModulesX * 10 + p->ModulesZ, 22);
    }
    EXPECT_TRUE(bungalow);
    const Neighborhoods::Personality personality = Neighborhoods::Of(77, 30, 40);
    std::int32_t terraces = 0;
    for (const auto& p : frontPlan->Placements) {
        // The placement keeps the lot seed, so its form roll can be repeated here. With a share of
        // 446, for example, rolls 0..445 give a terrace and 446..999 another form.
        const std::uint64_t o =
            Core::Determinism::SeedDerivation::Derive(static_cast<std::uint64_t>(p->Seed), "houseform", 0);
        const bool terrace = o % 1000 < static_cast<std::uint64_t>(personality.TerracePermille);
        EXPECT_EQ(p->Archetype == BuildingArchetype::TerraceRow, terrace);
        if (terrace) {
            // North entrance, 4 modules along X: the row runs along X, two modules deep.
            EXPECT_EQ(p->ModulesX * 10 + p->ModulesZ, 42);
            ++terraces;
        }
        // The wall depends on the cell's personality and the lot seed, whatever form the roll
        // gave.
        EXPECT_EQ(p->FacadeMaterial, personality.HouseWall(static_cast<std::uint64_t>(p->Seed)));
    }
    // Also fails if the front plan came back empty, which the loop alone would not notice.
    EXPECT_EQ(terraces > 0, personality.TerracePermille > 0);
}

TEST(OrganicCellPlanTest, MegaMallAndWorksCellsKeepTheParcelPlan)
{
    // An industrial cell rolling mega works, with room for a 4 x 2 block beside its north arm.
    std::uint64_t works = 1;
    // Finds the first seed whose roll is below 350, so the cell qualifies whatever numbers the
    // derivation gives.
    while (Core::Determinism::SeedDerivation::Derive(works, "megaworks", 0) % 1000 >= 350)
        ++works;
    const ZoneCellInfo zone = Zone(ZoneKind::Industrial, works, 1);
    EXPECT_TRUE(OrganicCellPlan::IsMegaOrganicCell(FlatZones(), 100, 100, zone));
    const MegaSites::Site site = MegaSites::TryGetMegaSite(FlatZones(), 100, 100, zone);
    EXPECT_EQ(site.Archetype, BuildingArchetype::Warehouse);
    // A residential mega block is planned from lots like any other organic cell.
    std::uint64_t block = 1;
    while (Core::Determinism::SeedDerivation::Derive(block, "herofootprint", 0) % 1000 >= 400)
        ++block;
    // The copy keeps the north road arm; only kind, density and seed change.
    ZoneCellInfo tower = zone;
    tower.Kind = ZoneKind::HighDensityResidential;
    tower.Density = 150;
    tower.Seed = block;
    // Asserted first, so that the false answer below cannot simply mean that no mega site was
    // found.
    ASSERT_EQ(MegaSites::TryGetMegaSite(FlatZones(), 100, 100, tower).Archetype, BuildingArchetype::ApartmentTower);
    EXPECT_FALSE(OrganicCellPlan::IsMegaOrganicCell(FlatZones(), 100, 100, tower));
    // The same cell data is refused at (0, 0), so the position counts as well as the roll.
    EXPECT_FALSE(OrganicCellPlan::IsMegaOrganicCell(FlatZones(), 0, 0, zone));
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Structures
