#include <cstdint>
#include <iostream>
#include <memory>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/SharedOutdoorWorld.hpp"
#include "worldgen/outdoor/OutdoorWorld.hpp"
#include "worldgen/structures/MegaSites.hpp"
#include "worldgen/structures/StructurePopulator.hpp"

namespace Kestrelmoor::WorldGen::Structures {
namespace {

constexpr std::uint64_t HostsSeed = 77;

// The cells of a window around the spawn city: only mega sites of at least 3 x 3 tiles offer
// buildings, each of at least 3 x 3 tiles, whole, dry and in plan order; every other cell the one
// shared empty list; asking again gives the list stored first.
TEST(RailHostCandidatesTest, OnlyLargeMegaSitesOfferTheirLargeDryBuildings)
{
    const auto world = Outdoor::SharedOutdoorWorld(HostsSeed);
    const StructurePopulator stage(HostsSeed, world, nullptr);
    const StructurePopulator::PlacementList none = stage.GetRailHostCandidates(1 << 20, 1 << 20);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
    std::size_t sites = 0, smallSites = 0, offered = 0, mallsAndWorks = 0;
    for (std::int64_t zz = -48; zz < 48; ++zz)
        for (std::int64_t zx = -48; zx < 48; ++zx) {
            const StructurePopulator::PlacementList list = stage.GetRailHostCandidates(zx, zz);
            ASSERT_TRUE(list);
            EXPECT_EQ(stage.GetRailHostCandidates(zx, zz), list) << "stored once";
            const MegaSites::Site site = MegaSites::TryGetMegaSite(*world, zx, zz, world->GetZone(zx, zz));
            const bool large = site.Found && site.W >= 3 && site.D >= 3;
            // The candidates skip cells of kinds that no site rule takes, and organic cells of
            // kinds that no mall or works rule takes.
            if (site.Found) {
                const Tiers::ZoneKind kind = world->GetZone(zx, zz).Kind;
                const bool mallOrWorks =
                    site.Archetype == BuildingArchetype::Mall || site.Archetype == BuildingArchetype::Warehouse;
                EXPECT_TRUE(MegaSites::KindMayHoldSite(kind, mallOrWorks)) << zx << "," << zz;
                mallsAndWorks += mallOrWorks ? 1 : 0;
            }
            sites += large ? 1 : 0;
            smallSites += site.Found && !large ? 1 : 0;
            if (!large || stage.HasOrganicPlan(zx, zz)) {
                EXPECT_EQ(list, none) << zx << "," << zz;
                continue;
            }
            // The candidates are the plan's own large buildings, before the placement rules.
            const auto& planned = stage.GetZoneEntry(zx, zz)->Plan->Placements;
            std::set<std::pair<std::int64_t, std::int64_t>> origins;
            for (const auto& p : planned)
                origins.insert({p->OriginX, p->OriginZ});
            for (const auto& p : *list) {
                EXPECT_GE(p->TileW, 3);
                EXPECT_GE(p->TileD, 3);
                EXPECT_FALSE(p->Ruined);
                EXPECT_FALSE(stage.Rules().FootprintTouchesWater(*p));
                EXPECT_EQ(p->OriginX >> 8, zx);
                EXPECT_EQ(p->OriginZ >> 8, zz);
                EXPECT_TRUE(origins.contains({p->OriginX, p->OriginZ})) << "a building of the cell's plan";
            }
            offered += list->size();
            if (list->empty()) {
                EXPECT_EQ(list, none);
            }
        }
    EXPECT_GT(sites, 0u);
    EXPECT_GT(offered, 0u);
    EXPECT_GT(mallsAndWorks, 0u);
    std::cout << sites << " large mega sites, " << smallSites << " smaller, " << offered << " buildings offered\n";
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Structures
