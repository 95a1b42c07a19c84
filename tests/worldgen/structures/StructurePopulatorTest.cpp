#include "worldgen/structures/StructurePopulator.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <latch>
#include <initializer_list>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/Errors.hpp"
#include "core/Voxels/MaterialIds.hpp"
#include "fixtures/FakeZoneQuery.hpp"
#include "fixtures/FixedClearance.hpp"
#include "fixtures/PlacementFixture.hpp"
#include "fixtures/SharedOutdoorWorld.hpp"
#include "worldgen/outdoor/OutdoorWorld.hpp"
#include "worldgen/seams/OrganicOverlay.hpp"
#include "worldgen/structures/MegaSites.hpp"
#include "worldgen/structures/MicroPropCatalog.hpp"
#include "worldgen/structures/OrganicCellPlan.hpp"
#include "worldgen/structures/ParkingLots.hpp"
#include "worldgen/tiers/RoadGeometry.hpp"

namespace Kestrelmoor::WorldGen::Structures {
namespace {

using KeepCell = StructurePopulator::KeepPoint;
using Tiers::ZoneCellInfo;
using Tiers::ZoneKind;

// Dense commercial cells with an east-west street where listed, water everywhere else.
std::shared_ptr<const Tiers::IZoneQuery> TownOf(std::set<KeepCell> cells)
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
std::int32_t Cached(const StructurePopulator& s, const KeepCell& cell)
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
    EXPECT_TRUE(first->Info.MicroProps.empty()) << "a bare model has no small props";
    EXPECT_TRUE(unbound->Info.MicroProps.empty());

    // The step's small props reach the summary.
    StructurePopulator dressed(3, TownOf({{2, 2}}), nullptr);
    const PropPlacement mug{MicroPropCatalog::StampOf(Core::Voxels::MaterialIds::MicroMug), 4, 20, 5};
    dressed.SetInteriorStep([&mug](const BuildingPlacement& p, std::int16_t danger) {
        return StructurePopulator::BuiltInterior{BoxModel(p, danger), {mug}};
    });
    const auto withProps = dressed.ResolveInterior(*dressed.GetZoneEntry(2, 2), 0);
    EXPECT_EQ(withProps->Info.MicroProps, std::vector<PropPlacement>{mug});
    EXPECT_EQ(dressed.RetainedInteriorBytes(), 2000);
}

// Budget 0 leaves only the cells within the limit (radius / 256 + 1 cells of a keep point); a
// budget in between takes the farthest first, equal distances the least recently used first, then
// by zx and zz; an empty keep list evicts nothing.
TEST(StructurePopulatorTest, EvictColdTakesTheFarthestAndColdestFirst)
{
    const std::set<KeepCell> town{{0, 0}, {1, 1}, {2, 0}, {-2, 0}, {0, 3}, {3, 3}, {-5, 0}, {5, 0}};
    const auto fill = [&town](StructurePopulator& s) {
        for (const KeepCell& c : town)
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
        EXPECT_EQ(s.CachedZones(), (std::vector<KeepCell>{{-2, 0}, {0, 0}, {1, 1}, {2, 0}}));
        std::int64_t kept = 0;
        for (const KeepCell& c : s.CachedZones())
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
        EXPECT_EQ(Cached(s, KeepCell{5, 0}), 0);
        EXPECT_EQ(s.EvictCold(keep, 0, s.RetainedInteriorBytes() - 1), 1);
        EXPECT_EQ(Cached(s, KeepCell{-5, 0}), 0);
        // Next at distance 3: (0, 3) and (3, 3), untouched since the fill in this order.
        EXPECT_EQ(s.EvictCold(keep, 0, s.RetainedInteriorBytes() - 1), 1);
        EXPECT_EQ(Cached(s, KeepCell{0, 3}), 0);
        EXPECT_EQ(Cached(s, KeepCell{3, 3}), 1);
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

// Chunk generation remembers on each thread the cells it read: after an eviction it reads them
// again, so a cell it plans anew is cached and keeps its models; two stages over the same cells
// never answer with each other's plans.
TEST(StructurePopulatorTest, ChunksReadTheirCellsAgainAfterAnEviction)
{
    StructurePopulator s(8, TownOf({{0, 0}}), nullptr);
    s.SetInteriorStep(BoxModel);
    const VoxelBox stamp = s.GetZoneEntry(0, 0)->Plan->Placements.at(0)->StampBounds();
    const Core::Worlds::ChunkCoord coord{static_cast<std::int32_t>(stamp.MinX >> 5),
                                         static_cast<std::int32_t>(stamp.MinY >> 5),
                                         static_cast<std::int32_t>(stamp.MinZ >> 5)};
    Core::Voxels::Chunk32 first(coord);
    s.Populate(first);
    ASSERT_GT(s.RetainedInteriorBytes(), 0);
    const StructurePopulator::KeepPoint far[] = {{-100000, -100000}};
    ASSERT_EQ(s.EvictCold(far, 0, 0), 1);
    ASSERT_EQ(s.RetainedInteriorBytes(), 0);
    Core::Voxels::Chunk32 again(coord);
    s.Populate(again);
    EXPECT_EQ(s.CachedZones(), (std::vector<KeepCell>{{0, 0}}));
    EXPECT_GT(s.RetainedInteriorBytes(), 0);
    EXPECT_EQ(again.Voxels, first.Voxels);

    // Tree verdicts over the cell from a stage with buildings there and one without, first each
    // on a thread of its own, then both in turn on this one.
    const StructurePopulator a(21, TownOf({{0, 0}}), nullptr), b(21, TownOf({}), nullptr);
    const auto verdicts = [](const StructurePopulator& stage) {
        std::vector<std::int64_t> v;
        for (std::int64_t z = 4; z < 256; z += 9)
            for (std::int64_t x = 4; x < 256; x += 9)
                v.push_back(stage.TreeVerdict(x, z, 3));
        return v;
    };
    std::vector<std::int64_t> alone[2];
    std::thread([&] { alone[0] = verdicts(a); }).join();
    std::thread([&] { alone[1] = verdicts(b); }).join();
    ASSERT_NE(alone[0], alone[1]);
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(verdicts(b), alone[1]);
        EXPECT_EQ(verdicts(a), alone[0]);
    }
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
    std::optional<KeepCell> plain, widened;
    for (std::int64_t zz = -12; zz < 12 && !(plain && widened); ++zz)
        for (std::int64_t zx = -12; zx < 12; ++zx) {
            if (world->StreetPlanner().Verdict(zx, zz).Organic)
                continue;
            (organicNear(zx, zz) ? widened : plain) = KeepCell{zx, zz};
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

// One zone source, one mega-site answer per cell: the parcel plan stamps the site the mega-site
// rules give (unless the slope leaves it yard), organic cells keep the parcel plan exactly when the
// site is a mall or works block, and the organic street planner cuts those cells out of its streets
// when it asks through its zone adapter.
TEST(StructurePopulatorTest, EveryCallerSeesTheSameMegaSite)
{
    const auto world = Outdoor::SharedOutdoorWorld(77);
    const StructurePopulator s(77, world, nullptr);
    std::int32_t sites = 0, organicMega = 0;
    for (const auto& [x0, z0] : {std::pair{-12, -12}, std::pair{36, 10}})
        for (std::int64_t zz = z0; zz < z0 + 24; ++zz)
            for (std::int64_t zx = x0; zx < x0 + 24; ++zx) {
                const ZoneCellInfo zone = world->GetZone(zx, zz);
                const MegaSites::Site site = MegaSites::TryGetMegaSite(*world, zx, zz, zone);
                const bool organic = world->StreetPlanner().Verdict(zx, zz).Organic;
                const bool megaOrganic = OrganicCellPlan::IsMegaOrganicCell(*world, zx, zz, zone);
                EXPECT_EQ(s.HasOrganicPlan(zx, zz), organic && !megaOrganic) << zx << "," << zz;
                organicMega += organic && megaOrganic ? 1 : 0;
                if (organic) {
                    const auto adapterSite =
                        MegaSites::TryGetMegaSite(world->StreetPlanner().ZoneAdapter, zx, zz, zone);
                    const bool cut = adapterSite.Found &&
                                     (adapterSite.Archetype == BuildingArchetype::Mall ||
                                      adapterSite.Archetype == BuildingArchetype::Warehouse) &&
                                     MegaSites::IsMegaBlock(adapterSite.Archetype, adapterSite.W, adapterSite.D) &&
                                     world->StreetPlanner().IsAxisAlignedCell(zx, zz);
                    const auto v = world->StreetPlanner().Verdict(zx, zz);
                    EXPECT_EQ(world->StreetPlanner().PlanFor(v.Bx, v.Bz)->IsMegaCell(zx, zz), cut) << zx << "," << zz;
                }
                if (!site.Found || s.HasOrganicPlan(zx, zz))
                    continue;
                ++sites;
                const auto entry = s.GetZoneEntry(zx, zz);
                bool placed = false;
                for (const auto& p : entry->Plan->Placements)
                    placed |= p->TileX == site.X && p->TileZ == site.Z && p->TileW == site.W && p->TileD == site.D &&
                              p->Archetype == site.Archetype;
                bool yard = true;
                for (std::int32_t tz = site.Z; tz < site.Z + site.D; ++tz)
                    for (std::int32_t tx = site.X; tx < site.X + site.W; ++tx)
                        yard &= entry->Plan->Tiles[static_cast<std::size_t>(tz * 4 + tx)] == ParcelUse::Yard;
                EXPECT_TRUE(placed || yard) << zx << "," << zz;
            }
    EXPECT_GT(sites, 0);
}

// A commercial or industrial cell's lot is stamped on the ground of the chunks over it: asphalt
// and paint at ground height, planters and hedges on the border, nothing outside the lot's tile.
TEST(StructurePopulatorTest, ParkingLotsAreStampedOnTheGround)
{
    const auto world = Outdoor::SharedOutdoorWorld(77);
    const StructurePopulator s(77, world, nullptr);
    std::optional<std::pair<StructurePopulator::ZoneEntryPtr, ParkingLots::Site>> found;
    for (std::int64_t zz = -24; zz < 24 && !found; ++zz)
        for (std::int64_t zx = -24; zx < 24 && !found; ++zx) {
            const auto entry = s.GetZoneEntry(zx, zz);
            if (const auto& lot = entry->LotOf())
                found.emplace(entry, *lot);
        }
    ASSERT_TRUE(found);
    const auto& [entry, lot] = *found;
    const std::int64_t tx = entry->Plan->ZoneX * 256 + lot.TileX * 64, tz = entry->Plan->ZoneZ * 256 + lot.TileZ * 64;
    // The chunk holding the lot's centre at its ground.
    const std::int64_t cx = tx + 32, cz = tz + 32;
    const std::int32_t ground = world->SampleColumn(cx, cz).Ground;
    const Core::Worlds::ChunkCoord coord{static_cast<std::int32_t>(cx >> 5), ground >> 5,
                                         static_cast<std::int32_t>(cz >> 5)};
    Core::Voxels::Chunk32 chunk(coord);
    s.StampParkingLot(chunk, *entry);
    const auto origin = coord.Origin();
    std::int32_t asphalt = 0, paint = 0, written = 0;
    for (std::int32_t lz = 0; lz < 32; ++lz)
        for (std::int32_t lx = 0; lx < 32; ++lx) {
            const std::int64_t x = origin.X + lx, z = origin.Z + lz;
            const std::int32_t part =
                ParkingLots::PartAt(lot, static_cast<std::int32_t>(x - tx), static_cast<std::int32_t>(z - tz));
            const auto sample = world->SampleColumn(x, z);
            for (std::int32_t ly = 0; ly < 32; ++ly) {
                const std::uint16_t m = chunk.Get(lx, ly, lz);
                if (m == 0)
                    continue;
                ++written;
                const std::int64_t y = origin.Y + ly;
                if (part == ParkingLots::Asphalt && y == sample.Ground) {
                    EXPECT_EQ(m, Core::Voxels::MaterialIds::Asphalt);
                    ++asphalt;
                } else if (part == ParkingLots::PaintedLine && y == sample.Ground) {
                    EXPECT_EQ(m, Core::Voxels::MaterialIds::RoadPaint);
                    ++paint;
                } else {
                    EXPECT_EQ(part, ParkingLots::Border) << x << "," << y << "," << z;
                }
            }
        }
    EXPECT_GT(asphalt, 0);
    EXPECT_GT(written, asphalt + paint - 1);
    // Without an outdoor world there is no ground to park on.
    Core::Voxels::Chunk32 empty(coord);
    const StructurePopulator flat(77, TownOf({}), nullptr);
    flat.StampParkingLot(empty, *entry);
    EXPECT_TRUE(empty.IsEmpty);
}

// The lot rule reads the square grid's road bits, which organic cells keep although their
// streets and buildings follow the street planner: there a lot would be laid out under the lot
// buildings. Cells planned from organic lots get none; the parcel-planned cells keep theirs.
TEST(StructurePopulatorTest, OrganicCellsHaveNoParkingLot)
{
    const auto world = Outdoor::SharedOutdoorWorld(77);
    const StructurePopulator s(77, world, nullptr);
    std::int32_t underBuildings = 0, parcelLots = 0;
    for (std::int64_t zz = -40; zz < 40; ++zz)
        for (std::int64_t zx = -40; zx < 40; ++zx) {
            const auto entry = s.GetZoneEntry(zx, zz);
            if (!s.HasOrganicPlan(zx, zz)) {
                EXPECT_EQ(entry->LotOf(), ParkingLots::TryGetLot(*entry->Plan)) << zx << "," << zz;
                parcelLots += entry->LotOf() ? 1 : 0;
                continue;
            }
            EXPECT_FALSE(entry->LotOf()) << zx << "," << zz;
            const auto lot = ParkingLots::TryGetLot(*entry->Plan);
            if (!lot)
                continue;
            const std::int64_t x0 = zx * 256 + lot->TileX * 64 + 4, z0 = zz * 256 + lot->TileZ * 64 + 4;
            for (const auto& p : entry->Plan->Placements)
                underBuildings += p->OriginX < x0 + 56 && x0 < p->OriginX + p->Width && p->OriginZ < z0 + 56 &&
                                          z0 < p->OriginZ + p->Depth
                                      ? 1
                                      : 0;
        }
    EXPECT_GT(underBuildings, 0) << "the rule alone would put lots under organic buildings";
    EXPECT_GT(parcelLots, 0);
}

// Forecourt clusters keep 3 voxels off the street surface and 8 off buildings; a cluster is a
// street tree with pots round it and leaves on the diagonals, only into air.
TEST(StructurePopulatorTest, ForecourtClusters)
{
    // The first column of the north arm's surface along row 16.
    std::int32_t edge = 0;
    while (Tiers::RoadGeometry::Surface(1, edge, 16) == 0)
        ++edge;
    ASSERT_GT(edge, 3);
    EXPECT_FALSE(StructurePopulator::IsBareForecourt(1, edge - 2, 16));
    EXPECT_TRUE(StructurePopulator::IsBareForecourt(1, edge - 3, 16));
    EXPECT_TRUE(StructurePopulator::IsBareForecourt(0, edge, 16));

    TestFixtures::PlacementRecipe house;
    house.OriginX = 1000;
    house.OriginZ = 2000;
    house.ModulesX = 2;
    house.ModulesZ = 3;
    const ZoneParcelPlan plan({}, {house.Make()}, 3, 7, 0, ZoneCellInfo{});
    struct Case {
        std::int64_t X, Z;
        bool Clear;
    };
    for (const Case& c :
         {Case{991, 2010, true}, Case{992, 2010, false}, Case{1055, 2010, false}, Case{1056, 2010, true},
          Case{1010, 1991, true}, Case{1010, 1992, false}, Case{1010, 2079, false}, Case{1010, 2080, true}})
        EXPECT_EQ(StructurePopulator::ClearOfBuildings(plan, c.X, c.Z), c.Clear) << c.X << "," << c.Z;

    Core::Voxels::Chunk32 chunk({0, 0, 0});
    chunk.Set(11, 11, 10, Core::Voxels::MaterialIds::Concrete); // an occupied neighbour keeps its voxel
    StructurePopulator::StampCluster(chunk, 10, 10, 0, 10);
    EXPECT_EQ(chunk.Get(9, 11, 10), Core::Voxels::MaterialIds::PlantPot);
    EXPECT_EQ(chunk.Get(11, 11, 10), Core::Voxels::MaterialIds::Concrete);
    EXPECT_EQ(chunk.Get(9, 11, 9), Core::Voxels::MaterialIds::PlantPot);
    EXPECT_EQ(chunk.Get(9, 12, 9), Core::Voxels::MaterialIds::PlantLeaf);
    EXPECT_EQ(chunk.Get(9, 12, 10), 0);
    EXPECT_NE(chunk.Get(10, 11, 10), 0) << "the tree";
    // At the chunk edge only the inside half is written.
    Core::Voxels::Chunk32 edgeChunk({0, 0, 0});
    StructurePopulator::StampCluster(edgeChunk, 31, 5, 0, 10);
    EXPECT_EQ(edgeChunk.Get(30, 11, 5), Core::Voxels::MaterialIds::PlantPot);
}

using Voxel = std::array<std::int64_t, 3>;

// Every voxel StampGardens writes for the entry into the chunks over the world columns
// [x0, x1] x [z0, z1] and the heights y - 16 .. y + 16, by world position.
std::map<Voxel, std::uint16_t> GardenVoxels(const StructurePopulator& s, const StructurePopulator::ZoneEntry& entry,
                                            std::int64_t x0, std::int64_t z0, std::int64_t x1, std::int64_t z1,
                                            std::int64_t y)
{
    std::map<Voxel, std::uint16_t> voxels;
    for (std::int64_t cz = z0 >> 5; cz <= z1 >> 5; ++cz)
        for (std::int64_t cy = (y - 16) >> 5; cy <= (y + 16) >> 5; ++cy)
            for (std::int64_t cx = x0 >> 5; cx <= x1 >> 5; ++cx) {
                Core::Voxels::Chunk32 chunk(
                    {static_cast<std::int32_t>(cx), static_cast<std::int32_t>(cy), static_cast<std::int32_t>(cz)});
                s.StampGardens(chunk, entry, *Seams::OrganicOverlay::Empty());
                for (std::int32_t lz = 0; lz < 32; ++lz)
                    for (std::int32_t ly = 0; ly < 32; ++ly)
                        for (std::int32_t lx = 0; lx < 32; ++lx)
                            if (const std::uint16_t m = chunk.Get(lx, ly, lz))
                                voxels[{cx * 32 + lx, cy * 32 + ly, cz * 32 + lz}] = m;
            }
    return voxels;
}

std::int32_t CountInVoxels(const std::map<Voxel, std::uint16_t>& voxels, std::initializer_list<std::uint16_t> materials)
{
    std::int32_t n = 0;
    for (const auto& [at, m] : voxels)
        n += std::find(materials.begin(), materials.end(), m) != materials.end() ? 1 : 0;
    return n;
}

constexpr std::initializer_list<std::uint16_t> BoundaryMaterials{
    Core::Voxels::MaterialIds::Hedge, Core::Voxels::MaterialIds::BrickRed, Core::Voxels::MaterialIds::PlanterStone,
    Core::Voxels::MaterialIds::FenceWhite};

// A fixture house standing where a real one does, with another archetype or seed.
TestFixtures::PlacementRecipe Like(const BuildingPlacement& p, BuildingArchetype archetype)
{
    TestFixtures::PlacementRecipe r;
    r.Seed = p.Seed;
    r.Archetype = archetype;
    r.Storeys = p.Storeys;
    r.TileX = p.TileX;
    r.TileZ = p.TileZ;
    r.OriginX = p.OriginX;
    r.OriginZ = p.OriginZ;
    r.ModulesX = p.ModulesX;
    r.ModulesZ = p.ModulesZ;
    r.GroundY = p.GroundY;
    r.EntranceSide = p.EntranceSide;
    r.FacadeMaterial = p.FacadeMaterial;
    return r;
}

StructurePopulator::ZoneEntry EntryWith(const ZoneParcelPlan& like, std::vector<ZoneParcelPlan::PlacementPtr> houses)
{
    return StructurePopulator::ZoneEntry(
        std::make_shared<const ZoneParcelPlan>(like.Tiles, std::move(houses), like.ZoneX, like.ZoneZ, 0, like.Zone));
}

// A small house of seed 77's suburbs whose garden has a shed: the ground there is real, the
// houses set on it are fixtures.
struct ShedSite {
    StructurePopulator::ZoneEntryPtr Entry;
    std::shared_ptr<const BuildingPlacement> House;
};

std::optional<ShedSite> FindShedSite(const StructurePopulator& s)
{
    for (std::int64_t zz = -16; zz < 16; ++zz)
        for (std::int64_t zx = -16; zx < 16; ++zx) {
            const auto entry = s.GetZoneEntry(zx, zz);
            if (entry->Plan->Zone.Kind != ZoneKind::SuburbanResidential)
                continue;
            for (const auto& p : entry->Plan->Placements) {
                if (p->Archetype != BuildingArchetype::SmallHouse || p->Ruined)
                    continue;
                const auto one = EntryWith(*entry->Plan, {p});
                const auto voxels = GardenVoxels(s, one, p->OriginX - 7, p->OriginZ - 7, p->OriginX + p->Width + 6,
                                                 p->OriginZ + p->Depth + 6, p->GroundY);
                if (CountInVoxels(voxels, {Core::Voxels::MaterialIds::WoodDark}) > 0)
                    return ShedSite{entry, p};
            }
        }
    return std::nullopt;
}

// Every suburban house gets a boundary and a front path; only small houses and bungalows get a
// shed, and a ruined house gets nothing.
TEST(StructurePopulatorTest, GardensBoundariesPathsAndSheds)
{
    const auto world = Outdoor::SharedOutdoorWorld(77);
    const StructurePopulator s(77, world, nullptr);
    const auto site = FindShedSite(s);
    ASSERT_TRUE(site);
    const BuildingPlacement& real = *site->House;
    struct Case {
        BuildingArchetype Archetype;
        bool Ruined, Garden, Shed;
    };
    for (const Case& c :
         {Case{BuildingArchetype::SmallHouse, false, true, true}, Case{BuildingArchetype::Bungalow, false, true, true},
          Case{BuildingArchetype::TerraceRow, false, true, false},
          Case{BuildingArchetype::CornerPub, false, true, false},
          Case{BuildingArchetype::CornerShop, false, true, false},
          Case{BuildingArchetype::SmallHouse, true, false, false},
          Case{BuildingArchetype::ApartmentTower, false, false, false}}) {
        TestFixtures::PlacementRecipe recipe = Like(real, c.Archetype);
        recipe.Ruined = c.Ruined;
        const auto house = recipe.Make();
        const auto entry = EntryWith(*site->Entry->Plan, {house});
        const auto voxels = GardenVoxels(s, entry, real.OriginX - 7, real.OriginZ - 7, real.OriginX + real.Width + 6,
                                         real.OriginZ + real.Depth + 6, real.GroundY);
        const std::string name(ToString(c.Archetype));
        EXPECT_EQ(CountInVoxels(voxels, {Core::Voxels::MaterialIds::WoodDark}) > 0, c.Shed) << name << " " << c.Ruined;
        EXPECT_EQ(CountInVoxels(voxels, BoundaryMaterials) > 0, c.Garden) << name << " " << c.Ruined;
        // The path: paving on the ground within 7 voxels in front of the door.
        const Core::Worlds::VoxelCoord door = house->EntranceVoxel();
        std::int32_t path = 0;
        for (const auto& [at, m] : voxels)
            path += m == Core::Voxels::MaterialIds::PavingSlab && std::abs(at[0] - door.X) <= 7 &&
                            std::abs(at[2] - door.Z) <= 7 && at[1] == world->SampleColumn(at[0], at[2]).Ground
                        ? 1
                        : 0;
        EXPECT_EQ(path > 0, c.Garden) << name << " " << c.Ruined;
        // Nothing leaves the garden box.
        for (const auto& [at, m] : voxels)
            EXPECT_TRUE(at[0] >= real.OriginX - 7 && at[0] <= real.OriginX + real.Width + 6 &&
                        at[2] >= real.OriginZ - 7 && at[2] <= real.OriginZ + real.Depth + 6)
                << name << " " << at[0] << "," << at[1] << "," << at[2];
    }
    // Without an outdoor world there is no ground: nothing at all.
    const StructurePopulator flat(77, TownOf({}), nullptr);
    const auto entry = EntryWith(*site->Entry->Plan, {site->House});
    EXPECT_TRUE(GardenVoxels(flat, entry, real.OriginX - 7, real.OriginZ - 7, real.OriginX + real.Width + 6,
                             real.OriginZ + real.Depth + 6, real.GroundY)
                    .empty());
}

// Two houses whose garden boxes overlap: neither draws its boundary inside the other's ring (6
// voxels round the house), ruined or not; other buildings do not count.
TEST(StructurePopulatorTest, OverlappingGardens)
{
    TestFixtures::PlacementRecipe a;
    a.Archetype = BuildingArchetype::TerraceRow;
    a.OriginX = 1000;
    a.OriginZ = 2000;
    TestFixtures::PlacementRecipe b = a, tower = a;
    b.OriginX = 1000 + 48 + 8;
    b.Ruined = true;
    tower.Archetype = BuildingArchetype::ApartmentTower;
    tower.OriginZ = 3000;
    const std::vector<ZoneParcelPlan::PlacementPtr> placements{a.Make(), b.Make(), tower.Make()};
    struct Case {
        std::size_t Self;
        std::int64_t X, Z;
        bool Near;
    };
    for (const Case& c : {Case{0, 1050, 2010, true}, Case{0, 1049, 2010, false}, Case{0, 1050, 1994, true},
                          Case{0, 1050, 1993, false}, Case{0, 1109, 2053, true}, Case{0, 1110, 2053, false},
                          Case{0, 1050, 2054, false}, Case{1, 1053, 2010, true}, Case{1, 1054, 2010, false},
                          Case{1, 1060, 2010, false}, Case{0, 1020, 3010, false}, Case{2, 1020, 2010, true}})
        EXPECT_EQ(StructurePopulator::NearOtherHouse(placements, c.Self, c.X, c.Z), c.Near)
            << c.Self << " " << c.X << "," << c.Z;

    const auto world = Outdoor::SharedOutdoorWorld(77);
    const StructurePopulator s(77, world, nullptr);
    const auto site = FindShedSite(s);
    ASSERT_TRUE(site);
    const BuildingPlacement& real = *site->House;
    TestFixtures::PlacementRecipe first = Like(real, BuildingArchetype::TerraceRow), second = first;
    second.OriginX = real.OriginX + real.Width + 8;
    second.Seed = real.Seed + 1;
    const auto houses = std::vector<ZoneParcelPlan::PlacementPtr>{first.Make(), second.Make()};
    const auto entry = EntryWith(*site->Entry->Plan, houses);
    const auto voxels = GardenVoxels(s, entry, real.OriginX - 7, real.OriginZ - 7, second.OriginX + real.Width + 6,
                                     real.OriginZ + real.Depth + 6, real.GroundY);
    const auto onRim = [](const BuildingPlacement& p, std::int64_t x, std::int64_t z) {
        const bool inside =
            x >= p.OriginX - 7 && x <= p.OriginX + p.Width + 6 && z >= p.OriginZ - 7 && z <= p.OriginZ + p.Depth + 6;
        return inside && (x == p.OriginX - 7 || x == p.OriginX + p.Width + 6 || z == p.OriginZ - 7 ||
                          z == p.OriginZ + p.Depth + 6);
    };
    std::int32_t boundary = 0;
    for (const auto& [at, m] : voxels) {
        if (std::find(BoundaryMaterials.begin(), BoundaryMaterials.end(), m) == BoundaryMaterials.end())
            continue;
        ++boundary;
        const bool mine =
            onRim(*houses[0], at[0], at[2]) && !StructurePopulator::NearOtherHouse(houses, 0, at[0], at[2]);
        const bool theirs =
            onRim(*houses[1], at[0], at[2]) && !StructurePopulator::NearOtherHouse(houses, 1, at[0], at[2]);
        EXPECT_TRUE(mine || theirs) << at[0] << "," << at[1] << "," << at[2];
    }
    EXPECT_GT(boundary, 0);
}

// The lazy lot is filled once however many threads ask first.
TEST(StructurePopulatorConcurrencyTest, LotOfIsFilledOnceAcrossThreads)
{
    const auto world = Outdoor::SharedOutdoorWorld(77);
    const StructurePopulator s(77, world, nullptr);
    for (std::int64_t zx = -6; zx < 6; ++zx) {
        const auto entry = s.GetZoneEntry(zx, 3);
        const auto expected =
            entry->OrganicPlan ? std::optional<ParkingLots::Site>() : ParkingLots::TryGetLot(*entry->Plan);
        std::vector<const std::optional<ParkingLots::Site>*> seen(8);
        std::latch start(8);
        std::vector<std::thread> workers;
        for (std::size_t t = 0; t < 8; ++t)
            workers.emplace_back([&, t] {
                start.arrive_and_wait();
                seen[t] = &entry->LotOf();
            });
        for (auto& w : workers)
            w.join();
        for (const auto* lot : seen) {
            EXPECT_EQ(lot, seen[0]);
            EXPECT_EQ(*lot, expected);
        }
    }
}

// Racing lookups, model builds (some of which throw) and evictions: every thread asking for a new
// cell gets the same entry, and after evicting everything no byte is left over.
TEST(StructurePopulatorConcurrencyTest, LookupsBuildsAndEvictionsRaceCleanly)
{
    std::set<KeepCell> town;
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
                    for (const KeepCell& c : town) {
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
