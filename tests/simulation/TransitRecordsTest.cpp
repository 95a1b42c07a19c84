/*
 * Checks equality, hashing and text form of three small records for routes, lines and stops.
 * Routes and lines reach their sequences through shared pointers and compare the pointers, not the
 * contents, so two of them are equal when they share the arrays and their other fields match. A
 * stop holds plain values and compares by them.
 */
#include <memory>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

#include "simulation/RailRoute.hpp"
#include "simulation/TransitLine.hpp"
#include "simulation/TransitStop.hpp"

namespace Kestrelmoor::Simulation {
namespace {

using Core::Worlds::VoxelCoord;

// Each call allocates a new vector, so two results have equal contents at different addresses.
std::shared_ptr<const std::vector<VoxelCoord>> Points()
{
    return std::make_shared<const std::vector<VoxelCoord>>(
        std::vector<VoxelCoord>{{0, 10, 0}, {100, 10, 0}, {100, 10, 100}});
}

TEST(TransitRecordsTest, RailRouteComparesSequencesByIdentity)
{
    const auto waypoints = Points();
    const auto stops = std::make_shared<const std::vector<std::int32_t>>(std::vector<std::int32_t>{1});
    const RailRoute a{65539, 7, 9, waypoints, stops, false, RailLineKind::CrossCountry, 5};
    const RailRoute same = a;
    // Shares stops with a, so the waypoints pointer is the sole difference.
    const RailRoute rebuilt{65539, 7, 9, Points(), stops, false, RailLineKind::CrossCountry, 5};
    EXPECT_EQ(a, same);
    EXPECT_EQ(std::hash<RailRoute>{}(a), std::hash<RailRoute>{}(same));
    EXPECT_NE(a, rebuilt); // same contents, another array
    RailRoute other = a;
    other.ColorIndex = 4;
    EXPECT_NE(a, other);
    const std::unordered_set<RailRoute> set{a, same, rebuilt};
    // For a and same to collapse into one entry, the hash has to agree with equality.
    EXPECT_EQ(set.size(), 2u);
    // A sequence prints as its element type and brackets, without contents or length.
    EXPECT_EQ(a.ToString(),
              "RailRoute { Id = 65539, StationA = 7, StationB = 9, Waypoints = VoxelCoord[], Stops = Int32[], "
              "Circular = False, Kind = CrossCountry, ColorIndex = 5 }");
    // Pins the numeric values, which reordering the enumerators could change without a compile
    // error.
    EXPECT_EQ(static_cast<int>(RailLineKind::CrossCountry), 3);
    EXPECT_EQ(static_cast<int>(RailLineKind::TownBranch), 4);
}

TEST(TransitRecordsTest, TransitLineComparesCollectionsByIdentity)
{
    const auto waypoints = Points();
    const auto stops = std::make_shared<const std::vector<TransitStop>>(
        std::vector<TransitStop>{{0, {1, 11, -3}}, {2, {99, 11, 103}}});
    const TransitLine a{402653072, waypoints, stops, "Ashford Metro"};
    const TransitLine same = a;
    // Copies the stops too, so both pointers differ from those in a.
    const TransitLine rebuilt{402653072, Points(), std::make_shared<const std::vector<TransitStop>>(*stops),
                              "Ashford Metro"};
    EXPECT_EQ(a, same);
    EXPECT_EQ(std::hash<TransitLine>{}(a), std::hash<TransitLine>{}(same));
    EXPECT_NE(a, rebuilt);
    TransitLine renamed = a;
    renamed.Name = "Ashford Bus Loop 1";
    EXPECT_NE(a, renamed);
    EXPECT_EQ(a.ToString(),
              "TransitLine { Id = 402653072, Waypoints = VoxelCoord[], Stops = TransitStop[], Name = Ashford Metro }");
}

TEST(TransitRecordsTest, TransitStopIsAValueRecord)
{
    const TransitStop a{3, {4, 5, -6}};
    EXPECT_EQ(a, (TransitStop{3, {4, 5, -6}}));
    EXPECT_NE(a, (TransitStop{3, {4, 5, 6}}));
    EXPECT_NE(a, (TransitStop{2, {4, 5, -6}}));
    // Equal stops must hash alike or hashed containers would miss them; unequal ones may collide,
    // so their hashes are not compared.
    EXPECT_EQ(std::hash<TransitStop>{}(a), std::hash<TransitStop>{}(TransitStop{3, {4, 5, -6}}));
    EXPECT_EQ(a.ToString(), "TransitStop { WaypointIndex = 3, Point = VoxelCoord { X = 4, Y = 5, Z = -6 } }");
}

} // namespace
} // namespace Kestrelmoor::Simulation
