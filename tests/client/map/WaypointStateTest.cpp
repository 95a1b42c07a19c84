#include "client/map/WaypointState.hpp"

#include <gtest/gtest.h>

namespace Kestrelmoor::Client {
namespace {

TEST(WaypointStateTest, ToggleClearsWithinTheChebyshevRadiusAndSetsElsewhere)
{
    WaypointState waypoint;
    EXPECT_EQ(waypoint.Position(), std::nullopt);
    EXPECT_TRUE(waypoint.ToggleAt(100.0f, 200.0f, 12.0f));
    EXPECT_EQ(waypoint.Position(), (std::pair{100.0, 200.0}));

    // 13 along x is outside a radius of 12 although the point is close on z: moved there.
    EXPECT_TRUE(waypoint.ToggleAt(113.0f, 200.0f, 12.0f));
    EXPECT_EQ(waypoint.Position(), (std::pair{113.0, 200.0}));
    // 12 along both axes (17 in a straight line) is within a radius of 12 by the larger axis.
    EXPECT_FALSE(waypoint.ToggleAt(101.0f, 188.0f, 12.0f));
    EXPECT_EQ(waypoint.Position(), std::nullopt);
    // With none set, a toggle sets.
    EXPECT_TRUE(waypoint.ToggleAt(101.0f, 188.0f, 12.0f));
    // Far from the origin a waypoint keeps its exact voxel, and a cleared one reads (0, 0).
    waypoint.Set(16777217.0, -33554433.0);
    EXPECT_EQ(waypoint.Position(), (std::pair{16777217.0, -33554433.0}));
    EXPECT_FALSE(waypoint.ToggleAt(16777217.0, -33554433.0, 0.0));
    EXPECT_EQ(waypoint.X, 0.0);
    EXPECT_EQ(waypoint.Z, 0.0);
}

TEST(WaypointStateTest, DistanceLabelsInMetresAndKilometres)
{
    struct Case {
        float Voxels;
        const char* Label;
    };
    const Case cases[] = {
        {0.0f, "0M"}, {10.0f, "2M"}, {3996.0f, "999M"}, {4000.0f, "1.0KM"}, {10200.0f, "2.5KM"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WaypointState::DistanceLabel(c.Voxels), c.Label) << c.Voxels;
    EXPECT_FLOAT_EQ(WaypointState::DistanceVoxels({3.0f, 50.0f, 4.0f}, 6.0f, 8.0f), 5.0f);
}

} // namespace
} // namespace Kestrelmoor::Client
