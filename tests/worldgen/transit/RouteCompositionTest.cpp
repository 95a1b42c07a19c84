/*
 * Checks how single edges of a line are put together into longer routes. The first test looks at
 * Runs, which groups edge indexes where neighbouring edges exist and meet at the same level. The
 * second looks at Join, which strings the points of several edges into one list and renumbers
 * their stops.
 */
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "worldgen/transit/RouteComposition.hpp"

namespace Kestrelmoor::WorldGen::Transit {
namespace {

using Levels = std::optional<RouteComposition::EdgeLevels>;
using EdgeRun = RouteComposition::EdgeRun;
using Core::Worlds::VoxelCoord;

TEST(RouteCompositionTest, RunsFollowPresentEdgesThatMeetAtEqualLevels)
{
    const Levels flat = RouteComposition::EdgeLevels{30, 30};
    struct Case {
        std::string Name;
        std::vector<Levels> Edges;
        bool Circular;
        std::vector<EdgeRun> Runs;
    };
    // In the broken circle the edges meet at 30 and 30, then at 40 and 30, then at 30 and 30 again
    // round the end. The run therefore starts after the break, at edge 2, and passes through 0 to
    // 1 without being closed.
    const std::vector<Case> cases{
        {"a whole line", {flat, flat, flat}, false, {{{0, 1, 2}, false}}},
        {"a closed circle", {flat, flat, flat}, true, {{{0, 1, 2}, true}}},
        {"a circle broken at one city", {flat, {{30, 40}}, flat}, true, {{{2, 0, 1}, false}}},
        {"a missing middle edge", {flat, std::nullopt, flat}, false, {{{0}, false}, {{2}, false}}},
        {"a level step at a city", {{{30, 40}}, flat, flat}, false, {{{0}, false}, {{1, 2}, false}}},
        {"a circle with a missing edge", {flat, std::nullopt, flat}, true, {{{2, 0}, false}}},
        {"a single edge", {flat}, false, {{{0}, false}}},
        {"no edge", {std::nullopt}, false, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RouteComposition::Runs(c.Edges, c.Circular), c.Runs) << c.Name;
}

TEST(RouteCompositionTest, JoinedEdgesShareTheirJointOnceAndStopThere)
{
    const VoxelCoord a{0, 30, 0}, m1{64, 31, 0}, b{128, 30, 0}, m2{128, 31, 64}, c{128, 30, 128};
    {
        // The second edge's geometry runs from c to b: it is reversed, its stop with it.
        const RouteComposition::EdgePoints first{{a, m1, b}, {1}, true};
        const RouteComposition::EdgePoints second{{c, m2, b}, {1}, false};
        const auto joined = RouteComposition::Join(std::vector{first, second});
        EXPECT_EQ(joined.Waypoints, (std::vector<VoxelCoord>{a, m1, b, m2, c}));
        // Stops are positions in the waypoint list: 1 is m1, 2 is the added joint b, and the
        // second edge's own stop moves from 1 to 3, where m2 lands.
        EXPECT_EQ(joined.Stops, (std::vector<std::int32_t>{1, 2, 3}));
    }
    {
        // Ends one voxel apart both stay; the joint stop is the first edge's last point.
        const VoxelCoord b2{128, 31, 0};
        const RouteComposition::EdgePoints first{{a, b}, {}, true};
        const RouteComposition::EdgePoints second{{b2, m2, c}, {1}, true};
        const auto joined = RouteComposition::Join(std::vector{first, second});
        EXPECT_EQ(joined.Waypoints, (std::vector<VoxelCoord>{a, b, b2, m2, c}));
        EXPECT_EQ(joined.Stops, (std::vector<std::int32_t>{1, 3}));
    }
    {
        const RouteComposition::EdgePoints only{{c, m2, b}, {1}, false};
        // A lone edge has no joint, so no stop is added, but it is still reversed.
        const auto joined = RouteComposition::Join(std::vector{only});
        EXPECT_EQ(joined.Waypoints, (std::vector<VoxelCoord>{b, m2, c}));
        EXPECT_EQ(joined.Stops, (std::vector<std::int32_t>{1}));
    }
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Transit
