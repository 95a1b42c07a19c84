/*
 * Checks the planner that replaces the square street grid by organic streets inside cities. A
 * verdict decides for each zone cell of 256 columns whether it is organic and which city block
 * owns it. The owning city's street plan is built from those cells, and overlays and building lots
 * are cut out of the plan. The tests follow that chain by recomputing each stage from the one
 * before. The last ones compare recorded digests and ask one planner from several threads, since
 * its remembered plans and overlays must never change an answer.
 */
#include "worldgen/outdoor/OrganicStreetPlanner.hpp"

#include <cstdint>
#include <memory>
#include <algorithm>
#include <set>
#include <span>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/Determinism/Checksum.hpp"
#include "fixtures/ConcurrentAsk.hpp"
#include "fixtures/ExpectError.hpp"
#include "fixtures/SharedOutdoorStack.hpp"
#include "worldgen/outdoor/RiverSample.hpp"
#include "worldgen/structures/MegaSites.hpp"

namespace Kestrelmoor::WorldGen::Outdoor {
namespace {

using Seams::OrganicOverlay;
using Streets::CityStreetPlan;

constexpr std::uint64_t OrganicSeed = 12648430;
// The city of block (1, 0) has its organic cells within zone cells 36 ... 63 x 4 ... 31.
constexpr std::int64_t CityBx = 1, CityBz = 0;
// The scanned area is larger than the city's own cells, so the tests also meet square-grid cells
// and the city's border.
constexpr std::int64_t OrganicAreaX0 = 30, OrganicAreaZ0 = 0, OrganicAreaSize = 40;

// Each call gives a planner with nothing remembered yet, over the shared tiers of one seed. Tests
// that compare remembered answers with fresh ones rely on that.
std::unique_ptr<OrganicStreetPlanner> NewPlanner(OrganicStreetPlanner::RailLegsSource legs = {})
{
    const OutdoorStack& s = SharedOutdoorStack(OrganicSeed);
    return std::make_unique<OrganicStreetPlanner>(s.Regions, s.Zones, s.Cities, s.Rivers, std::move(legs));
}

// One planner for the tests that only read, so the city's plan is built once.
const OrganicStreetPlanner& Planner()
{
    static const auto planner = NewPlanner();
    return *planner;
}

// A missing tier is refused at construction, with the parameter named in the error. Rail legs are
// optional and come from a callback, so the adapter has to cope with no callback and with a
// callback that returns null.
TEST(OrganicStreetPlannerTest, ConstructionNeedsEveryTierAndForwardsTheRailLegs)
{
    const OutdoorStack& s = SharedOutdoorStack(OrganicSeed);
    TestFixtures::ExpectError<Core::ArgumentNullError>(
        [&] { OrganicStreetPlanner(nullptr, s.Zones, s.Cities, s.Rivers); }, "Value cannot be null.", "regions");
    TestFixtures::ExpectError<Core::ArgumentNullError>(
        [&] { OrganicStreetPlanner(s.Regions, s.Zones, s.Cities, nullptr); }, "Value cannot be null.", "rivers");

    // Without a source the adapter still returns a list that can be dereferenced, so callers need
    // no null check.
    EXPECT_TRUE(Planner().ZoneAdapter.RailLegsCrossingZone(3, 4)->empty());
    EXPECT_EQ(Planner().ZoneAdapter.GetZone(40, 10), s.Zones->GetZone(40, 10));
    const auto legs = std::make_shared<const std::vector<Transit::RouteLeg>>(
        std::vector<Transit::RouteLeg>{{true, 10, 500, 77}});
    const auto withLegs = NewPlanner([&](std::int64_t zx, std::int64_t) {
        return zx == 3 ? legs : OrganicStreetPlanner::RailLegs{};
    });
    // Comparing the shared pointers shows that the list is passed on as it is and not copied.
    EXPECT_EQ(withLegs->ZoneAdapter.RailLegsCrossingZone(3, 9), legs);
    EXPECT_TRUE(withLegs->ZoneAdapter.RailLegsCrossingZone(4, 9)->empty()) << "none becomes an empty list";
}

// Recomputes the reasons that keep a cell on the square grid: a river near its centre, a station,
// a bus ring, the wrong region kind or too weak a city cone. The test works in one direction only:
// an organic cell must have none of them.
TEST(OrganicStreetPlannerTest, VerdictRules)
{
    const OutdoorStack& s = SharedOutdoorStack(OrganicSeed);
    const OrganicStreetPlanner& planner = Planner();
    for (std::int64_t zx = -1; zx <= 0; ++zx)
        for (std::int64_t zz = -1; zz <= 0; ++zz)
            EXPECT_EQ(planner.Verdict(zx, zz), OrganicVerdict{}) << "spawn cell " << zx << "," << zz;

    std::size_t organic = 0, river = 0, station = 0, ring = 0;
    for (std::int64_t zz = OrganicAreaZ0; zz < OrganicAreaZ0 + OrganicAreaSize; ++zz)
        for (std::int64_t zx = OrganicAreaX0; zx < OrganicAreaX0 + OrganicAreaSize; ++zx) {
            const OrganicVerdict v = planner.Verdict(zx, zz);
            // The stored answer must equal the one computed directly, whichever was asked first.
            EXPECT_EQ(v, planner.ComputeVerdict(zx, zz));
            RiverSample sample;
            // The river is sampled at the cell's centre with a reach of 768 columns, three cell
            // widths.
            const bool nearRiver = s.Rivers->TrySample(zx * 256 + 128, zz * 256 + 128, 768, sample);
            river += nearRiver;
            station += s.Zones->IsStationCell(zx, zz);
            ring += s.Zones->IsBusRingCell(zx, zz);
            if (!v.Organic) {
                // A cell that is not organic must have the default verdict, without leftover block
                // coordinates, because other tests compare whole verdicts.
                EXPECT_EQ(v, OrganicVerdict{});
                continue;
            }
            ++organic;
            EXPECT_FALSE(nearRiver);
            EXPECT_FALSE(s.Zones->IsStationCell(zx, zz));
            EXPECT_FALSE(s.Zones->IsBusRingCell(zx, zz));
            // A region cell is 4 zone cells wide, hence the shift by 2.
            const RegionKind kind = s.Regions->GetCell(zx >> 2, zz >> 2).Kind;
            EXPECT_TRUE(kind == RegionKind::Suburb || kind == RegionKind::City || kind == RegionKind::CityCore);
            const RegionTier::CityCone cone = s.Regions->CityConeAt(zx >> 2, zz >> 2);
            EXPECT_GE(cone.Strength, 640);
            // The owner is the block whose city cone covers the region cell, which is how cells
            // between two cities get a single owner.
            EXPECT_EQ(v, (OrganicVerdict{cone.BlockX, cone.BlockZ, true}));
        }
    EXPECT_GT(organic, 300u);
    EXPECT_GT(station + ring, 0u) << "the area should exercise the station and bus-ring rules";

    // The crown host of each window keeps the square grid.
    std::size_t hosts = 0;
    // The four anchors lie 32 zone cells apart. A window may have no crown host, so the count
    // afterwards makes sure that at least one was tested.
    for (std::int64_t ax : {42, 74})
        for (std::int64_t az : {10, 42}) {
            const auto host = Structures::MegaSites::CrownScan(
                [&](std::int64_t x, std::int64_t z) { return s.Zones->GetZone(x, z); }, {}, ax, az);
            if (!host.Found)
                continue;
            ++hosts;
            EXPECT_FALSE(planner.Verdict(host.X, host.Z).Organic) << host.X << "," << host.Z;
        }
    EXPECT_GT(hosts, 0u);
    (void)river;
}

// Rebuilds from zones and verdicts the points where square-grid roads reach the organic district,
// and requires the plan's streets to start at exactly those points. A missing mouth would cut a
// road off at the border, and an extra one would open onto nothing.
TEST(OrganicStreetPlannerTest, MouthsOnlyWhereTheSquareGridEnters)
{
    const OutdoorStack& s = SharedOutdoorStack(OrganicSeed);
    const OrganicStreetPlanner& planner = Planner();
    const auto plan = planner.PlanFor(CityBx, CityBz);
    ASSERT_NE(plan, nullptr);
    // This compares pointers, so an equal plan that was built a second time would fail.
    EXPECT_EQ(plan, planner.PlanFor(CityBx, CityBz)) << "built once";
    EXPECT_EQ(planner.PlanFor(-1, 0), nullptr) << "a block without a city";

    // Entry points expected at owned cells of non-precinct districts.
    const CityInfo& city = s.Cities->GetCity(CityBx, CityBz);
    std::set<std::pair<std::int32_t, std::int32_t>> expected;
    std::size_t owned = 0;
    for (std::int64_t zz = (city.CenterZ >> 8) - 15; zz <= (city.CenterZ >> 8) + 15; ++zz)
        for (std::int64_t zx = (city.CenterX >> 8) - 15; zx <= (city.CenterX >> 8) + 15; ++zx) {
            const OrganicVerdict v = planner.Verdict(zx, zz);
            // Organic alone is not enough, because a cell in the scanned square may belong to a
            // neighbouring city.
            const bool mine = v.Organic && v.Bx == CityBx && v.Bz == CityBz;
            EXPECT_EQ(plan->DistrictOf(zx, zz) >= 0, mine);
            // The planner answers from the districts alone as the built plan does.
            if (mine || !v.Organic) {
                EXPECT_EQ(planner.IsAxisAlignedCell(zx, zz), mine && plan->IsAxisAlignedCell(zx, zz))
                    << zx << "," << zz;
            }
            if (!mine)
                continue;
            ++owned;
            // Cells of precinct districts are left out, as no entry points are expected there.
            if (plan->Districts()[static_cast<std::size_t>(plan->DistrictOf(zx, zz))].Precinct)
                continue;
            const std::uint8_t edges = s.Zones->GetZone(zx, zz).RoadEdges;
            // Side k is north, east, south, west for 0 to 3, matching the bits of RoadEdges. The
            // second pair of arrays gives the middle of that side inside the cell: side 1 of cell
            // (40, 10) is at (10240 + 256, 2560 + 128) = (10496, 2688).
            const std::int64_t nx[4] = {zx, zx + 1, zx, zx - 1}, nz[4] = {zz - 1, zz, zz + 1, zz};
            const std::int64_t ex[4] = {128, 256, 128, 0}, ez[4] = {0, 128, 256, 128};
            for (int k = 0; k < 4; ++k) {
                // A side gives a mouth only if a road crosses it and the cell beyond is neither
                // organic nor water.
                if ((edges & (1 << k)) == 0 || planner.Verdict(nx[k], nz[k]).Organic ||
                    s.Zones->GetZone(nx[k], nz[k]).Kind == Tiers::ZoneKind::Water)
                    continue;
                // Pt converts to the plan's own fixed-point coordinates, so the sets can be
                // compared exactly without a tolerance.
                const Streets::PointQ24_8 p = plan->Pt(zx * 256 + ex[k], zz * 256 + ez[k]);
                expected.insert({p.X, p.Z});
            }
        }
    EXPECT_GT(owned, 100u);
    std::set<std::pair<std::int32_t, std::int32_t>> starts;
    // Boundary segments come first in the arrays, so the streets begin at BoundaryCount. Only
    // their start points are collected, and several streets from one mouth count once in the set.
    for (std::size_t i = static_cast<std::size_t>(plan->BoundaryCount()); i < plan->SegA().size(); ++i)
        starts.insert({plan->SegA()[i].X, plan->SegA()[i].Z});
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(starts, expected);
}

// An overlay may be asked for at any corner and size, so a column's code must not depend on the
// square through which it is seen. Otherwise neighbouring chunks would show seams in the streets.
TEST(OrganicStreetPlannerTest, OverlaysAgreeWhereverTheyAreCut)
{
    const OrganicStreetPlanner& planner = Planner();
    EXPECT_EQ(planner.GetOverlay(0, 0, 50), OrganicOverlay::Empty()) << "the spawn cells are never organic";
    EXPECT_EQ(planner.GetOverlay(-100000, 3000000, 56), OrganicOverlay::Empty());
    // A size of 0 gives the empty overlay even in the middle of the organic area.
    EXPECT_EQ(planner.GetOverlay(40 * 256, 10 * 256, 0), OrganicOverlay::Empty());

    // Whole cells, and chunk-sized squares with margins across cell borders, organic edges and
    // the border of the city: every column they share has the same code.
    std::size_t organicColumns = 0, streetColumns = 0;
    for (std::int64_t zz = 6; zz < 30; zz += 3)
        for (std::int64_t zx = 36; zx < 62; zx += 5) {
            const auto cell = planner.GetOverlay(zx * 256, zz * 256, 256);
            for (std::int64_t z = zz * 256; z < zz * 256 + 256; ++z)
                for (std::int64_t x = zx * 256; x < zx * 256 + 256; ++x) {
                    organicColumns += cell->IsOrganicAt(x, z);
                    streetColumns += cell->SampleAt(x, z).Surface != 0;
                }
            // The offsets let the squares start before the cell or run past its end, so each
            // crosses at least a part of the cell without matching its borders.
            for (auto [dx, dz, size] : {std::tuple{-9, -9, 50}, std::tuple{215, 100, 50}, std::tuple{240, 231, 56},
                                        std::tuple{-30, 180, 56}, std::tuple{100, -25, 50}}) {
                const std::int64_t x0 = zx * 256 + dx, z0 = zz * 256 + dz;
                const auto part = planner.GetOverlay(x0, z0, size);
                // Only the overlap can be compared. For cell 36 and dx = -9 the square covers x
                // from 9207 to 9256, of which 9216 to 9256 lie in the cell.
                for (std::int64_t z = std::max(z0, zz * 256); z < std::min(z0 + size, zz * 256 + 256); ++z)
                    for (std::int64_t x = std::max(x0, zx * 256); x < std::min(x0 + size, zx * 256 + 256); ++x)
                        ASSERT_EQ(part->At(x, z), cell->At(x, z)) << x << "," << z;
                // Neighbouring chunk squares agree along the border they share.
                const auto right = planner.GetOverlay(x0 + 32, z0, size);
                for (std::int64_t z = z0; z < z0 + size; ++z)
                    for (std::int64_t x = x0 + 32; x < x0 + size; ++x)
                        ASSERT_EQ(part->At(x, z), right->At(x, z)) << x << "," << z;
            }
        }
    // At least ten full cells' worth of organic columns must have been seen, or the comparisons
    // above would mostly match empty codes.
    EXPECT_GT(organicColumns, 256u * 256u * 10u);
    EXPECT_GT(streetColumns, organicColumns / 8);

    // A square asked again, also after squares that share its remembered slot (32 chunk columns
    // away, or of another size at the same corner) took it, has the codes of a planner that
    // never saw one.
    const std::int64_t x0 = 45 * 256 - 9, z0 = 16 * 256 - 9;
    // The codes are copied out, so the later comparisons do not depend on how long the planner
    // keeps the overlay.
    const std::vector<std::uint8_t> first = planner.GetOverlay(x0, z0, 50)->Codes;
    ASSERT_EQ(first.size(), 50u * 50u);
    const std::vector<std::uint8_t> other = planner.GetOverlay(x0 + 1024, z0, 50)->Codes;
    ASSERT_EQ(other.size(), 50u * 50u);
    // The two squares must differ, otherwise a stale overlay returned for the wrong corner would
    // go unnoticed.
    EXPECT_NE(other, first);
    EXPECT_EQ(planner.GetOverlay(x0, z0, 50)->Codes, first);
    planner.GetOverlay(x0, z0, 56);
    EXPECT_EQ(planner.GetOverlay(x0, z0, 50)->Codes, first);
    EXPECT_EQ(NewPlanner()->GetOverlay(x0, z0, 50)->Codes, first);
}

// Compares GetLots with a filter over the plan's own lots, then looks up the overlay under each
// lot that was kept to see that no street runs through it.
TEST(OrganicStreetPlannerTest, LotsStayOnTheCityAndOffItsStreets)
{
    const OrganicStreetPlanner& planner = Planner();
    const auto plan = planner.PlanFor(CityBx, CityBz);
    std::size_t kept = 0, dropped = 0;
    for (std::int64_t zz = OrganicAreaZ0; zz < OrganicAreaZ0 + OrganicAreaSize; ++zz)
        for (std::int64_t zx = OrganicAreaX0; zx < OrganicAreaX0 + OrganicAreaSize; ++zx) {
            const auto lots = planner.GetLots(zx, zz);
            const OrganicVerdict v = planner.Verdict(zx, zz);
            if (!v.Organic || v.Bx != CityBx || v.Bz != CityBz)
                continue;
            // GetLots keeps, in order, exactly the plan's lots whose footprint grown by 2 voxels
            // lies on cells of this city.
            std::vector<Seams::OrganicLot> expected;
            for (const auto& lot : *plan->LotsNearCell(zx, zz)) {
                bool inside = true;
                // A module is 24 voxels wide. The last voxel is Origin + 24 * Modules - 1, and the
                // margin of 2 makes that + 1. With OriginX = 9217 the lower end is 9215, which is
                // cell 35, so the lot is judged by that cell too.
                for (std::int64_t z = (lot.OriginZ - 2) >> 8; z <= (lot.OriginZ + 24 * lot.ModulesZ + 1) >> 8; ++z)
                    for (std::int64_t x = (lot.OriginX - 2) >> 8; x <= (lot.OriginX + 24 * lot.ModulesX + 1) >> 8;
                         ++x)
                        inside = inside && planner.Verdict(x, z) == v;
                if (inside)
                    expected.push_back(lot);
                else
                    ++dropped;
            }
            EXPECT_EQ(*lots, expected);
            kept += lots->size();
            const auto overlay = planner.GetOverlay(zx * 256, zz * 256, 256);
            for (const auto& lot : *lots)
                for (std::int64_t z = lot.OriginZ; z < lot.OriginZ + 24 * lot.ModulesZ; ++z)
                    for (std::int64_t x = lot.OriginX; x < lot.OriginX + 24 * lot.ModulesX; ++x)
                        ASSERT_EQ(overlay->SampleAt(x, z).Surface, 0) << lot.ToString();
        }
    EXPECT_GT(kept, 200u);
    EXPECT_GT(dropped, 0u) << "lots reaching into square-grid cells are dropped";
    // A cell without lots gives an empty list and not a null pointer.
    EXPECT_TRUE(planner.GetLots(0, 0)->empty());
}

// Recorded digests of a few zone cells' overlays (XXH64 of the codes) and their lot counts, so a
// change of the street plans cannot pass unnoticed. They change by design once mega blocks are
// cut out of the plans (cells with a mall or warehouse site).
TEST(OrganicStreetPlannerTest, GoldenOverlaysAndLots)
{
    struct Golden {
        std::int64_t Zx, Zz;
        std::uint64_t Digest;
        std::size_t Lots;
    };
    const Golden golden[] = {
        {44, 4, 0xbad65efafca347f3ull, 6}, {51, 4, 0x30ca25d80756bd6full, 4},
        {36, 9, 0xeb5ade87d9f881e5ull, 4}, {50, 9, 0x2f01fb2e19d8f611ull, 5},
        {38, 14, 0xeb7fcdeefc3fdb23ull, 6}, {45, 14, 0x2569266295d61599ull, 5},
    };
    const OrganicStreetPlanner& planner = Planner();
    // Each digest covers the 256 x 256 codes of a whole cell, so a single changed column is
    // noticed. For the lots only the number is recorded, so a lot that merely moves does not show
    // in it.
    for (const Golden& g : golden) {
        const auto overlay = planner.GetOverlay(g.Zx * 256, g.Zz * 256, 256);
        EXPECT_EQ(Core::Determinism::Checksum::Hash(std::span<const std::uint8_t>(overlay->Codes)), g.Digest)
            << g.Zx << "," << g.Zz;
        EXPECT_EQ(planner.GetLots(g.Zx, g.Zz)->size(), g.Lots) << g.Zx << "," << g.Zz;
    }
}

// Every thread asks the same overlays, lots and plans of a fresh planner in its own order; the
// answers equal those of one thread asking in order, and the city's plan is built once.
TEST(OrganicStreetPlannerThreadsTest, AnswersDoNotDependOnTheThreadsOrTheirOrder)
{
    struct Ask {
        std::int64_t X, Z;
    };
    // The 56 asks lie on a coarse raster that reaches beyond the city's cells, so the threads meet
    // organic and square-grid answers alike.
    std::vector<Ask> asks;
    for (std::int64_t zz = 4; zz < 32; zz += 4)
        for (std::int64_t zx = 34; zx < 64; zx += 4)
            asks.push_back({zx * 256 + 17, zz * 256 + 200});
    // Codes and lots are held by value, but the plan as a bare address, since only its identity
    // matters. The address stays meaningful because the planner lives until the end of the test.
    struct Answer {
        std::vector<std::uint8_t> Codes;
        std::vector<Seams::OrganicLot> Lots;
        const CityStreetPlan* Plan = nullptr;
        OrganicVerdict Verdict;
    };
    const auto ask = [&](const OrganicStreetPlanner& planner, std::size_t i) {
        Answer a;
        a.Codes = planner.GetOverlay(asks[i].X, asks[i].Z, 50)->Codes;
        a.Lots = *planner.GetLots(asks[i].X >> 8, asks[i].Z >> 8);
        a.Plan = planner.PlanFor(CityBx, CityBz).get();
        a.Verdict = planner.Verdict(asks[i].X >> 8, asks[i].Z >> 8);
        return a;
    };

    // The reference answers come from a separate planner, so that the one being raced still has
    // nothing built when the threads start.
    const auto reference = NewPlanner();
    std::vector<Answer> expected;
    for (std::size_t i = 0; i < asks.size(); ++i)
        expected.push_back(ask(*reference, i));

    const auto planner = NewPlanner();
    // Eight threads ask the same planner at once, so the first requests for the city's plan can
    // collide.
    const auto answers = TestFixtures::AskFromRacingThreads<Answer>(asks.size(), 8,
                                                                    [&](std::size_t i) { return ask(*planner, i); });
    // The plan is compared with the raced planner's own pointer. The reference planner built a
    // different object, so the address in expected would not match.
    const CityStreetPlan* plan = planner->PlanFor(CityBx, CityBz).get();
    for (const auto& perThread : answers)
        for (std::size_t i = 0; i < asks.size(); ++i) {
            EXPECT_EQ(perThread[i].Codes, expected[i].Codes) << i;
            EXPECT_EQ(perThread[i].Lots, expected[i].Lots) << i;
            EXPECT_EQ(perThread[i].Verdict, expected[i].Verdict) << i;
            EXPECT_EQ(perThread[i].Plan, plan) << "every thread gets the one stored plan";
        }
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Outdoor
