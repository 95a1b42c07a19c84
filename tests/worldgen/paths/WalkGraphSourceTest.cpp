/*
 * Builds one generated world and checks the tiles that WalkGraphSource puts together from it,
 * where streets, buildings, bus stops and platforms meet. The world and a common source are made
 * once and shared, so a cell asked for in one test may already be cached in the next. Tests that
 * need their own stops, stations or cache counts build a separate source over the same world. As
 * cell contents come from the seed, FindCell searches for a suitable cell and the test stops if
 * there is none.
 */
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

#include "core/Errors.hpp"
#include "fixtures/TransitNetworks.hpp"
#include "worldgen/generation/StandardWorld.hpp"
#include "worldgen/outdoor/OutdoorWorld.hpp"
#include "worldgen/paths/WalkGraphSource.hpp"
#include "worldgen/structures/BuildingPlacement.hpp"
#include "worldgen/structures/StructurePopulator.hpp"
#include "worldgen/structures/ZoneParcelPlan.hpp"
#include "worldgen/tiers/ZoneKind.hpp"

namespace Kestrelmoor::WorldGen::Paths {
namespace {

using Generation::StandardWorld;

// A city around the spawn with square and organic streets on both sides of x = 0 and z = 0.
constexpr std::uint64_t WalkSourceSeed = 77;
// Covers cells -3 to 2 on both axes, 36 in all, so the borders at coordinate 0 lie inside the
// area.
constexpr std::int64_t AreaX0 = -3, AreaZ0 = -3, AreaSize = 6;

const StandardWorld::Parts& WalkWorld()
{
    // A local static is composed on the first call and kept until the program ends, so the cost of
    // building the world is paid once. Callers get a reference and must treat the world as common
    // to all tests.
    static const StandardWorld::Parts parts = StandardWorld::Compose(WalkSourceSeed);
    return parts;
}

const WalkGraphSource& Source()
{
    // Keeps its caches from test to test. Cache counts would depend on which tests ran before,
    // which is why the eviction test makes its own source.
    static const WalkGraphSource source(WalkWorld().Outdoor, WalkWorld().Structures, WalkWorld().BusNetwork,
                                        WalkWorld().RailNetwork);
    return source;
}

bool IsOrganic(std::int64_t cx, std::int64_t cz)
{
    return WalkWorld().Outdoor->StreetPlanner().Verdict(cx, cz).Organic;
}

std::int64_t CellOf(std::int64_t v)
{
    // The shift rounds down, so voxel -1 is in cell -1; dividing by 256 would put it in cell 0.
    return v >> 8;
}

// The first cell of the area, in row order, that satisfies the test.
template <typename Test>
std::optional<std::pair<std::int64_t, std::int64_t>> FindCell(std::int64_t x0, std::int64_t z0, std::int64_t size,
                                                              const Test& test)
{
    // Rows are walked with z outside and x inside, and the search stops at the first hit, so a
    // given world yields the same cell each time and costly tests run on no more cells than
    // needed.
    for (std::int64_t cz = z0; cz < z0 + size; ++cz)
        for (std::int64_t cx = x0; cx < x0 + size; ++cx)
            if (test(cx, cz))
                return std::pair{cx, cz};
    return std::nullopt;
}

TEST(WalkGraphSourceTest, TilesOfACityJoinAtTheirBorders)
{
    // Counts how often the two border checks below really ran. Without them the test would pass on
    // an area that has no such borders.
    std::size_t organicBorderEdges = 0, squareArmsMet = 0;
    for (std::int64_t cz = AreaZ0; cz < AreaZ0 + AreaSize; ++cz) {
        for (std::int64_t cx = AreaX0; cx < AreaX0 + AreaSize; ++cx) {
            SCOPED_TRACE(testing::Message() << "cell " << cx << "," << cz);
            const PathGraphTilePtr tile = Source().GetTile(cx, cz);
            ASSERT_NE(tile, nullptr);
            EXPECT_EQ(tile->Cx, cx);
            EXPECT_EQ(tile->Cz, cz);
            // Holds the keys of nodes and edges seen so far in this tile; insert reports false for
            // a key that is already there.
            std::unordered_set<std::uint64_t> nodes, edges;
            for (const PathNode& n : tile->Nodes)
                EXPECT_TRUE(nodes.insert(n.Key()).second) << "repeated " << n.ToString();
            for (const PathEdge& e : tile->Edges) {
                EXPECT_TRUE(edges.insert(e.CanonicalKey()).second) << "repeated edge";
                // The node loop has finished by now, so the set is complete and an edge end
                // missing from it has no node in the tile.
                EXPECT_TRUE(nodes.contains(e.FromKey()) && nodes.contains(e.ToKey())) << "edge ends are nodes";
            }

            // Organic streets running on into the next organic cell are in both tiles.
            const bool organic = IsOrganic(cx, cz);
            // Looks at the street layer, not the whole tile, so edges of buildings and stops are
            // not taken for streets.
            for (const PathEdge& e : Source().GetStreetLayer(cx, cz)->Edges) {
                const PathPoint& a = e.Points().front();
                const PathPoint& b = e.Points().back();
                // Either end may lie in the neighbour, since a street can run in both directions
                // across the border.
                for (const PathPoint* p : {&a, &b}) {
                    const std::int64_t nx = CellOf(p->X), nz = CellOf(p->Z);
                    // Skips ends that stay in this cell, leave the tested area or land in a cell
                    // that is not organic, because only two organic neighbours are expected to
                    // share such an edge.
                    if (!organic || (nx == cx && nz == cz) || nx < AreaX0 || nz < AreaZ0 || nx >= AreaX0 + AreaSize ||
                        nz >= AreaZ0 + AreaSize || !IsOrganic(nx, nz))
                        continue;
                    // Ending exactly on the first voxel of the next cell is not crossing into it.
                    const bool inside = p->X > nx * 256 && p->Z > nz * 256;
                    // At a border of x = 256, a point with X = 256 already belongs to cell 1 but
                    // fails the strict comparison, while X = 257 passes.
                    if (!inside)
                        continue;
                    const auto& other = Source().GetTile(nx, nz)->Edges;
                    // Besides the canonical key the direction must agree, so that both tiles
                    // describe the edge in the same way.
                    const bool present = std::any_of(other.begin(), other.end(), [&](const PathEdge& f) {
                        return f.CanonicalKey() == e.CanonicalKey() && f.FromKey() == e.FromKey() &&
                               f.ToKey() == e.ToKey();
                    });
                    EXPECT_TRUE(present) << "edge to " << p->X << "," << p->Z << " missing from " << nx << "," << nz;
                    ++organicBorderEdges;
                }
            }

            // Square arms toward a square neighbour with the matching road end on shared nodes.
            const auto zone = WalkWorld().Outdoor->Zones().GetZone(cx, cz);
            // Bit 2 is this cell's road end to the east and bit 8 the neighbour's to the west.
            // Both must be set, and neither cell may be organic, or there is no common arm to
            // compare. Looking only eastward visits each such border once.
            if (!organic && (zone.RoadEdges & 2) != 0 && cx + 1 < AreaX0 + AreaSize && !IsOrganic(cx + 1, cz) &&
                (WalkWorld().Outdoor->Zones().GetZone(cx + 1, cz).RoadEdges & 8) != 0) {
                const auto right = Source().GetTile(cx + 1, cz);
                // Makes the key of a node on the common border from its column, with the height
                // one above the sampled ground. Since the height is part of the key, a tile that
                // sampled another column would not contain it.
                const auto at = [&](std::int64_t lz) {
                    const std::int64_t x = (cx + 1) * 256, z = cz * 256 + lz;
                    return PathGraph::Key(x, WalkWorld().Outdoor->SampleColumn(x, z).Ground + 1, z);
                };
                // The two walkways of a square arm run at 97 and 158 from the cell's low border.
                for (const std::int64_t lz : {97, 158}) {
                    EXPECT_TRUE(nodes.contains(at(lz)));
                    EXPECT_TRUE(std::any_of(right->Nodes.begin(), right->Nodes.end(),
                                            [&](const PathNode& n) { return n.Key() == at(lz); }));
                }
                ++squareArmsMet;
            }
        }
    }
    EXPECT_GT(organicBorderEdges, 0u) << "the area should hold organic streets across cell borders";
    EXPECT_GT(squareArmsMet, 0u) << "the area should hold square streets across cell borders";
}

TEST(WalkGraphSourceTest, CellWithoutRoadsHasAnEmptyStreetLayer)
{
    const auto& zones = WalkWorld().Outdoor->Zones();
    // The area around the spawn may lack such a cell, so the search covers 80 by 80 cells, from
    // -40 to 39 on both axes.
    const auto cell = FindCell(-40, -40, 80, [&](std::int64_t cx, std::int64_t cz) {
        const auto zone = zones.GetZone(cx, cz);
        // Parks are left out because they get paths without any road, and organic cells because
        // their streets do not depend on RoadEdges alone.
        return zone.RoadEdges == 0 && zone.Kind != Tiers::ZoneKind::Park && !IsOrganic(cx, cz);
    });
    ASSERT_TRUE(cell.has_value());
    const auto layer = Source().GetStreetLayer(cell->first, cell->second);
    EXPECT_TRUE(layer->Nodes.empty());
    EXPECT_TRUE(layer->Edges.empty());
    const auto tile = Source().GetTile(cell->first, cell->second);
    // The tile may still serve a stop or a platform, so it need not be empty; only the kinds of
    // its edges are limited.
    for (const PathEdge& e : tile->Edges)
        EXPECT_TRUE(e.Kind() == PathEdgeKind::Approach || e.Kind() == PathEdgeKind::Concourse ||
                    e.Kind() == PathEdgeKind::Wait)
            << "only stops and platforms";
}

TEST(WalkGraphSourceTest, ParkCellsGetAWebAroundTheirHub)
{
    const auto& zones = WalkWorld().Outdoor->Zones();
    const auto cell = FindCell(-40, -40, 80, [&](std::int64_t cx, std::int64_t cz) {
        return zones.GetZone(cx, cz).Kind == Tiers::ZoneKind::Park && !IsOrganic(cx, cz);
    });
    ASSERT_TRUE(cell.has_value());
    const auto [cx, cz] = *cell;
    const auto layer = Source().GetStreetLayer(cx, cz);
    // The hub stands 127 voxels from both low borders, so in cell -1 it is at -256 + 127 = -129.
    const std::int64_t hx = cx * 256 + 127, hz = cz * 256 + 127;
    const auto hub = std::find_if(layer->Nodes.begin(), layer->Nodes.end(),
                                  [&](const PathNode& n) { return n.X == hx && n.Z == hz; });
    // The hub is dereferenced next, so the test has to stop if it was not found.
    ASSERT_NE(hub, layer->Nodes.end());
    EXPECT_EQ(hub->Kind, PathNodeKind::ParkKnot);
    EXPECT_EQ(hub->Y, WalkWorld().Outdoor->SampleColumn(hx, hz).Ground + 1);
    EXPECT_TRUE(std::any_of(layer->Edges.begin(), layer->Edges.end(),
                            [](const PathEdge& e) { return e.Kind() == PathEdgeKind::Park; }));
}

// A square crossroads cell of the city.
std::pair<std::int64_t, std::int64_t> Crossroads()
{
    // A mask of 15 has all four road ends set.
    const auto cell = FindCell(AreaX0, AreaZ0, AreaSize, [](std::int64_t cx, std::int64_t cz) {
        return WalkWorld().Outdoor->Zones().GetZone(cx, cz).RoadEdges == 15 && !IsOrganic(cx, cz);
    });
    // A function that returns a value cannot use ASSERT, so the failure is recorded here and the
    // fallback cell (0, 0) lets the caller run on.
    EXPECT_TRUE(cell.has_value());
    return cell.value_or(std::pair{0, 0});
}

Simulation::TransitLine LineWithStops(std::int64_t id, std::vector<Core::Worlds::VoxelCoord> stops)
{
    Simulation::TransitLine line;
    line.Id = id;
    // Copies the coordinates, as the loop below still reads them to build the stops. The line thus
    // runs through its own stops, numbered from 0 in the given order.
    line.Waypoints = std::make_shared<const std::vector<Core::Worlds::VoxelCoord>>(stops);
    std::vector<Simulation::TransitStop> list;
    for (std::size_t i = 0; i < stops.size(); ++i)
        list.push_back({static_cast<std::int32_t>(i), stops[i]});
    line.Stops = std::make_shared<const std::vector<Simulation::TransitStop>>(std::move(list));
    return line;
}

TEST(WalkGraphSourceTest, BusStopsInTheCellGetApproachesAndWaitingSlots)
{
    const auto [cx, cz] = Crossroads();
    const std::int64_t x0 = cx * 256, z0 = cz * 256;
    auto bus = std::make_shared<TestFixtures::FixtureLoopNetwork>();
    // Beside the north arm's west walkway (x0 + 97), on the border of the next cell east (not
    // this cell's), and one just inside the cell's low corner.
    bus->Add(LineWithStops(1, {{x0 + 90, 70, z0 + 40}, {x0 + 256, 70, z0 + 40}, {x0, 70, z0}}));
    // The rail network may be null, and the tile then simply has no platforms. The world and its
    // structures are shared with the other tests.
    const WalkGraphSource source(WalkWorld().Outdoor, WalkWorld().Structures, bus, nullptr);
    const auto tile = source.GetTile(cx, cz);

    std::vector<PathNode> stops;
    for (const PathNode& n : tile->Nodes)
        if (n.Kind == PathNodeKind::Stop)
            stops.push_back(n);
    // A cell owns its low border but not its high one: x0 + 256 is the first column of cell cx +
    // 1, whereas (x0, z0) still belongs here.
    ASSERT_EQ(stops.size(), 2u);
    // The node is one voxel above the stop's own height of 70, and the stops keep the order of the
    // line.
    EXPECT_EQ(stops[0], (PathNode{x0 + 90, 71, z0 + 40, PathNodeKind::Stop}));
    EXPECT_EQ(stops[1], (PathNode{x0, 71, z0, PathNodeKind::Stop}));

    // The first stop snaps onto the arm (97, 0) -> (97, 97) at (97, 40): two approaches, one
    // toward each end, then three slots on each side along the arm, 2 voxels apart.
    std::vector<const PathEdge*> approaches, waits;
    for (const PathEdge& e : tile->Edges) {
        // Only edges that leave from the first stop are sorted into the two lists, so later links
        // of a waiting chain, which start at a slot, do not count.
        if (e.FromKey() != stops[0].Key())
            continue;
        if (e.Kind() == PathEdgeKind::Approach)
            approaches.push_back(&e);
        if (e.Kind() == PathEdgeKind::Wait)
            waits.push_back(&e);
    }
    ASSERT_EQ(approaches.size(), 2u);
    for (const PathEdge* e : approaches) {
        ASSERT_EQ(e->Points().size(), 3u);
        // Point 1 is the foot on the walkway, at the stop's own z = 40 and 97 - 90 = 7 voxels to
        // the east of it.
        EXPECT_EQ(e->Points()[1].X, x0 + 97);
        EXPECT_EQ(e->Points()[1].Z, z0 + 40);
    }
    ASSERT_EQ(waits.size(), 2u) << "one chain to each side";
    std::vector<std::int64_t> slotZ;
    // Waiting slots of the crossroads are in the same tile, so the filter keeps those in the
    // stop's column and at most 3 * 2 = 6 voxels from it.
    for (const PathNode& n : tile->Nodes)
        if (n.Kind == PathNodeKind::WaitSlot && n.X == x0 + 90 && std::abs(n.Z - (z0 + 40)) <= 6)
            slotZ.push_back(n.Z - z0);
    std::sort(slotZ.begin(), slotZ.end());
    // The arm runs along Z, so the slots do too: 40 minus and plus 2, 4 and 6. The stop's own
    // place at 40 is not a slot.
    EXPECT_EQ(slotZ, (std::vector<std::int64_t>{34, 36, 38, 42, 44, 46}));
}

// The standing buildings' entrances and indoor nodes, and none of a ruined building's.
std::size_t BuildingNodesAtDoors(const PathGraphTile& tile, const Structures::ZoneParcelPlan& plan, bool ruined)
{
    // Counts the buildings of the wanted state whose entrance is in the tile exactly once. A
    // repeated entrance adds nothing, so comparing the result with the number of placements finds
    // both missing and doubled doors.
    std::size_t found = 0;
    for (const auto& p : plan.Placements) {
        if (p->Ruined != ruined)
            continue;
        const auto door = p->EntranceVoxel();
        // The whole node is compared, height and kind included, and the entrance must stand at
        // GroundY + 2.
        const PathNode entrance{door.X, p->GroundY + 2, door.Z, PathNodeKind::Entrance};
        found += std::count(tile.Nodes.begin(), tile.Nodes.end(), entrance) == 1 ? 1u : 0u;
    }
    return found;
}

bool IsIndoor(PathNodeKind kind)
{
    return kind == PathNodeKind::Entrance || kind == PathNodeKind::StairLanding || kind == PathNodeKind::LiftLanding ||
           kind == PathNodeKind::UnitDoor;
}

TEST(WalkGraphSourceTest, BuildingsComeAfterTheStreetsAndBeforeTheStops)
{
    const auto [cx, cz] = Crossroads();
    const std::int64_t x0 = cx * 256, z0 = cz * 256;
    auto bus = std::make_shared<TestFixtures::FixtureLoopNetwork>();
    bus->Add(LineWithStops(1, {{x0 + 90, 70, z0 + 40}}));
    const WalkGraphSource source(WalkWorld().Outdoor, WalkWorld().Structures, bus, nullptr);
    const auto tile = source.GetTile(cx, cz);
    const auto entry = WalkWorld().Structures->GetZoneEntry(cx, cz);
    // With no buildings in the plan the comparison below would be 0 against 0 and prove nothing.
    ASSERT_FALSE(entry->Plan->Placements.empty());
    // Comparing with all placements also requires that none of them is ruined, since ruined ones
    // are skipped in the count.
    EXPECT_EQ(BuildingNodesAtDoors(*tile, *entry->Plan, false), entry->Plan->Placements.size());

    // The cell's own street layer first, then the buildings, then the stop.
    const auto layer = source.GetStreetLayer(cx, cz);
    // std::equal reads as many nodes from the tile as the layer has, so the tile must be at least
    // that long before it runs.
    ASSERT_GE(tile->Nodes.size(), layer->Nodes.size());
    EXPECT_TRUE(std::equal(layer->Nodes.begin(), layer->Nodes.end(), tile->Nodes.begin()));
    const auto stop = std::find_if(tile->Nodes.begin(), tile->Nodes.end(),
                                   [](const PathNode& n) { return n.Kind == PathNodeKind::Stop; });
    ASSERT_NE(stop, tile->Nodes.end());
    // Searching backwards finds the last indoor node, and the first stop was found forwards. If
    // the one comes before the other, no indoor node can follow any stop.
    const auto lastIndoor =
        std::find_if(tile->Nodes.rbegin(), tile->Nodes.rend(), [](const PathNode& n) { return IsIndoor(n.Kind); });
    ASSERT_NE(lastIndoor, tile->Nodes.rend());
    // With the last indoor node at index 9, base() points to index 10, so a stop directly after it
    // at index 10 still satisfies the comparison.
    EXPECT_LE(lastIndoor.base() - tile->Nodes.begin(), stop - tile->Nodes.begin()); // base(): one past it
    EXPECT_TRUE(std::none_of(tile->Nodes.begin(),
                             tile->Nodes.begin() + static_cast<std::ptrdiff_t>(layer->Nodes.size()),
                             [](const PathNode& n) { return IsIndoor(n.Kind); }));
    const auto stairs = std::count_if(tile->Edges.begin(), tile->Edges.end(),
                                      [](const PathEdge& e) { return e.Kind() == PathEdgeKind::Stair; });
    EXPECT_GT(stairs, 0) << "a city crossroads has buildings of more than one storey";
}

TEST(WalkGraphSourceTest, RuinedBuildingsAddNothing)
{
    const auto& zones = WalkWorld().Outdoor->Zones();
    // The kind is tested first, so building plans are asked for only in Ruins cells, which matters
    // over 120 by 120 cells.
    const auto cell = FindCell(-60, -60, 120, [&](std::int64_t cx, std::int64_t cz) {
        return zones.GetZone(cx, cz).Kind == Tiers::ZoneKind::Ruins &&
               !WalkWorld().Structures->GetZoneEntry(cx, cz)->Plan->Placements.empty();
    });
    ASSERT_TRUE(cell.has_value());
    const auto tile = Source().GetTile(cell->first, cell->second);
    const auto entry = WalkWorld().Structures->GetZoneEntry(cell->first, cell->second);
    // Looks for the ruined buildings' own doors. The check after it is wider and allows no indoor
    // node of any kind in the tile.
    EXPECT_EQ(BuildingNodesAtDoors(*tile, *entry->Plan, true), 0u);
    EXPECT_TRUE(
        std::none_of(tile->Nodes.begin(), tile->Nodes.end(), [](const PathNode& n) { return IsIndoor(n.Kind); }));
}

TEST(WalkGraphSourceTest, PlatformsLineUpAlongTheTrack)
{
    const auto [cx, cz] = Crossroads();
    const std::int64_t x0 = cx * 256, z0 = cz * 256;
    // The height of 90 sets the platform's nodes apart from other waiting slots in the cell, which
    // the filter on Y = 91 below relies on.
    const Core::Worlds::VoxelCoord platform{x0 + 120, 90, z0 + 60};
    struct Case {
        const char* Name;
        std::vector<Core::Worlds::VoxelCoord> Track; // empty: no route calls at the station
        std::int64_t Ax, Az;
    };
    // Ax and Az hold only the sign of the expected axis. In the turning track the first leg passes
    // 300 - 60 = 240 voxels from the platform and the second 125 - 120 = 5, so the axis follows
    // the second leg, toward smaller Z. Without a route the axis falls back to +X.
    const std::vector<Case> cases{
        {"no route", {}, 1, 0},
        {"track along Z", {{x0 + 118, 90, z0 - 500}, {x0 + 118, 90, z0 + 500}}, 0, 1},
        // The nearer of two legs wins.
        {"track turning", {{x0 - 400, 90, z0 + 300}, {x0 + 125, 90, z0 + 300}, {x0 + 125, 90, z0 - 300}}, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto rail = std::make_shared<TestFixtures::FixtureRailNetwork>();
        rail->Add(Simulation::RailStation{7, 0, 0, platform, "Test"});
        if (!c.Track.empty())
            rail->Add(TestFixtures::MakeRailRoute(1, 7, 8, c.Track, {0}));
        const WalkGraphSource source(WalkWorld().Outdoor, WalkWorld().Structures, nullptr, rail);
        const auto axis = source.PlatformAxis(Simulation::RailStation{7, 0, 0, platform, "Test"});
        // Dividing by the absolute value reduces the axis to -1 or 1, since its length is not part
        // of the check. Zero is handled first, as it would divide by zero.
        EXPECT_EQ(axis.first == 0 ? 0 : axis.first / std::abs(axis.first), c.Ax);
        EXPECT_EQ(axis.second == 0 ? 0 : axis.second / std::abs(axis.second), c.Az);

        const auto tile = source.GetTile(cx, cz);
        // The platform's node is one above the station's own height of 90.
        const PathNode edge{platform.X, 91, platform.Z, PathNodeKind::PlatformEdge};
        EXPECT_NE(std::find(tile->Nodes.begin(), tile->Nodes.end(), edge), tile->Nodes.end());
        std::vector<std::pair<std::int64_t, std::int64_t>> slots;
        for (const PathNode& n : tile->Nodes)
            if (n.Kind == PathNodeKind::WaitSlot && n.Y == 91)
                slots.emplace_back(n.X - platform.X, n.Z - platform.Z);
        std::sort(slots.begin(), slots.end());
        std::vector<std::pair<std::int64_t, std::int64_t>> want;
        // Four slots on each side, 3 voxels apart, with none at 0, where the platform edge itself
        // stands. Both lists are sorted, because with Az = -1 the products come out in the reverse
        // order.
        for (const std::int64_t k : {-12, -9, -6, -3, 3, 6, 9, 12})
            want.emplace_back(k * c.Ax, k * c.Az);
        std::sort(want.begin(), want.end());
        EXPECT_EQ(slots, want);
        EXPECT_TRUE(std::any_of(tile->Edges.begin(), tile->Edges.end(), [&](const PathEdge& e) {
            return e.Kind() == PathEdgeKind::Concourse && e.FromKey() == edge.Key();
        }));
    }
}

TEST(WalkGraphSourceTest, OldestTileIsEvictedBeyondTheCapacityAndComesBackTheSame)
{
    // Far out in the wilderness, where tiles are cheap.
    const WalkGraphSource source(WalkWorld().Outdoor, WalkWorld().Structures, nullptr, nullptr);
    const std::int64_t x0 = 1 << 20;
    const auto first = source.GetTile(x0, 0);
    const std::int64_t count = static_cast<std::int64_t>(WalkGraphSource::TileCapacity);
    // Fills the cache to exactly its capacity together with the first tile, in rows of 64 cells.
    // The capacity must be at most 64 * 64 = 4096, or row 64, used below as new ground, would
    // already be taken.
    for (std::int64_t i = 1; i < count; ++i)
        source.GetTile(x0 + i % 64, i / 64);
    // Asked again just now, the first tile is still the oldest inserted.
    EXPECT_EQ(source.GetTile(x0, 0), first);
    // One tile more than the capacity is still kept, so this insertion evicts nothing.
    source.GetTile(x0, 64);
    EXPECT_EQ(source.CachedTileCount(), WalkGraphSource::TileCapacity + 1);
    EXPECT_TRUE(source.IsTileCached(x0, 0));
    // The second insertion past the capacity drops one tile, the first inserted, although it was
    // asked for more recently than the others. Eviction goes by order of insertion, not by last
    // use, and the count stays at the capacity plus 1.
    source.GetTile(x0 + 1, 64);
    EXPECT_FALSE(source.IsTileCached(x0, 0));
    EXPECT_TRUE(source.IsTileCached(x0 + 1, 0));
    EXPECT_EQ(source.CachedTileCount(), WalkGraphSource::TileCapacity + 1);

    const auto again = source.GetTile(x0, 0);
    // The variable first still holds the old tile, so its address cannot be reused, and a
    // different pointer proves that the tile was built anew.
    EXPECT_NE(again, first);
    EXPECT_EQ(again->Nodes, first->Nodes);
    // The sizes must agree before the loop indexes both edge lists.
    ASSERT_EQ(again->Edges.size(), first->Edges.size());
    for (std::size_t i = 0; i < first->Edges.size(); ++i)
        EXPECT_EQ(again->Edges[i].Points(), first->Edges[i].Points());
    // Street layers have a cache and a limit of their own, with the same allowance of one above
    // the capacity.
    EXPECT_LE(source.CachedLayerCount(), WalkGraphSource::LayerCapacity + 1);
}

TEST(WalkGraphSourceTest, NeedsAWorldAndItsStructures)
{
    // The parameters are auto so that a plain nullptr can be passed for either one. Both networks
    // are null in each call, and as other tests build sources with a null network, the error must
    // come from the world or the structures.
    const auto make = [](auto outdoor, auto structures) {
        WalkGraphSource source(outdoor, structures, nullptr, nullptr);
    };
    EXPECT_THROW(make(nullptr, WalkWorld().Structures), Core::ArgumentNullError);
    EXPECT_THROW(make(WalkWorld().Outdoor, nullptr), Core::ArgumentNullError);
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Paths
