/*
 * Pins the identities that tie a walk graph together: the packed position key, the integer root,
 * and an edge's cost and canonical key. Nodes and edge ends meet where PathGraph::Key gives equal
 * values, so the tests compare keys built from nodes and edges with keys worked out by hand. The
 * last test fixes the printed text of a node, which carries the same key.
 */
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "core/Determinism/SeedDerivation.hpp"
#include "core/Errors.hpp"
#include "fixtures/ExpectError.hpp"
#include "worldgen/paths/PathGraph.hpp"

namespace Kestrelmoor::WorldGen::Paths {
namespace {

TEST(PathGraphTest, KeyPacksTheLowBitsOfEachCoordinate)
{
    struct Case {
        std::int64_t X;
        std::int32_t Y;
        std::int64_t Z;
        std::uint64_t Key;
    };
    // X fills bits 0 to 25, Z bits 26 to 51 and Y the top 12. A negative coordinate is cut to its
    // low bits, so X = -256 becomes 2^26 - 256, and three times -1 sets all 64 bits.
    const std::vector<Case> cases{
        {0, 0, 0, 0},
        {1, 0, 0, 1},
        {0, 0, 1, std::uint64_t{1} << 26},
        {0, 1, 0, std::uint64_t{1} << 52},
        {-1, -1, -1, ~std::uint64_t{0}},
        // Positions 2^26 voxels apart (or 4096 in height) alias.
        {std::int64_t{1} << 26, 4096, std::int64_t{1} << 26, 0},
        {-256, 70, 300, ((std::uint64_t{1} << 26) - 256) | (std::uint64_t{300} << 26) | (std::uint64_t{70} << 52)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.X << "," << c.Y << "," << c.Z);
        EXPECT_EQ(PathGraph::Key(c.X, c.Y, c.Z), c.Key);
        EXPECT_EQ((PathNode{c.X, c.Y, c.Z, PathNodeKind::Stop}.Key()), c.Key);
    }
}

TEST(PathGraphTest, ISqrtIsTheFloorRoot)
{
    // Negative input gives 0 instead of failing. The 2^62 - 1 case catches a root taken through
    // double, which would round the input up to 2^62 and return 2^31, one too many.
    const std::vector<std::pair<std::int64_t, std::int64_t>> cases{{-5, 0},
                                                                   {0, 0},
                                                                   {1, 1},
                                                                   {3, 1},
                                                                   {4, 2},
                                                                   {99, 9},
                                                                   {100, 10},
                                                                   {(1LL << 62) - 1, (1LL << 31) - 1},
                                                                   {INT64_MAX, 3037000499}};
    for (const auto& [v, r] : cases)
        EXPECT_EQ(PathEdge::ISqrt(v), r) << v;
}

TEST(PathGraphTest, EdgeKeysAndCost)
{
    const PathEdge e(PathEdgeKind::Sidewalk, 12, {{0, 5, 0}, {3, 5, 4}, {3, 8, 14}});
    EXPECT_EQ(e.FromKey(), PathGraph::Key(0, 5, 0));
    EXPECT_EQ(e.ToKey(), PathGraph::Key(3, 8, 14));
    // 5 along the first segment, 10 along the second plus 3 up.
    EXPECT_EQ(e.Cost(), 18);
    EXPECT_EQ(e.Width(), 12);
    const std::uint64_t lo = std::min(e.FromKey(), e.ToKey()), hi = std::max(e.FromKey(), e.ToKey());
    // The smaller end key is mixed with the larger one XORed with the kind's number, 0 for
    // Sidewalk and 1 for Crossing below. Sorting the ends makes direction drop out; renumbering
    // the kinds would change the keys.
    EXPECT_EQ(e.CanonicalKey(), Core::Determinism::SeedDerivation::Mix(lo, hi ^ 0));

    // Reversed, or through other inner points, it is the same edge; another kind is another one.
    const PathEdge reversed(PathEdgeKind::Sidewalk, 3, {{3, 8, 14}, {0, 5, 0}});
    const PathEdge crossing(PathEdgeKind::Crossing, 12, {{0, 5, 0}, {3, 8, 14}});
    // Width is outside the key too: it is 3 here against 12 in e.
    EXPECT_EQ(reversed.CanonicalKey(), e.CanonicalKey());
    EXPECT_NE(crossing.CanonicalKey(), e.CanonicalKey());
    EXPECT_EQ(crossing.CanonicalKey(), Core::Determinism::SeedDerivation::Mix(lo, hi ^ 1));

    // A standing edge costs at least 1.
    EXPECT_EQ(PathEdge(PathEdgeKind::Wait, 2, {{7, 1, 7}, {7, 1, 7}}).Cost(), 1);
}

TEST(PathGraphTest, EdgeNeedsTwoPoints)
{
    // Both short lists fail in the constructor, so code that holds a PathEdge can read its first
    // and last point without a check.
    for (const std::vector<PathPoint>& points : {std::vector<PathPoint>{}, std::vector<PathPoint>{{1, 2, 3}}})
        TestFixtures::ExpectError<Core::ArgumentError>(
            [&] { [[maybe_unused]] const PathEdge e(PathEdgeKind::Park, 4, points); }, "edge needs >= 2 points",
            "points");
}

TEST(PathGraphTest, NodePrintsAsARecordWithItsKey)
{
    const PathNode n{-3, 64, 9, PathNodeKind::WaitSlot};
    EXPECT_EQ(n.ToString(),
              "PathNode { X = -3, Y = 64, Z = 9, Kind = WaitSlot, Key = " + std::to_string(n.Key()) + " }");
    EXPECT_EQ(ToString(PathEdgeKind::Concourse), "Concourse");
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Paths
