#include "client/physics/VehicleHulls.hpp"

#include <cstdint>
#include <numbers>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

namespace Kestrelmoor::Client::Physics {
namespace {

struct Contact {
    glm::vec3 Feet{0.0f};
    std::int32_t Hull = -2;
    glm::vec3 Local{0.0f};
    bool Inside = false;
};

Contact ResolveOne(const HullPose& hull, const glm::vec3& feet, float fallSpeed = 0.0f)
{
    Contact c;
    const std::vector<HullPose> hulls{hull};
    c.Feet = VehicleHulls::Resolve(feet, fallSpeed, hulls, c.Hull, c.Local, c.Inside);
    return c;
}

void ExpectNear(const glm::vec3& actual, const glm::vec3& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-4f);
    EXPECT_NEAR(actual.y, expected.y, 1e-4f);
    EXPECT_NEAR(actual.z, expected.z, 1e-4f);
}

TEST(VehicleHullsTest, DimensionsByKind)
{
    struct Case {
        std::uint8_t Kind;
        bool Has;
        float HalfWidth, HalfLength, Height;
        bool Interior;
    };
    const Case cases[] = {
        {0, false, 0, 0, 0, false},  {1, false, 0, 0, 0, false},    {2, true, 6, 32, 15, true},
        {3, true, 6, 22, 14, true},  {4, true, 5.5f, 22, 13, true}, {5, true, 5, 16, 13, false},
        {6, true, 6, 32, 15, false}, {7, true, 3.5f, 9, 6, false},  {8, true, 4.5f, 11, 11, true},
        {9, false, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        float w = -1, l = -1, h = -1;
        std::optional<Simulation::VehicleInterior> interior;
        EXPECT_EQ(VehicleHulls::TryGetDims(c.Kind, w, l, h, interior), c.Has) << int{c.Kind};
        EXPECT_EQ(w, c.HalfWidth) << int{c.Kind};
        EXPECT_EQ(l, c.HalfLength) << int{c.Kind};
        EXPECT_EQ(h, c.Height) << int{c.Kind};
        EXPECT_EQ(interior.has_value(), c.Interior) << int{c.Kind};
    }
}

TEST(VehicleHullsTest, FeetAboveABusRoofLandOnIt)
{
    const HullPose bus{7, 3, {100, 20, 50}, 0.0f, false};
    const Contact c = ResolveOne(bus, {102, 35, 45});
    ExpectNear(c.Feet, {102, 34, 45});
    EXPECT_EQ(c.Hull, 0);
    ExpectNear(c.Local, {2, 14, -5});
    EXPECT_FALSE(c.Inside);
    // Rising through the roof (a negative fall speed) does not land.
    EXPECT_EQ(ResolveOne(bus, {102, 35, 45}, -1.0f).Hull, -1);
}

TEST(VehicleHullsTest, CabinFloorHoldsTheFeetWithDoorsClosed)
{
    const HullPose car{9, 2, {0, 10, 0}, 0.0f, false};
    const Contact c = ResolveOne(car, {1, 12.5f, 20});
    ExpectNear(c.Feet, {1, 12, 20});
    EXPECT_EQ(c.Hull, 0);
    ExpectNear(c.Local, {1, 2, 20});
    EXPECT_TRUE(c.Inside);
}

TEST(VehicleHullsTest, SidesAndNosePushOutAlongTheShallowerAxis)
{
    const HullPose car{1, 7, {0, 0, 0}, 0.0f, false};
    struct Case {
        glm::vec3 Feet, Expected;
    };
    const Case cases[] = {
        {{4.0f, 1, 0}, {4.4f, 1, 0}},    // half a voxel outside the side: out to the player's extent
        {{1.0f, 1, 0}, {2.0f, 1, 0}},    // deep inside: at most one voxel
        {{-1.0f, 1, 2}, {-2.0f, 1, 2}},  // the other side
        {{0.0f, 1, 9.5f}, {0, 1, 9.9f}}, // the nose: pushed along
        {{0.0f, 1, 0}, {1.0f, 1, 0}},    // on the centre line: towards +x
        {{5.0f, 1, 0}, {5.0f, 1, 0}},    // clear of the hull
        {{4.0f, -7, 0}, {4.0f, -7, 0}},  // below it
    };
    for (const Case& c : cases) {
        const Contact r = ResolveOne(car, c.Feet);
        ExpectNear(r.Feet, c.Expected);
        EXPECT_EQ(r.Hull, -1);
    }
}

TEST(VehicleHullsTest, OpenDoorBayLetsTheFeetThroughTheSideWall)
{
    // A train car's first bay spans z -18 .. -14; its side wall runs from x 5 to 6.
    HullPose car{3, 2, {0, 0, 0}, 0.0f, true};
    ExpectNear(ResolveOne(car, {6.3f, 2, -16}).Feet, {6.3f, 2, -16});
    // Beside the bay, or with the doors shut, the wall pushes.
    ExpectNear(ResolveOne(car, {6.3f, 2, -10}).Feet, {6.9f, 2, -10});
    car.DoorsOpen = false;
    ExpectNear(ResolveOne(car, {6.3f, 2, -16}).Feet, {6.9f, 2, -16});
    // Inside the cabin nothing pushes, whatever the doors.
    ExpectNear(ResolveOne(car, {4.5f, 6, 0}).Feet, {4.5f, 6, 0});
}

TEST(VehicleHullsTest, YawTurnsTheLengthFromZToX)
{
    HullPose car{1, 7, {10, 0, 10}, 0.0f, false};
    // Eight voxels along +x: beside a car heading along z, inside one heading along x.
    ExpectNear(ResolveOne(car, {18, 1, 10}).Feet, {18, 1, 10});
    car.Yaw = std::numbers::pi_v<float> / 2.0f;
    ExpectNear(ResolveOne(car, {18, 1, 10}).Feet, {19, 1, 10});
    // Along z it is now only 3.5 wide.
    ExpectNear(ResolveOne(car, {10, 1, 14}).Feet, {10, 1, 14.4f});
}

TEST(VehicleHullsTest, KindsWithoutHullAndLaterHullsOverride)
{
    const std::vector<HullPose> hulls{{1, 0, {0, 0, 0}, 0, false},
                                      {2, 1, {0, 0, 0}, 0, false},
                                      {3, 7, {0, 0, 0}, 0, false},
                                      {4, 7, {0, 1, 0}, 0, false}};
    std::int32_t index = -2;
    glm::vec3 local{0.0f};
    bool inside = true;
    // Level with the first car's roof, and with the second's: the second one wins.
    const glm::vec3 feet = VehicleHulls::Resolve({0, 6.5f, 0}, 0.0f, hulls, index, local, inside);
    EXPECT_EQ(index, 3);
    EXPECT_NEAR(feet.y, 7.0f, 1e-5f);
    EXPECT_FALSE(inside);
    const std::vector<HullPose> none{{1, 0, {0, 0, 0}, 0, false}};
    EXPECT_EQ(VehicleHulls::Resolve({0.5f, 0.5f, 0.5f}, 0.0f, none, index, local, inside), glm::vec3(0.5f));
    EXPECT_EQ(index, -1);
}

TEST(VehicleHullsTest, PoseRecordForm)
{
    EXPECT_EQ(HullPose(5, 3, {1.5f, 2, 3}, 0.25f, true).ToString(),
              "HullPose { Id = 5, Kind = 3, Pos = (1.5, 2, 3), Yaw = 0.25, DoorsOpen = True }");
}

} // namespace
} // namespace Kestrelmoor::Client::Physics
