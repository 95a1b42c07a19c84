/*
 * Checks which chunks are picked ahead of a rider on a route, and which along a corridor near a
 * point. A position is projected onto the routes, the nearest route within a limit is chosen, and
 * from the projected point the route is walked in the direction of travel, sampled every 16 voxels
 * up to the reach. Each sample adds its 32-voxel chunk to a set. Open routes end at their last
 * point, while closed ones have one more segment back to the first, and most tests compare the
 * two.
 */
#include "client/world/RidePrefetch.hpp"

#include <vector>

#include <gtest/gtest.h>

#include "client/world/CorridorPrefetch.hpp"

namespace Kestrelmoor::Client::World {
namespace {

using Core::Worlds::ChunkCoord;
using Core::Worlds::VoxelCoord;

ChunkSet Chunks(std::initializer_list<ChunkCoord> coords)
{
    return ChunkSet(coords);
}

TEST(RidePrefetchTest, ReachIsTwentyFiveSecondsOfTravelWithinItsBounds)
{
    // 25 * speed held between 1000 and 2048: 40 gives exactly the lower bound, 60 gives 1500, and
    // 100 would give 2500 and is cut.
    EXPECT_EQ(RidePrefetch::ReachFor(0.0f), 1000.0f);
    EXPECT_EQ(RidePrefetch::ReachFor(40.0f), 1000.0f);
    EXPECT_EQ(RidePrefetch::ReachFor(60.0f), 1500.0f);
    EXPECT_EQ(RidePrefetch::ReachFor(100.0f), 2048.0f);
}

TEST(RidePrefetchTest, ProjectFindsTheNearestSegmentWithTiesToTheEarlierOne)
{
    const std::vector<VoxelCoord> route{{0, 0, 0}, {100, 0, 0}, {100, 0, 100}};
    const PolylineProjection mid = RidePrefetch::Project(route, {50.0f, 10.0f, 0.0f}, false);
    EXPECT_EQ(mid.Segment, 0);
    EXPECT_FLOAT_EQ(mid.T, 0.5f);
    // Height counts here: the point is 10 above the segment, and 10 * 10 = 100.
    EXPECT_FLOAT_EQ(mid.DistanceSq, 100.0f);
    EXPECT_EQ(mid.Point, glm::vec3(50.0f, 0.0f, 0.0f));

    const PolylineProjection second = RidePrefetch::Project(route, {120.0f, 0.0f, 50.0f}, false);
    EXPECT_EQ(second.Segment, 1);
    EXPECT_FLOAT_EQ(second.DistanceSq, 400.0f);

    // Past the corner both segments are nearest at (100, 0, 0): the first one is kept.
    const PolylineProjection corner = RidePrefetch::Project(route, {110.0f, 0.0f, -10.0f}, false);
    EXPECT_EQ(corner.Segment, 0);
    EXPECT_FLOAT_EQ(corner.T, 1.0f);

    // Closed, the last point joins the first.
    const std::vector<VoxelCoord> loop{{0, 0, 0}, {100, 0, 0}, {100, 0, 100}, {0, 0, 100}};
    const PolylineProjection closing = RidePrefetch::Project(loop, {-5.0f, 0.0f, 25.0f}, true);
    EXPECT_EQ(closing.Segment, 3);
    // The closing segment runs from z 100 down to 0, so z 25 is three quarters along it.
    EXPECT_FLOAT_EQ(closing.T, 0.75f);
    // Left open, the loop has no segment there, and the origin at the start of segment 0 is
    // nearest.
    EXPECT_EQ(RidePrefetch::Project(loop, {-5.0f, 0.0f, 25.0f}, false).Segment, 0);
}

TEST(RidePrefetchTest, BestPolylineTakesTheNearestCandidateStrictlyWithinTheLimit)
{
    const std::vector<VoxelCoord> single{{0, 0, 0}};
    const std::vector<VoxelCoord> far{{0, 0, 70}, {100, 0, 70}};
    const std::vector<VoxelCoord> near{{0, 0, 30}, {100, 0, 30}};
    const std::vector<VoxelCoord> edge{{0, 0, 64}, {100, 0, 64}};
    const RoutePolyline candidates[] = {{single, false}, {far, false}, {near, true}};
    // The single point has no segment and is passed over, the second route is 70 away and outside
    // the limit, and the third is 30 away, which gives the 900 below.
    const BestRoute best = RidePrefetch::BestPolyline(candidates, {10.0f, 0.0f, 0.0f}, 64.0f);
    ASSERT_TRUE(best.Found);
    // The same address means the result refers to the caller's points and holds no copy, so they
    // must outlive it.
    EXPECT_EQ(best.Route.Points.data(), near.data());
    EXPECT_TRUE(best.Route.Closed);
    EXPECT_FLOAT_EQ(best.Projection.DistanceSq, 900.0f);

    // Exactly 64 away is already too far.
    const RoutePolyline onTheLimit[] = {{edge, false}, {far, false}};
    EXPECT_FALSE(RidePrefetch::BestPolyline(onTheLimit, {10.0f, 0.0f, 0.0f}, 64.0f).Found);
}

TEST(RidePrefetchTest, SegmentDirectionIsUnitOrZero)
{
    const std::vector<VoxelCoord> route{{0, 0, 0}, {0, 0, 0}, {3, 4, 0}};
    // Two equal points have no direction; the result is zero instead of a division by zero length.
    EXPECT_EQ(RidePrefetch::SegmentDir(route, 0), glm::vec3(0.0f));
    const glm::vec3 d = RidePrefetch::SegmentDir(route, 1);
    EXPECT_FLOAT_EQ(d.x, 0.6f);
    EXPECT_FLOAT_EQ(d.y, 0.8f);
}

TEST(RidePrefetchTest, AdvanceWrapsOnLoopsAndStopsAtTheEndsOfRoutes)
{
    std::int32_t segment = 2;
    float t = 0.4f;
    EXPECT_FALSE(RidePrefetch::Advance(segment, t, true, 3, false));
    // Set again because nothing is promised here about the segment after a refused step.
    segment = 2;
    EXPECT_TRUE(RidePrefetch::Advance(segment, t, true, 3, true));
    EXPECT_EQ(segment, 0);
    EXPECT_EQ(t, 0.0f);
    // Going backwards from segment 0 enters the last segment at its end, so t becomes 1, where the
    // forward step set it to 0.
    EXPECT_TRUE(RidePrefetch::Advance(segment, t, false, 3, true));
    EXPECT_EQ(segment, 2);
    EXPECT_EQ(t, 1.0f);
    segment = 0;
    EXPECT_FALSE(RidePrefetch::Advance(segment, t, false, 3, false));
}

TEST(RidePrefetchTest, ChunksAheadStopsAtTheEndOfAnOpenRoute)
{
    // 256 voxels sampled every 16 from 0 to 240, far short of the reach; nothing beyond the end.
    const std::vector<VoxelCoord> route{{0, 0, 0}, {256, 0, 0}};
    const PolylineProjection start = RidePrefetch::Project(route, {0.0f, 0.0f, 0.0f}, false);
    ChunkSet set;
    RidePrefetch::ChunksAhead(route, false, start, {1.0f, 0.0f, 0.0f}, 1000.0f, set);
    // 240 / 32 = 7.5 lies in chunk 7. The end point at 256 would be the first voxel of chunk 8.
    EXPECT_EQ(set, Chunks({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}, {6, 0, 0}, {7, 0, 0}}));
}

TEST(RidePrefetchTest, ChunksAheadWrapsAroundALoop)
{
    const std::vector<VoxelCoord> loop{{0, 0, 0}, {64, 0, 0}, {64, 0, 64}, {0, 0, 64}};
    // The closing segment runs towards negative z, so the direction passed below means forwards.
    const PolylineProjection onClosing = RidePrefetch::Project(loop, {-2.0f, 0.0f, 32.0f}, true);
    ASSERT_EQ(onClosing.Segment, 3);
    ChunkSet set;
    // From (0, 0, 32) down the closing segment, round the corner at the origin along +X and 4
    // voxels up the second side: 100 voxels.
    RidePrefetch::ChunksAhead(loop, true, onClosing, {0.0f, 0.0f, -1.0f}, 100.0f, set);
    // z 32 is the first voxel of chunk 1, the origin side covers x chunks 0 and 1, and the corner
    // at x 64 begins chunk 2.
    EXPECT_EQ(set, Chunks({{0, 0, 1}, {0, 0, 0}, {1, 0, 0}, {2, 0, 0}}));
}

TEST(RidePrefetchTest, ChunksAheadFollowsTheTravelDirectionAndAStillRiderGoesForwards)
{
    const std::vector<VoxelCoord> route{{0, 0, 0}, {200, 0, 0}};
    const PolylineProjection middle = RidePrefetch::Project(route, {100.0f, 5.0f, 0.0f}, false);
    struct Case {
        glm::vec3 Direction;
        ChunkSet Expected;
    };
    // The direction's sign along the segment decides which way to go, and zero counts as forwards.
    // The last sample lies at the full reach of 40, not on a 16-voxel step; backwards it is the
    // one at 60 that adds chunk 1, since 68 is still in chunk 2.
    const Case cases[] = {
        {{0.0f, 0.0f, 0.0f}, Chunks({{3, 0, 0}, {4, 0, 0}})}, // 100, 116, 132, 140
        {{1.0f, 0.0f, 0.2f}, Chunks({{3, 0, 0}, {4, 0, 0}})},
        {{-1.0f, 0.0f, 0.0f}, Chunks({{3, 0, 0}, {2, 0, 0}, {1, 0, 0}})}, // 100, 84, 68, 60
    };
    for (const Case& c : cases) {
        ChunkSet set;
        RidePrefetch::ChunksAhead(route, false, middle, c.Direction, 40.0f, set);
        EXPECT_EQ(set, c.Expected) << c.Direction.x;
    }
    ChunkSet none;
    // One point makes no segment to walk, so the set stays empty even with a projection taken from
    // another route.
    RidePrefetch::ChunksAhead(std::vector<VoxelCoord>{{0, 0, 0}}, false, middle, {1.0f, 0.0f, 0.0f}, 40.0f, none);
    EXPECT_TRUE(none.empty());
}

TEST(CorridorPrefetchTest, SamplesEverySixteenVoxelsWithinTheGroundRadius)
{
    struct Case {
        std::vector<VoxelCoord> Points;
        bool Closed;
        glm::vec3 Centre;
        float Radius;
        ChunkSet Expected;
    };
    // The radius is inclusive: the ends at 60 and 70 are 5 from the centre, outside a radius of 4
    // but taken with 5. In the loop cases the sample at (0, 0, 20) is 1 away, within 1.5, and
    // exists just when the route is closed.
    const Case cases[] = {
        // A 10-voxel segment samples its two ends only: its middle is not looked at.
        {{{60, 0, 0}, {70, 0, 0}}, false, {65.0f, 0.0f, 0.0f}, 4.0f, {}},
        {{{60, 0, 0}, {70, 0, 0}}, false, {65.0f, 0.0f, 0.0f}, 5.0f, Chunks({{1, 0, 0}, {2, 0, 0}})},
        // 40 voxels: samples at 0, 20 and 40; height does not count.
        {{{0, 0, 0}, {40, 0, 0}}, false, {20.0f, 500.0f, 0.0f}, 1.0f, Chunks({{0, 0, 0}})},
        // Closed, the segment back to the first point is sampled too (its middle (0, 0, 20)).
        {{{0, 0, 0}, {40, 0, 0}, {40, 0, 40}, {0, 0, 40}}, true, {-1.0f, 0.0f, 20.0f}, 1.5f, Chunks({{0, 0, 0}})},
        {{{0, 0, 0}, {40, 0, 0}, {40, 0, 40}, {0, 0, 40}}, false, {-1.0f, 0.0f, 20.0f}, 1.5f, {}},
        {{{0, 0, 0}}, false, {0.0f, 0.0f, 0.0f}, 100.0f, {}},
    };
    for (const Case& c : cases) {
        ChunkSet set;
        CorridorPrefetch::CorridorChunks(c.Points, c.Closed, c.Centre, c.Radius, set);
        EXPECT_EQ(set, c.Expected) << c.Points.size() << " points, radius " << c.Radius;
    }
}

} // namespace
} // namespace Kestrelmoor::Client::World
