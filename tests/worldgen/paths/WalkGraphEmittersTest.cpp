/*
 * Runs the static emitters of WalkGraphSource one at a time, without a world: a test gives an
 * emitter a ground function and hand-picked coordinates, then inspects the nodes and edges left in
 * a Sink. Counting by kind shows that nothing extra was laid, while FindEdge and FindNode look up
 * single pieces by position. Tables of cases run through one loop, with a fresh Sink for each row,
 * since a Sink keeps what it has collected. The last tests put hand-made street layers in place of
 * emitted ones to check snapping and approaches, then lay waiting slots around a centre node.
 */
#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include <gtest/gtest.h>

#include "worldgen/outdoor/ParkPlan.hpp"
#include "worldgen/paths/WalkGraphSource.hpp"

namespace Kestrelmoor::WorldGen::Paths {
namespace {

using Sink = WalkGraphSource::GraphSink;
using Q8 = WalkGraphSource::Q8Point;

// Ground that changes from column to column, so a node standing on the wrong column shows.
std::int32_t Bumpy(std::int64_t x, std::int64_t z)
{
    // The inner remainder lies in -10..10, so adding 11 and taking the remainder again gives
    // 0..10, also for negative coordinates, and heights of 40..50. At (-1, 0) the steps are -7, 4
    // and height 44; at (1, 0) the height is 47. One step along x or z always changes the height,
    // because neither 7 nor 3 is a multiple of 11.
    return 40 + static_cast<std::int32_t>(((x * 7 + z * 3) % 11 + 11) % 11);
}
const WalkGraphSource::GroundFn BumpyGround = Bumpy;
// Nodes stand one voxel above the ground, so over this level ground of 9 they are expected at Y =
// 10.
const WalkGraphSource::GroundFn FlatGround = [](std::int64_t, std::int64_t) { return 9; };

std::size_t CountNodesOf(const Sink& sink, PathNodeKind kind)
{
    // count_if returns a signed type; the cast lets EXPECT_EQ compare the result with the unsigned
    // counts in the tables without mixing signedness.
    return static_cast<std::size_t>(
        std::count_if(sink.Nodes.begin(), sink.Nodes.end(), [&](const PathNode& n) { return n.Kind == kind; }));
}

std::size_t CountEdgesOf(const Sink& sink, PathEdgeKind kind)
{
    return static_cast<std::size_t>(
        std::count_if(sink.Edges.begin(), sink.Edges.end(), [&](const PathEdge& e) { return e.Kind() == kind; }));
}

// Compares only X and Z of the two end points, in either direction, so height, kind and the points
// between play no part. The first match wins, and the pointer goes into the vector, so it must not
// be kept while edges are still being added.
const PathEdge* FindEdge(const std::vector<PathEdge>& edges, std::int64_t ax, std::int64_t az, std::int64_t bx,
                         std::int64_t bz)
{
    for (const PathEdge& e : edges) {
        const PathPoint& a = e.Points().front();
        const PathPoint& b = e.Points().back();
        if ((a.X == ax && a.Z == az && b.X == bx && b.Z == bz) || (a.X == bx && a.Z == bz && b.X == ax && b.Z == az))
            return &e;
    }
    // Null is an ordinary answer here: tests also use it to prove that an edge was not laid.
    return nullptr;
}

// Matches the column only, whatever the height or kind, and returns the first hit. The pointer is
// valid as long as the vector does not grow.
const PathNode* FindNode(const std::vector<PathNode>& nodes, std::int64_t x, std::int64_t z)
{
    for (const PathNode& n : nodes)
        if (n.X == x && n.Z == z)
            return &n;
    return nullptr;
}

// Q8 of a whole-voxel point.
Q8 V(std::int64_t x, std::int64_t z)
{
    // Q8 counts in 1/256 of a voxel, so V(10, 128) is {2560, 32768}.
    return Q8{x * 256, z * 256};
}

TEST(WalkGraphEmittersTest, SquareStreetCountsByRoadMask)
{
    // In the mask, bit 1 is a road end to the north, 2 to the east, 4 to the south and 8 to the
    // west. Mask 7 is therefore a tee that is open to the north, east and south.
    struct Case {
        std::uint8_t Mask;
        std::size_t Junctions, SidewalkPoints, WaitSlots;
        std::size_t Sidewalks, Crossings, Waits;
    };
    // The node counts add up to two border points per road arm plus four corners. The corners are
    // Junctions in the crossroads, corner and tee rows, and plain SidewalkPoints in the straight
    // and dead-end rows: mask 5 has 2 * 2 + 4 = 8 of them. Sidewalks are two per arm plus one for
    // each closed side, as in the tee with 3 * 2 + 1 = 7, except at a dead end, where only the
    // arm's two remain.
    const std::vector<Case> cases{
        {15, 4, 8, 8, 8, 4, 8}, // crossroads
        {5, 0, 8, 0, 6, 0, 0},  // straight north-south street
        {10, 0, 8, 0, 6, 0, 0}, // straight east-west street
        {1, 0, 6, 0, 2, 1, 0},  // dead end from the north
        {8, 0, 6, 0, 2, 1, 0},  // dead end from the west
        {3, 4, 4, 8, 6, 2, 8},  // corner: crossings only on the road sides
        {7, 4, 6, 8, 7, 3, 8},  // tee
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mask " << int{c.Mask});
        Sink sink;
        // Cell (2, -3) starts at x = 512 and z = -768, so positive and negative coordinates are
        // covered in one call.
        WalkGraphSource::EmitSquareStreets(sink, BumpyGround, 2, -3, c.Mask);
        EXPECT_EQ(CountNodesOf(sink, PathNodeKind::Junction), c.Junctions);
        EXPECT_EQ(CountNodesOf(sink, PathNodeKind::SidewalkPoint), c.SidewalkPoints);
        EXPECT_EQ(CountNodesOf(sink, PathNodeKind::WaitSlot), c.WaitSlots);
        // The total equals the sum of the three kinds, which rules out nodes of any further kind.
        EXPECT_EQ(sink.Nodes.size(), c.Junctions + c.SidewalkPoints + c.WaitSlots);
        EXPECT_EQ(CountEdgesOf(sink, PathEdgeKind::Sidewalk), c.Sidewalks);
        EXPECT_EQ(CountEdgesOf(sink, PathEdgeKind::Crossing), c.Crossings);
        EXPECT_EQ(CountEdgesOf(sink, PathEdgeKind::Wait), c.Waits);
        EXPECT_EQ(sink.Edges.size(), c.Sidewalks + c.Crossings + c.Waits);
        // Each node must take its height from its own column. With ground that differs between
        // neighbouring columns, a height sampled one voxel away would not match.
        for (const PathNode& n : sink.Nodes)
            EXPECT_EQ(n.Y, Bumpy(n.X, n.Z) + 1) << n.ToString();
        for (const PathEdge& e : sink.Edges)
            EXPECT_EQ(e.Width(), e.Kind() == PathEdgeKind::Wait ? 2 : 12);
    }
}

TEST(WalkGraphEmittersTest, SquareCrossroadsGeometry)
{
    Sink sink;
    WalkGraphSource::EmitSquareStreets(sink, FlatGround, -1, 0, 15);
    // Cell -1 covers x from -256 to -1, so its low border is at -256 and its east border at x0 +
    // 256 = 0.
    const std::int64_t x0 = -256, z0 = 0;
    // Crossings around the inner square, the north arm ending on the border, a waiting chain into
    // the crossing from the north-west corner.
    const PathEdge* north = FindEdge(sink.Edges, x0 + 97, z0 + 97, x0 + 158, z0 + 97);
    // The checks below dereference this pointer, so a missing edge has to end the test here.
    ASSERT_NE(north, nullptr);
    EXPECT_EQ(north->Kind(), PathEdgeKind::Crossing);
    // The inner square runs from 97 to 158, so the crossing is 158 - 97 = 61 voxels long, and on
    // level ground its cost equals that length.
    EXPECT_EQ(north->Cost(), 61);
    ASSERT_NE(FindEdge(sink.Edges, x0 + 97, z0, x0 + 97, z0 + 97), nullptr);
    // The east arm ends at x0 + 256, the first voxel column of the next cell, not at x0 + 255.
    // This is what lets the neighbour arrive at the same node.
    ASSERT_NE(FindEdge(sink.Edges, x0 + 256, z0 + 158, x0 + 158, z0 + 158), nullptr);
    ASSERT_NE(FindEdge(sink.Edges, x0 + 97, z0 + 97, x0 + 99, z0 + 99), nullptr);
    ASSERT_NE(FindEdge(sink.Edges, x0 + 99, z0 + 99, x0 + 101, z0 + 101), nullptr);
    // The corner at (158, 158) sends its waiting chain the opposite way, from 158 to 156, so
    // chains from opposite corners both run into the inner square.
    ASSERT_NE(FindEdge(sink.Edges, x0 + 158, z0 + 158, x0 + 156, z0 + 156), nullptr);
    // Also fixes the order of the output: the north-west corner is the first node laid. Its Y is
    // the flat ground of 9 plus 1.
    EXPECT_EQ(sink.Nodes[0], (PathNode{x0 + 97, 10, z0 + 97, PathNodeKind::Junction}));
}

TEST(WalkGraphEmittersTest, ArmNodesMeetAcrossBorders)
{
    // Cell pairs that share a border, also on the negative side; each lays the arm toward the other.
    struct Case {
        // A comes first in the negative or western direction, so the common border is at the low X
        // or low Z side of B.
        std::int64_t Ax, Az, Bx, Bz;
        std::uint8_t MaskA, MaskB;
    };
    const std::vector<Case> cases{
        {0, 0, 1, 0, 2, 8},     // east of A is west of B
        {-1, 0, 0, 0, 2, 8},    // across x = 0
        {-3, -2, -3, -1, 4, 1}, // south of A is north of B
        {5, -1, 5, 0, 4, 1},    // across z = 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Ax << "," << c.Az << " / " << c.Bx << "," << c.Bz);
        // The two cells are emitted into separate sinks, so neither call can see the other. The
        // nodes meet only if both calls compute the same position and height from the cell
        // coordinates alone.
        Sink a, b;
        WalkGraphSource::EmitSquareStreets(a, BumpyGround, c.Ax, c.Az, c.MaskA);
        WalkGraphSource::EmitSquareStreets(b, BumpyGround, c.Bx, c.Bz, c.MaskB);
        std::size_t shared = 0;
        for (const PathNode& n : a.Nodes)
            shared += b.HasNode(n.Key()) ? 1u : 0u;
        // One shared node for each of the two walkways of the arm. The key covers the height as
        // well, so both cells must have sampled the same ground column.
        EXPECT_EQ(shared, 2u);
        for (const PathNode& n : a.Nodes) {
            if (b.HasNode(n.Key())) {
                // A's far border is B's near one: for A = (-1, 0) and B = (0, 0) the shared nodes
                // have X = 0, and for rows -2 and -1 they have Z = -256.
                EXPECT_TRUE(n.X == c.Bx * 256 || n.Z == c.Bz * 256) << n.ToString();
            }
        }
    }
}

TEST(WalkGraphEmittersTest, LadderLengthsAndRungs)
{
    // Rungs holds the distances in whole voxels from the start of the street to each full
    // crossing, in ascending order. Empty marks a street too short to be laid at all, which
    // differs from one that is laid without rungs.
    struct Case {
        const char* Name;
        std::int64_t LengthQ; // in 1/256 voxel, along +X
        WalkGraphSource::LadderShape Shape;
        bool StartJunction, EndJunction;
        std::vector<std::int64_t> Rungs;
        bool Empty;
    };
    // Regular arterial rungs start at 33 and step by 64, and a junction at an end adds a rung 19
    // voxels from that end. A length of 200 with only the end junction gives 33, 97, 161 and 200 -
    // 19 = 181. At length 100 the rung at 97 is left out, as it would stand 3 voxels from the end.
    // Local streets start at 25 and step by 48, without end rungs.
    const std::vector<Case> cases{
        {"just short of 8 voxels", 2047, WalkGraphSource::Arterial, true, true, {}, true},
        {"8 voxels", 2048, WalkGraphSource::Arterial, true, true, {}, false},
        {"arterial of 100 with both junctions", 100 * 256, WalkGraphSource::Arterial, true, true, {19, 33, 81}, false},
        {"arterial of 100, junction at the start", 100 * 256, WalkGraphSource::Arterial, true, false, {19, 33}, false},
        {"arterial of 100 without junctions", 100 * 256, WalkGraphSource::Arterial, false, false, {33}, false},
        {"arterial of 47 has no end rungs", 47 * 256, WalkGraphSource::Arterial, true, true, {33}, false},
        {"arterial of 41: the first rung is too near the end",
         41 * 256,
         WalkGraphSource::Arterial,
         true,
         true,
         {},
         false},
        {"arterial of 200", 200 * 256, WalkGraphSource::Arterial, false, true, {33, 97, 161, 181}, false},
        {"local street keeps no end rungs", 120 * 256, WalkGraphSource::LocalStreet, true, true, {25, 73}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Sink sink;
        const WalkGraphSource::CellBox box{0, 0};
        // Starting at x = 10 instead of 0 makes a mix-up of distances along the street and world
        // coordinates visible. The longest row ends at 10 + 200 = 210, still within the cell, so
        // no part is cut off at a border.
        const Q8 from = V(10, 128);
        const Q8 to{from.X + c.LengthQ, from.Z};
        WalkGraphSource::EmitLadder(sink, FlatGround, box, from, to, c.Shape, c.StartJunction, c.EndJunction, {});
        // A street below 8 voxels must leave nothing behind, not even its end nodes. The remaining
        // checks assume that the ends exist, so these rows stop here.
        if (c.Empty) {
            EXPECT_TRUE(sink.Nodes.empty());
            EXPECT_TRUE(sink.Edges.empty());
            continue;
        }
        // Shifting by 8 turns 1/256 steps into voxels: 25600 becomes 100. The rows that get this
        // far have whole lengths, so nothing is lost.
        const std::int64_t m = c.LengthQ >> 8;
        const std::int64_t half = c.Shape.HalfWidth;
        // One crossing per rung across the street, and the two half crossings at each end.
        std::vector<std::int64_t> rungs;
        for (const PathEdge& e : sink.Edges) {
            EXPECT_EQ(e.Width(), c.Shape.Width);
            if (e.Kind() != PathEdgeKind::Crossing)
                continue;
            const PathPoint& a = e.Points().front();
            const PathPoint& b = e.Points().back();
            // A rung reaches from one walkway to the other, twice the half width, while a half
            // crossing at an end stops at the centre line. The span in Z therefore tells them
            // apart, and subtracting the start x = 10 gives the distance along the street.
            if (std::abs(a.Z - b.Z) == 2 * half) {
                EXPECT_EQ(a.X, b.X);
                rungs.push_back(a.X - 10);
            }
        }
        // Sorting makes the comparison independent of the order in which rungs are laid, for
        // instance end rungs before or after the regular ones.
        std::sort(rungs.begin(), rungs.end());
        EXPECT_EQ(rungs, c.Rungs);
        // The 4 are two half crossings at each of the two ends, so three rungs make 3 + 4 = 7
        // crossings.
        EXPECT_EQ(CountEdgesOf(sink, PathEdgeKind::Crossing), c.Rungs.size() + 4);
        // Walkways on both sides split at every station.
        EXPECT_EQ(CountEdgesOf(sink, PathEdgeKind::Sidewalk), 2 * (c.Rungs.size() + 1));
        // Both centre ends are Junctions in every laid row, also where StartJunction and
        // EndJunction are false; the flags change only the rungs.
        EXPECT_EQ(CountNodesOf(sink, PathNodeKind::Junction), 2u);
        ASSERT_NE(FindNode(sink.Nodes, 10 + m, 128), nullptr);
        EXPECT_EQ(FindNode(sink.Nodes, 10 + m, 128)->Kind, PathNodeKind::Junction);
        ASSERT_NE(FindEdge(sink.Edges, 10, 128 - half, 10, 128), nullptr);
        // Each rung also has an edge of 2 voxels on both walkways, pointing opposite ways. For the
        // rung at 33 it goes from x = 43 back to 41 on the smaller Z side, and on to 45 on the
        // larger one.
        for (const std::int64_t r : c.Rungs) {
            EXPECT_NE(FindEdge(sink.Edges, 10 + r, 128 - half, 10 + r - 2, 128 - half), nullptr) << r;
            EXPECT_NE(FindEdge(sink.Edges, 10 + r, 128 + half, 10 + r + 2, 128 + half), nullptr) << r;
        }
    }
}

TEST(WalkGraphEmittersTest, LadderTees)
{
    // EndPoint is where some other street ends. Tee tells whether that point is close enough to
    // the line, and far enough from both ends, to become an extra junction.
    struct Case {
        const char* Name;
        Q8 EndPoint;
        bool Tee;
    };
    // A street from (20, 100) to (120, 100); other streets end at these points.
    const std::vector<Case> cases{
        {"on the line mid-street", V(70, 100), true},
        {"one voxel off the line", V(70, 101), true},
        {"just over one voxel off", Q8{70 * 256, 101 * 256 + 1}, false},
        {"two voxels off", V(70, 98), false},
        {"4 voxels from the start", V(24, 100), false},
        {"5 voxels from the start", V(25, 100), true},
        {"4 voxels from the end", V(116, 100), false},
        {"5 voxels from the end", V(115, 100), true},
        {"beyond the end", V(130, 100), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Sink sink;
        // The other end points arrive as a span, so the array has to outlive the call.
        const std::array<Q8, 1> ends{c.EndPoint};
        WalkGraphSource::EmitLadder(sink, FlatGround, {0, 0}, V(20, 100), V(120, 100), WalkGraphSource::LocalStreet,
                                    false, false, ends);
        // Two Junctions are the street's own ends, and an accepted tee adds the third.
        EXPECT_EQ(CountNodesOf(sink, PathNodeKind::Junction), c.Tee ? 3u : 2u);
        if (c.Tee) {
            // The centre is looked for at z = 100 even in the row whose end point has z = 101: the
            // tee stands on the street's own line, at the distance of the point along it. For x =
            // 70 that distance is 50.
            const std::int64_t t = c.EndPoint.X / 256 - 20;
            const PathNode* centre = FindNode(sink.Nodes, 20 + t, 100);
            ASSERT_NE(centre, nullptr);
            EXPECT_EQ(centre->Kind, PathNodeKind::Junction);
            // The tee is joined to both walkways, at 100 - 16 = 84 and 100 + 16 = 116, with 16 the
            // half width of a local street.
            EXPECT_NE(FindEdge(sink.Edges, 20 + t, 84, 20 + t, 100), nullptr);
            EXPECT_NE(FindEdge(sink.Edges, 20 + t, 100, 20 + t, 116), nullptr);
        }
    }
}

TEST(WalkGraphEmittersTest, DiagonalLadderPointsFollowTheStreet)
{
    // The direction (30, 40) has length 50, so the offset to one side is (-40, 30) * 16 / 50 =
    // (-12.8, 9.6). Neither part is whole, which shows that points are rounded to the nearest
    // voxel; cutting off the fraction would give (-12, 9).
    Sink sink;
    // 3-4-5 direction, 50 voxels long: the left walkway of the start lies 16 voxels to the left.
    WalkGraphSource::EmitLadder(sink, FlatGround, {0, 0}, V(100, 100), V(130, 140), WalkGraphSource::LocalStreet, false,
                                false, {});
    // side -1: (-dz, dx) * 16 / 5 * ... = (-12.8, 9.6) rounded = (-13, 10)
    EXPECT_NE(FindEdge(sink.Edges, 100 + 13, 100 - 10, 100, 100), nullptr);
    EXPECT_NE(FindEdge(sink.Edges, 100 - 13, 100 + 10, 100, 100), nullptr);
    EXPECT_NE(FindNode(sink.Nodes, 130, 140), nullptr);
    // One rung at 25 splits each walkway.
    EXPECT_EQ(CountEdgesOf(sink, PathEdgeKind::Sidewalk), 4u);
}

TEST(WalkGraphEmittersTest, LadderAcrossACellBorderIsInBothCells)
{
    // A street along z = 120 from x = 200 to x = 330 crosses the border x = 256 between cells 0 and 1.
    Sink left, right;
    // The same street goes through the emitter twice, and only the cell box differs. This is how
    // two neighbouring tiles come to hold it without knowing of each other.
    for (auto [sink, cell] : {std::pair{&left, 0}, std::pair{&right, 1}})
        WalkGraphSource::EmitLadder(*sink, BumpyGround, {cell * 256, 0}, V(200, 120), V(330, 120),
                                    WalkGraphSource::Arterial, true, true, {});
    std::size_t sharedEdges = 0;
    for (const PathEdge& e : left.Edges) {
        const auto minX = std::min(e.Points().front().X, e.Points().back().X);
        const auto maxX = std::max(e.Points().front().X, e.Points().back().X);
        // Both comparisons are strict, so an edge that merely ends at x = 256 does not count. With
        // regular rungs at 33 and 97 the stations next to the border are at 233 and 297, and the
        // walkway piece between them does count.
        const bool crosses = minX < 256 && maxX > 256;
        // The From and To keys are compared besides the canonical key, since the edge must run in
        // the same direction in both cells.
        const bool present = std::any_of(right.Edges.begin(), right.Edges.end(), [&](const PathEdge& f) {
            return f.CanonicalKey() == e.CanonicalKey() && f.FromKey() == e.FromKey() && f.ToKey() == e.ToKey();
        });
        if (crosses) {
            EXPECT_TRUE(present);
        }
        sharedEdges += crosses ? 1 : 0;
    }
    EXPECT_EQ(sharedEdges, 2u) << "the walkway on each side crosses the border once";
    // The far end of the street is a junction in its own cell and a plain walkway point in the other.
    const PathNode* end = FindNode(right.Nodes, 330, 120);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->Kind, PathNodeKind::Junction);
    // Nothing of the cell 1 part beyond its first voxel reaches cell 0, except through border edges.
    for (const PathNode& n : left.Nodes) {
        // Columns 256 and 257 are left out of the check. Farther nodes can be in the left sink
        // only as ends of edges across the border, and such ends come in as plain walkway points.
        if (n.X > 257) {
            EXPECT_EQ(n.Kind, PathNodeKind::SidewalkPoint) << n.ToString();
        }
    }
}

TEST(WalkGraphEmittersTest, CenterlineStations)
{
    // Ends lists points where other streets end, and Junctions the total expected: the two ends of
    // the line plus each accepted station.
    struct Case {
        const char* Name;
        std::int64_t Length;
        std::vector<Q8> Ends;
        std::size_t Junctions;
    };
    // The shortest line laid is 4 voxels, and a station is accepted from 3 voxels after the start,
    // closer than the 5 that a ladder asks for its tees.
    const std::vector<Case> cases{
        {"3 voxels", 3, {}, 0},
        {"4 voxels", 4, {}, 2},
        {"station on the line", 30, {V(50, 60)}, 3},
        {"2 voxels from the start is too near", 30, {V(42, 60)}, 2},
        {"3 voxels from the start", 30, {V(43, 60)}, 3},
        {"off the line", 30, {V(50, 62)}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Sink sink;
        WalkGraphSource::EmitCenterline(sink, FlatGround, {0, 0}, V(40, 60), V(40 + c.Length, 60), 7, c.Ends);
        EXPECT_EQ(CountNodesOf(sink, PathNodeKind::Junction), c.Junctions);
        // Stations split the line into one edge fewer than there are junctions. The zero case is
        // written apart because 0 - 1 would wrap around in an unsigned type.
        EXPECT_EQ(sink.Edges.size(), c.Junctions == 0 ? 0 : c.Junctions - 1);
        for (const PathEdge& e : sink.Edges) {
            EXPECT_EQ(e.Kind(), PathEdgeKind::Park);
            EXPECT_EQ(e.Width(), 7);
        }
    }
}

TEST(WalkGraphEmittersTest, ParkWeb)
{
    Outdoor::ParkPlan plan;
    // The bits are the same as for roads: 1 opens a gate to the north and 2 one to the east.
    plan.PathEdges = 1 | 2;
    plan.Features = {{40, 60, Outdoor::ParkFeatureKind::Fountain}, {200, 127, Outdoor::ParkFeatureKind::Statue}};
    Sink sink;
    WalkGraphSource::EmitParkWeb(sink, BumpyGround, -1, -1, plan);
    const std::int64_t x0 = -256, z0 = -256;
    // The six are the hub, two gates, two features and the point (40, 127) where the first spur
    // meets the centre line. The second feature is already on that line and needs no such point.
    EXPECT_EQ(sink.Nodes.size(), 6u);
    EXPECT_EQ(CountNodesOf(sink, PathNodeKind::ParkKnot), 6u);
    // The hub is laid first, at 127 from both low borders, which is -129 in world coordinates for
    // this cell.
    EXPECT_EQ(sink.Nodes[0], (PathNode{x0 + 127, Bumpy(x0 + 127, z0 + 127) + 1, z0 + 127, PathNodeKind::ParkKnot}));
    // Gates north and east, the first feature's spur and its link to the hub; the second feature
    // stands on the centre line, so its spur has no length and only its link remains.
    ASSERT_EQ(sink.Edges.size(), 5u);
    EXPECT_EQ(CountEdgesOf(sink, PathEdgeKind::Park), 5u);
    ASSERT_NE(FindEdge(sink.Edges, x0 + 127, z0 + 127, x0 + 127, z0), nullptr);
    EXPECT_EQ(FindEdge(sink.Edges, x0 + 127, z0 + 127, x0 + 127, z0)->Width(), 6);
    ASSERT_NE(FindEdge(sink.Edges, x0 + 127, z0 + 127, x0 + 256, z0 + 127), nullptr);
    // Bit 4 is not set in PathEdges, so there must be no way to the south border.
    EXPECT_EQ(FindEdge(sink.Edges, x0 + 127, z0 + 127, x0 + 127, z0 + 256), nullptr);
    // The spur leaves the feature straight along Z until it reaches the centre line at 127; the
    // link to the hub then follows that line along X.
    ASSERT_NE(FindEdge(sink.Edges, x0 + 40, z0 + 60, x0 + 40, z0 + 127), nullptr);
    EXPECT_EQ(FindEdge(sink.Edges, x0 + 40, z0 + 60, x0 + 40, z0 + 127)->Width(), 4);
    EXPECT_NE(FindEdge(sink.Edges, x0 + 40, z0 + 127, x0 + 127, z0 + 127), nullptr);
    EXPECT_NE(FindEdge(sink.Edges, x0 + 200, z0 + 127, x0 + 127, z0 + 127), nullptr);
}

TEST(WalkGraphEmittersTest, SinkKeepsTheFirstOfDuplicateEdges)
{
    // Two edges count as duplicates when they have the same kind and the same ends in either
    // direction. Width and middle points do not matter, so the second and third sidewalks are
    // dropped, while the crossing stays because its kind differs.
    Sink sink;
    sink.AddNode({5, 1, 5, PathNodeKind::Junction});
    sink.AddEdge(PathEdge(PathEdgeKind::Sidewalk, 12, {{5, 1, 5}, {6, 1, 9}, {9, 1, 9}}));
    sink.AddEdge(PathEdge(PathEdgeKind::Sidewalk, 4, {{5, 1, 5}, {9, 1, 5}, {9, 1, 9}}));
    sink.AddEdge(PathEdge(PathEdgeKind::Sidewalk, 4, {{9, 1, 9}, {5, 1, 5}}));
    sink.AddEdge(PathEdge(PathEdgeKind::Crossing, 4, {{9, 1, 9}, {5, 1, 5}}));
    ASSERT_EQ(sink.Edges.size(), 2u);
    EXPECT_EQ(sink.Edges[0].Width(), 12);
    // The middle point tells which of the two routes was kept, as (6, 1, 9) occurs only in the
    // first edge. It does not become a node: only the two ends are in Nodes.
    EXPECT_EQ(sink.Edges[0].Points()[1], (PathPoint{6, 1, 9}));
    EXPECT_EQ(sink.Edges[1].Kind(), PathEdgeKind::Crossing);
    // The explicit node keeps its kind; the other end arrives as a walkway point.
    ASSERT_EQ(sink.Nodes.size(), 2u);
    EXPECT_EQ(sink.Nodes[0].Kind, PathNodeKind::Junction);
    EXPECT_EQ(sink.Nodes[1], (PathNode{9, 1, 9, PathNodeKind::SidewalkPoint}));
}

// A layer of straight walkways (or other edges) for snapping.
WalkGraphSource::StreetLayerPtr Layer(std::vector<PathEdge> edges)
{
    // Only Edges is filled and the layer has no nodes, so snapping and approaches have to work
    // from the edges alone.
    auto layer = std::make_shared<WalkGraphSource::StreetLayer>();
    layer->Edges = std::move(edges);
    return layer;
}

PathEdge Walk(std::int64_t ax, std::int64_t az, std::int64_t bx, std::int64_t bz,
              PathEdgeKind kind = PathEdgeKind::Sidewalk)
{
    // The ends are at Y = 10 whatever the ground is, so a height taken from the walkway can be
    // told from one sampled on BumpyGround.
    return PathEdge(kind, 12, {{ax, 10, az}, {bx, 10, bz}});
}

TEST(WalkGraphEmittersTest, SnapFindsTheNearestWalkwayWithTiesToSmallerXThenZ)
{
    // Foot is the nearest point on the walkway followed by the walkway's whole direction vector,
    // not a unit vector. It is empty when nothing may be found.
    struct Case {
        const char* Name;
        std::vector<PathEdge> Edges;
        std::int64_t Radius;
        std::optional<std::array<std::int64_t, 4>> Foot; // x, z, dx, dz
    };
    // The search starts from (50, 50). The tie rows place two walkways 10 voxels away on opposite
    // sides, and the X tie is listed in both orders, so the result cannot depend on which edge
    // comes first. The radius itself is excluded: a distance of 10 is found with 11 but not with
    // 10.
    const std::vector<Case> cases{
        {"nearest of two", {Walk(60, 0, 60, 100), Walk(45, 0, 45, 100)}, 192, {{{45, 50, 0, 100}}}},
        {"tie: smaller X wins, first listed", {Walk(40, 0, 40, 100), Walk(60, 0, 60, 100)}, 192, {{{40, 50, 0, 100}}}},
        {"tie: smaller X wins, listed second", {Walk(60, 0, 60, 100), Walk(40, 0, 40, 100)}, 192, {{{40, 50, 0, 100}}}},
        {"tie: same X, smaller Z wins", {Walk(0, 60, 100, 60), Walk(0, 40, 100, 40)}, 192, {{{50, 40, 100, 0}}}},
        {"the foot clamps to the end", {Walk(70, 50, 90, 50)}, 192, {{{70, 50, 20, 0}}}},
        {"crossings are no walkways", {Walk(55, 0, 55, 100, PathEdgeKind::Crossing)}, 192, std::nullopt},
        {"park paths are", {Walk(55, 0, 55, 100, PathEdgeKind::Park)}, 192, {{{55, 50, 0, 100}}}},
        {"exactly the radius away is too far", {Walk(60, 0, 60, 100)}, 10, std::nullopt},
        {"just inside the radius", {Walk(60, 0, 60, 100)}, 11, {{{60, 50, 0, 100}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The null entry in front checks that an absent layer is passed over and the search goes
        // on to the next one.
        const std::array<WalkGraphSource::StreetLayerPtr, 2> layers{nullptr, Layer(c.Edges)};
        const auto snap = WalkGraphSource::TryFindSnap(layers, 50, 50, c.Radius);
        // After this the two optionals are either both set or both empty, so the dereference below
        // is valid.
        ASSERT_EQ(snap.has_value(), c.Foot.has_value());
        if (!snap)
            continue;
        EXPECT_EQ((std::array<std::int64_t, 4>{snap->FootX, snap->FootZ, snap->Dx, snap->Dz}), *c.Foot);
    }
}

TEST(WalkGraphEmittersTest, ApproachJoinsBothEndsOfTheWalkway)
{
    // Each approach is a list of points from the stop, through the foot on the walkway, to one end
    // of it.
    struct Case {
        const char* Name;
        PathNode Stop;
        std::vector<std::vector<std::array<std::int64_t, 2>>> Approaches; // X, Z of each edge's points
    };
    // One walkway from (100, 0) to (100, 300).
    const std::vector<Case> cases{
        {"mid-walkway",
         {140, 12, 120, PathNodeKind::Stop},
         {{{140, 120}, {100, 120}, {100, 0}}, {{140, 120}, {100, 120}, {100, 300}}}},
        {"on the end point",
         {100, 12, 0, PathNodeKind::Stop},
         {{{100, 0}, {100, 0}, {100, 300}}, {{100, 0}, {100, 0}}}},
        {"beyond the end",
         {100, 12, -30, PathNodeKind::Stop},
         {{{100, -30}, {100, 0}, {100, 300}}, {{100, -30}, {100, 0}}}},
        {"191 away",
         {291, 12, 150, PathNodeKind::Stop},
         {{{291, 150}, {100, 150}, {100, 0}}, {{291, 150}, {100, 150}, {100, 300}}}},
        {"192 away", {292, 12, 150, PathNodeKind::Stop}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::array<WalkGraphSource::StreetLayerPtr, 1> layers{Layer({Walk(100, 0, 100, 300)})};
        Sink sink;
        WalkGraphSource::EmitApproach(sink, BumpyGround, layers, c.Stop, 192, PathEdgeKind::Approach);
        // The size has to match before the loop indexes both lists. The row out of reach expects
        // no edges at all.
        ASSERT_EQ(sink.Edges.size(), c.Approaches.size());
        for (std::size_t i = 0; i < c.Approaches.size(); ++i) {
            const PathEdge& e = sink.Edges[i];
            EXPECT_EQ(e.Kind(), PathEdgeKind::Approach);
            EXPECT_EQ(e.Width(), 4);
            ASSERT_EQ(e.Points().size(), c.Approaches[i].size());
            for (std::size_t p = 0; p < e.Points().size(); ++p) {
                EXPECT_EQ(e.Points()[p].X, c.Approaches[i][p][0]);
                EXPECT_EQ(e.Points()[p].Z, c.Approaches[i][p][1]);
            }
            EXPECT_EQ(e.Points()[0].Y, 12) << "the approach leaves from the node";
            // The foot takes its height from the ground, not from the walkway's 10: at (100, 120)
            // the ground is 44, so the foot is at 45. This also separates stop and foot in the row
            // where they share a column.
            EXPECT_EQ(e.Points()[1].Y, Bumpy(e.Points()[1].X, e.Points()[1].Z) + 1) << "the foot stands on the ground";
        }
    }
}

TEST(WalkGraphEmittersTest, WaitZones)
{
    // Ax and Az give a direction of any length, Count is the total for both sides, and a negative
    // Y asks for ground height plus 1 at each slot.
    struct Case {
        const char* Name;
        std::int64_t Ax, Az;
        std::int32_t Count;
        std::int64_t Spacing;
        std::int32_t Y;
        std::vector<std::array<std::int64_t, 2>> Slots; // offsets from the centre, in order
    };
    // Half of the slots go on each side, first against the direction and then along it. For (3, 4)
    // with spacing 5 the steps are (3, 4) and (6, 8), starting with the negative side. For (1,
    // 100) with spacing 2 the X part is far below one voxel and becomes 0.
    const std::vector<Case> cases{
        {"bus stop along X", 40, 0, 6, 2, -1, {{-2, 0}, {-4, 0}, {-6, 0}, {2, 0}, {4, 0}, {6, 0}}},
        {"platform along Z", 0, -7, 8, 3, 30, {{0, 3}, {0, 6}, {0, 9}, {0, 12}, {0, -3}, {0, -6}, {0, -9}, {0, -12}}},
        {"no direction goes along X", 0, 0, 2, 2, -1, {{-2, 0}, {2, 0}}},
        {"a 3-4-5 direction", 3, 4, 4, 5, -1, {{-3, -4}, {-6, -8}, {3, 4}, {6, 8}}},
        {"slots that do not move are dropped", 1, 0, 6, 0, -1, {}},
        {"steep direction, X truncates", 1, 100, 2, 2, -1, {{0, -2}, {0, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Sink sink;
        const PathNode centre{500, 77, -500, PathNodeKind::Stop};
        // Adding the centre first keeps its kind and puts it at index 0, so slot i is at Nodes[i +
        // 1].
        sink.AddNode(centre);
        WalkGraphSource::EmitWaitZone(sink, BumpyGround, centre, c.Ax, c.Az, c.Count, c.Spacing, c.Y);
        // In the row with spacing 0 only the centre remains: each slot would fall on it, so
        // neither nodes nor edges are added.
        ASSERT_EQ(sink.Nodes.size(), c.Slots.size() + 1);
        ASSERT_EQ(sink.Edges.size(), c.Slots.size());
        for (std::size_t i = 0; i < c.Slots.size(); ++i) {
            const PathNode& n = sink.Nodes[i + 1];
            EXPECT_EQ(n.Kind, PathNodeKind::WaitSlot);
            EXPECT_EQ(n.X - centre.X, c.Slots[i][0]) << i;
            EXPECT_EQ(n.Z - centre.Z, c.Slots[i][1]) << i;
            // A given height is used as it is, without adding 1, and the centre's own 77 is not
            // passed on to the slots.
            EXPECT_EQ(n.Y, c.Y >= 0 ? c.Y : Bumpy(n.X, n.Z) + 1);
            const PathEdge& e = sink.Edges[i];
            EXPECT_EQ(e.Kind(), PathEdgeKind::Wait);
            EXPECT_EQ(e.Width(), 2);
            EXPECT_EQ(e.ToKey(), n.Key());
        }
        // Each side's chain starts at the centre.
        if (!c.Slots.empty()) {
            EXPECT_EQ(sink.Edges[0].FromKey(), centre.Key());
        }
    }
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Paths
