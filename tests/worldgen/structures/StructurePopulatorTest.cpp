#include "worldgen/structures/StructurePopulator.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <latch>
#include <limits>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/Errors.hpp"
#include "fixtures/FakeZoneQuery.hpp"
#include "fixtures/FixedClearance.hpp"
#include "fixtures/SharedOutdoorWorld.hpp"
#include "worldgen/outdoor/OutdoorWorld.hpp"
#include "worldgen/tiers/RoadGeometry.hpp"

namespace Kestrelmoor::WorldGen::Structures {
namespace {

using Cell = StructurePopulator::KeepPoint;
using Tiers::ZoneCellInfo;
using Tiers::ZoneKind;

// Dense commercial cells with an east-west street where listed, water everywhere else.
std::shared_ptr<const Tiers::IZoneQuery> TownOf(std::set<Cell> cells)
{
    return std::make_shared<const TestFixtures::FakeZoneQuery>([cells = std::move(cells)](std::int64_t zx,
                                                                                          std::int64_t zz) {
        if (!cells.contains({zx, zz}))
            return ZoneCellInfo{};
        const auto seed = static_cast<std::uint64_t>(zx * 1000 + zz) * 0x9E3779B97F4A7C15ull + 1;
        return ZoneCellInfo{ZoneKind::Commercial, seed,
                            static_cast<std::uint8_t>(Tiers::RoadGeometry::East | Tiers::RoadGeometry::West), 120, 200};
    });
}

// A model of 10 x 10 x 10 voxels for every building.
std::shared_ptr<const BuildingModel> BoxModel(const BuildingPlacement&, std::int16_t)
{
    const VoxelBox box{0, 0, 0, 10, 10, 10};
    return std::make_shared<const BuildingModel>(box, box);
}

// Builds the model of every building of the cell.
void ResolveAll(const StructurePopulator& s, std::int64_t zx, std::int64_t zz)
{
    const auto entry = s.GetZoneEntry(zx, zz);
    for (std::size_t i = 0; i < entry->Plan->Placements.size(); ++i)
        s.ResolveInterior(*entry, static_cast<std::int32_t>(i));
}

// 1 when the cache holds the cell, else 0.
std::int32_t Cached(const StructurePopulator& s, const Cell& cell)
{
    const auto cells = s.CachedZones();
    return static_cast<std::int32_t>(std::count(cells.begin(), cells.end(), cell));
}

std::string PlacementsText(const ZoneParcelPlan& plan)
{
    std::string text;
    for (const auto& p : plan.Placements)
        text += p->ToString() + "\n";
    return text;
}

TEST(StructurePopulatorTest, ZonesAreRequired)
{
    try {
        StructurePopulator(1, nullptr, nullptr);
        FAIL();
    } catch (const Core::ArgumentNullError& e) {
        EXPECT_EQ(e.ParamName(), "zones");
    }
}

// A model of 1,000 voxels retains 2,000 bytes, once; an unbound step builds no model and retains
// nothing; the summary describes the placement.
TEST(StructurePopulatorTest, ModelsRetainTwoBytesPerVoxel)
{
    StructurePopulator s(3, TownOf({{2, 2}}), nullptr);
    const auto entry = s.GetZoneEntry(2, 2);
    ASSERT_FALSE(entry->Plan->Placements.empty());
    const auto unbound = s.ResolveInterior(*entry, 0);
    EXPECT_EQ(unbound->Model, nullptr);
    EXPECT_EQ(unbound->Info.Seed, entry->Plan->Placements[0]->Seed);
    EXPECT_EQ(unbound->Info.StampBounds, entry->Plan->Placements[0]->StampBounds());
    EXPECT_EQ(unbound->Info.Entrance, entry->Plan->Placements[0]->EntranceVoxel());
    EXPECT_EQ(s.RetainedInteriorBytes(), 0);
    EXPECT_FALSE(s.StampsBuildings());

    StructurePopulator bound(3, TownOf({{2, 2}}), nullptr);
    bound.SetInteriorStep(BoxModel);
    EXPECT_TRUE(bound.StampsBuildings());
    const auto e = bound.GetZoneEntry(2, 2);
    const auto first = bound.ResolveInterior(*e, 0);
    EXPECT_EQ(bound.RetainedInteriorBytes(), 2000);
    EXPECT_EQ(bound.ResolveInterior(*e, 0), first);
    EXPECT_EQ(bound.RetainedInteriorBytes(), 2000);
    EXPECT_THROW(bound.ResolveInterior(*e, static_cast<std::int32_t>(e->Plan->Placements.size())),
                 Core::ArgumentOutOfRangeError);
    EXPECT_THROW(bound.ResolveInterior(*e, -1), Core::ArgumentOutOfRangeError);
}

// Budget 0 leaves only the cells within the limit (radius / 256 + 1 cells of a keep point); a
// budget in between takes the farthest first, equal distances the least recently used first, then
// by zx and zz; an empty keep list evicts nothing.
TEST(StructurePopulatorTest, EvictColdTakesTheFarthestAndColdestFirst)
{
    const std::set<Cell> town{{0, 0}, {1, 1}, {2, 0}, {-2, 0}, {0, 3}, {3, 3}, {-5, 0}, {5, 0}};
    const auto fill = [&town](StructurePopulator& s) {
        for (const Cell& c : town)
            ResolveAll(s, c.first, c.second);
    };
    const StructurePopulator::KeepPoint keep[] = {{100, 60}}; // cell (0, 0)
    {
        StructurePopulator s(5, TownOf(town), nullptr);
        s.SetInteriorStep(BoxModel);
        fill(s);
        EXPECT_EQ(s.EvictCold({}, 0, 0), 0);
        EXPECT_EQ(s.CachedZones().size(), town.size());
        // Radius 300: limit 2 cells.
        EXPECT_EQ(s.EvictCold(keep, 300, 0), 4);
        EXPECT_EQ(s.CachedZones(), (std::vector<Cell>{{-2, 0}, {0, 0}, {1, 1}, {2, 0}}));
        std::int64_t kept = 0;
        for (const Cell& c : s.CachedZones())
            kept += 2000 * static_cast<std::int64_t>(s.GetZoneEntry(c.first, c.second)->Plan->Placements.size());
        EXPECT_EQ(s.RetainedInteriorBytes(), kept);
        EXPECT_EQ(s.EvictCold(keep, 300, 0), 0) << "cells within the limit stay over any budget";
    }
    {
        StructurePopulator s(5, TownOf(town), nullptr);
        s.SetInteriorStep(BoxModel);
        fill(s);
        // (5, 0) and (-5, 0) are farthest (5): the one touched last goes last.
        s.GetZoneEntry(-5, 0);
        const std::int64_t total = s.RetainedInteriorBytes();
        EXPECT_EQ(s.EvictCold(keep, 0, total - 1), 1);
        EXPECT_EQ(s.CachedZones().size(), town.size() - 1);
        EXPECT_EQ(Cached(s, Cell{5, 0}), 0);
        EXPECT_EQ(s.EvictCold(keep, 0, s.RetainedInteriorBytes() - 1), 1);
        EXPECT_EQ(Cached(s, Cell{-5, 0}), 0);
        // Next at distance 3: (0, 3) and (3, 3), untouched since the fill in this order.
        EXPECT_EQ(s.EvictCold(keep, 0, s.RetainedInteriorBytes() - 1), 1);
        EXPECT_EQ(Cached(s, Cell{0, 3}), 0);
        EXPECT_EQ(Cached(s, Cell{3, 3}), 1);
    }
}

// An evicted cell is planned again, identically, as a new entry; a model built for the entry a
// caller still held is not kept, so the retained total goes back to 0 when everything is evicted.
TEST(StructurePopulatorTest, EvictedCellsArePlannedAgainAndKeepNoBytes)
{
    StructurePopulator s(8, TownOf({{4, 4}}), nullptr);
    s.SetInteriorStep(BoxModel);
    const auto held = s.GetZoneEntry(4, 4);
    const std::string before = PlacementsText(*held->Plan);
    s.ResolveInterior(*held, 0);
    const StructurePopulator::KeepPoint far[] = {{-100000, -100000}};
    EXPECT_EQ(s.EvictCold(far, 0, 0), 1);
    EXPECT_EQ(s.RetainedInteriorBytes(), 0);
    const auto late = s.ResolveInterior(*held, 1);
    EXPECT_NE(late->Model, nullptr);
    EXPECT_EQ(s.RetainedInteriorBytes(), 0);
    const auto again = s.GetZoneEntry(4, 4);
    EXPECT_NE(again, held);
    EXPECT_EQ(PlacementsText(*again->Plan), before);
}

// A throwing step stores nothing and frees the lock: the next call builds the model.
TEST(StructurePopulatorTest, ThrowingStepStoresNothing)
{
    std::atomic<bool> fail{true};
    StructurePopulator s(9, TownOf({{1, 0}}), nullptr);
    s.SetInteriorStep([&fail](const BuildingPlacement& p, std::int16_t danger) {
        if (fail.exchange(false))
            throw std::runtime_error("aborted stamp");
        return BoxModel(p, danger);
    });
    const auto entry = s.GetZoneEntry(1, 0);
    EXPECT_THROW(s.ResolveInterior(*entry, 0), std::runtime_error);
    EXPECT_EQ(s.RetainedInteriorBytes(), 0);
    EXPECT_NE(s.ResolveInterior(*entry, 0)->Model, nullptr);
    EXPECT_EQ(s.RetainedInteriorBytes(), 2000);
}

// With no buildings in reach the nearest footprint is the largest 32-bit value and only a
// clearance source blocks; beside a building the packed distance is finite.
TEST(StructurePopulatorTest, TreeVerdictPacksBlockAndNearest)
{
    constexpr std::int64_t none = std::numeric_limits<std::int32_t>::max();
    const StructurePopulator water(1, TownOf({}), nullptr);
    EXPECT_EQ(water.TreeVerdict(500, 500, 3), none << 32);
    const StructurePopulator guarded(1, TownOf({}), nullptr, {std::make_shared<TestFixtures::FixedClearance>(7)});
    EXPECT_EQ(guarded.TreeVerdict(500, 500, 3), (none << 32) | 1);
    EXPECT_EQ(guarded.TreeVerdict(500, 500, 2) & 0xFF, 1);

    const StructurePopulator town(1, TownOf({{0, 1}}), nullptr);
    const auto p = town.GetZoneEntry(0, 1)->Plan->Placements.at(0);
    const std::int64_t v = town.TreeVerdict(p->OriginX + 5, p->OriginZ + 5, 3);
    EXPECT_EQ(v & 0xFF, 1);
    EXPECT_EQ(v >> 32, 0);
}

// Each volume of each building gives one shell; a volume from the ground reaches down to the
// stamp box's floor, the top one ends 3 above its last storey.
TEST(StructurePopulatorTest, ShellsFollowTheMassingVolumes)
{
    const StructurePopulator s(2, TownOf({{3, -1}}), nullptr);
    const auto entry = s.GetZoneEntry(3, -1);
    const auto shells = s.GetBuildingShells(3, -1);
    std::size_t volumes = 0;
    for (const auto& p : entry->Plan->Placements)
        volumes += p->Massing.Volumes.size();
    ASSERT_EQ(shells.size(), volumes);
    ASSERT_FALSE(shells.empty());
    const BuildingPlacement& p0 = *entry->Plan->Placements[0];
    EXPECT_EQ(shells[0].Building, 0);
    EXPECT_EQ(shells[0].ColorMaterial, p0.FacadeMaterial);
    EXPECT_EQ(shells[0].Bounds.MinY, p0.StampBounds().MinY);
    EXPECT_EQ(shells[0].Bounds.MaxY, p0.GroundY + 1 + p0.Storeys * p0.StoreyHeight + 3);
    for (const BuildingShell& shell : shells) {
        const VoxelBox stamp = entry->Plan->Placements[static_cast<std::size_t>(shell.Building)]->StampBounds();
        EXPECT_TRUE(stamp.Intersect(shell.Bounds) == shell.Bounds) << shell.ToString();
    }
    EXPECT_TRUE(s.GetBuildingShells(40, 40).empty());
}

// A chunk whose 3 x 3 cells hold no organic cell reads only its own cell; one organic cell in the
// ring widens the building range to the nine cells around.
TEST(StructurePopulatorTest, OrganicCellsNearbyWidenTheRange)
{
    const auto world = Outdoor::SharedOutdoorWorld(77);
    const auto organicNear = [&world](std::int64_t zx, std::int64_t zz) {
        for (std::int64_t dz = -1; dz <= 1; ++dz)
            for (std::int64_t dx = -1; dx <= 1; ++dx)
                if (world->StreetPlanner().Verdict(zx + dx, zz + dz).Organic)
                    return true;
        return false;
    };
    std::optional<Cell> plain, widened;
    for (std::int64_t zz = -12; zz < 12 && !(plain && widened); ++zz)
        for (std::int64_t zx = -12; zx < 12; ++zx) {
            if (world->StreetPlanner().Verdict(zx, zz).Organic)
                continue;
            (organicNear(zx, zz) ? widened : plain) = Cell{zx, zz};
        }
    ASSERT_TRUE(plain && widened);
    for (const auto& [cell, cells] : {std::pair{*plain, 1u}, std::pair{*widened, 9u}}) {
        const StructurePopulator s(77, world, nullptr);
        Core::Voxels::Chunk32 chunk(
            {static_cast<std::int32_t>(cell.first * 8 + 3), 0, static_cast<std::int32_t>(cell.second * 8 + 5)});
        s.Populate(chunk);
        EXPECT_EQ(s.CachedZones().size(), cells) << cell.first << "," << cell.second;
    }
}

// Racing lookups, model builds (some of which throw) and evictions: every thread asking for a new
// cell gets the same entry, and after evicting everything no byte is left over.
TEST(StructurePopulatorConcurrencyTest, LookupsBuildsAndEvictionsRaceCleanly)
{
    std::set<Cell> town;
    for (std::int64_t z = 0; z < 4; ++z)
        for (std::int64_t x = 0; x < 4; ++x)
            town.insert({x * 2, z * 2});
    for (bool throwing : {false, true}) {
        StructurePopulator s(11, TownOf(town), nullptr);
        std::atomic<std::int32_t> calls{0};
        s.SetInteriorStep([&calls, throwing](const BuildingPlacement& p, std::int16_t danger) {
            if (throwing && calls.fetch_add(1) % 3 == 0)
                throw std::runtime_error("aborted stamp");
            return BoxModel(p, danger);
        });
        constexpr int Threads = 8;
        std::vector<StructurePopulator::ZoneEntryPtr> first(Threads);
        std::latch asked(Threads);
        std::vector<std::thread> workers;
        for (int t = 0; t < Threads; ++t)
            workers.emplace_back([&, t] {
                // All ask for the new cell before anyone may evict it.
                first[static_cast<std::size_t>(t)] = s.GetZoneEntry(100, 100);
                asked.arrive_and_wait();
                for (int round = 0; round < 6; ++round)
                    for (const Cell& c : town) {
                        const auto entry = s.GetZoneEntry(c.first, c.second);
                        for (std::size_t i = 0; i < entry->Plan->Placements.size(); ++i) {
                            try {
                                s.ResolveInterior(*entry, static_cast<std::int32_t>(i));
                            } catch (const std::runtime_error&) {
                            }
                        }
                        if ((c.first + c.second + t + round) % 5 == 0) {
                            const StructurePopulator::KeepPoint keep[] = {{c.first * 256, c.second * 256}};
                            s.EvictCold(keep, 256, 4000);
                        }
                        (void)s.RetainedInteriorBytes();
                    }
            });
        for (auto& w : workers)
            w.join();
        for (const auto& e : first)
            EXPECT_EQ(e, first[0]);
        const StructurePopulator::KeepPoint far[] = {{1 << 30, 1 << 30}};
        s.EvictCold(far, 0, 0);
        EXPECT_EQ(s.RetainedInteriorBytes(), 0);
        EXPECT_TRUE(s.CachedZones().empty());
    }
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Structures
