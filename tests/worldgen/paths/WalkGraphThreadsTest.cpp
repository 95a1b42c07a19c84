#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/ConcurrentAsk.hpp"
#include "worldgen/generation/StandardWorld.hpp"
#include "worldgen/paths/WalkGraphSource.hpp"

namespace Kestrelmoor::WorldGen::Paths {
namespace {

using Generation::StandardWorld;

// A city on both sides of x = 0 and z = 0 with square and organic streets, parks and stops.
constexpr std::uint64_t WalkRaceSeed = 77;
constexpr std::int64_t X0 = -3, Z0 = -3, Side = 6;

// Everything a tile holds, in order, as bytes.
std::vector<std::uint8_t> Flatten(const PathGraphTile& tile)
{
    std::vector<std::uint8_t> out;
    const auto put = [&](const auto& v) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(&v);
        out.insert(out.end(), p, p + sizeof(v));
    };
    put(tile.Cx);
    put(tile.Cz);
    for (const PathNode& n : tile.Nodes) {
        put(n.X);
        put(n.Y);
        put(n.Z);
        put(n.Kind);
    }
    for (const PathEdge& e : tile.Edges) {
        put(e.CanonicalKey());
        put(e.Kind());
        put(e.Width());
        put(e.Cost());
        for (const PathPoint& p : e.Points()) {
            put(p.X);
            put(p.Y);
            put(p.Z);
        }
    }
    return out;
}

struct WalkReference {
    std::vector<std::vector<std::uint8_t>> Tiles;
    std::set<PathNodeKind> NodeKinds;
    std::set<PathEdgeKind> EdgeKinds;
};

WalkReference InOrderOnOneThread()
{
    const StandardWorld::Parts world = StandardWorld::Compose(WalkRaceSeed);
    const WalkGraphSource source(world.Outdoor, world.Structures, world.BusNetwork, world.RailNetwork);
    WalkReference out;
    for (std::int64_t k = 0; k < Side * Side; ++k) {
        const PathGraphTilePtr tile = source.GetTile(X0 + k % Side, Z0 + k / Side);
        out.Tiles.push_back(Flatten(*tile));
        for (const PathNode& n : tile->Nodes)
            out.NodeKinds.insert(n.Kind);
        for (const PathEdge& e : tile->Edges)
            out.EdgeKinds.insert(e.Kind());
    }
    return out;
}

TEST(WalkGraphThreadsTest, TilesAreTheSameForAnyThreadCountAndOrder)
{
    const WalkReference one = InOrderOnOneThread();
    const auto& reference = one.Tiles;
    // The square holds the buildings' part of the graph too, so the comparisons cover it.
    for (const PathNodeKind kind : {PathNodeKind::Entrance, PathNodeKind::StairLanding, PathNodeKind::LiftLanding,
                                    PathNodeKind::UnitDoor, PathNodeKind::Stop})
        EXPECT_TRUE(one.NodeKinds.contains(kind)) << ToString(kind);
    for (const PathEdgeKind kind :
         {PathEdgeKind::Approach, PathEdgeKind::Corridor, PathEdgeKind::Stair, PathEdgeKind::Lift})
        EXPECT_TRUE(one.EdgeKinds.contains(kind)) << ToString(kind);
    const auto n = static_cast<std::size_t>(Side * Side);
    {
        // Fresh world and source: eight threads split the cells in a shuffled order.
        const StandardWorld::Parts world = StandardWorld::Compose(WalkRaceSeed);
        const WalkGraphSource source(world.Outdoor, world.Structures, world.BusNetwork, world.RailNetwork);
        const auto split =
            TestFixtures::AskSplitAcrossThreads<std::vector<std::uint8_t>>(n, 8, 991, [&](std::size_t k) {
                const auto i = static_cast<std::int64_t>(k);
                return Flatten(*source.GetTile(X0 + i % Side, Z0 + i / Side));
            });
        for (std::size_t k = 0; k < n; ++k)
            EXPECT_EQ(split[k], reference[k]) << "tile " << k;
    }
    {
        // Fresh again: eight threads race for every cell, so the same tiles are built at once and
        // the first insert wins; every caller sees the same tile object.
        const StandardWorld::Parts world = StandardWorld::Compose(WalkRaceSeed);
        const WalkGraphSource source(world.Outdoor, world.Structures, world.BusNetwork, world.RailNetwork);
        const auto raced = TestFixtures::AskFromRacingThreads<PathGraphTilePtr>(n, 8, [&](std::size_t k) {
            const auto i = static_cast<std::int64_t>(k);
            return source.GetTile(X0 + i % Side, Z0 + i / Side);
        });
        for (std::size_t k = 0; k < n; ++k) {
            EXPECT_EQ(Flatten(*raced[0][k]), reference[k]) << "tile " << k;
            for (const auto& answers : raced)
                EXPECT_EQ(answers[k], raced[0][k]) << "tile " << k;
        }
    }
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Paths
