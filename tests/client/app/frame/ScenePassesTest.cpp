#include "client/app/frame/ScenePasses.hpp"

#include <cmath>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include "client/scene/DoorAnimator.hpp"
#include "simulation/LiftKinematics.hpp"
#include "worldgen/structures/LiftLayout.hpp"

namespace Kestrelmoor::Client {
namespace {

using WorldGen::Structures::LiftLayout;

// A shaft of 6 x 6 voxels at (100..105, 200..205), floors every 20 voxels from 42, three floors,
// its landing door at (99, 199).
LiftLayout Shaft(bool doorAlongX)
{
    return LiftLayout(7, 11, 100, 105, 200, 205, 42, 20, 3, 99, 199, doorAlongX, 5, 10, 0, -1);
}

glm::vec3 Origin(const glm::mat4& m)
{
    return glm::vec3(m[3]);
}

TEST(ScenePassesTest, PeopleGlanceAtAPlayerWithinTenVoxels)
{
    EXPECT_NEAR(ScenePasses::GlanceWeight(81.0f), (1.0f - 0.9f) * 0.6f, 1e-6f);
    EXPECT_NEAR(ScenePasses::GlanceWeight(0.0f), 0.6f, 1e-6f);
    EXPECT_EQ(ScenePasses::GlanceWeight(100.0f), 0.0f);
    EXPECT_EQ(ScenePasses::GlanceWeight(400.0f), 0.0f);
}

TEST(ScenePassesTest, OnlyAStillTaxiOpensItsDoors)
{
    EXPECT_EQ(ScenePasses::RoadVehicleOpening(8, 0.49f), 1.0f);
    EXPECT_EQ(ScenePasses::RoadVehicleOpening(8, 0.5f), 0.0f);
    EXPECT_EQ(ScenePasses::RoadVehicleOpening(7, 0.0f), 0.0f);
}

TEST(ScenePassesTest, LiftsAreDrawnWithinTwoHundredVoxelsOfTheirLowestCorner)
{
    const LiftLayout lift = Shaft(true);
    const glm::vec3 corner(103.0f, 42.0f, 203.0f);
    EXPECT_TRUE(ScenePasses::LiftInReach(lift, corner + glm::vec3(199.0f, 0, 0)));
    EXPECT_FALSE(ScenePasses::LiftInReach(lift, corner + glm::vec3(201.0f, 0, 0)));
    // Its upper floors being nearer does not count.
    EXPECT_FALSE(ScenePasses::LiftInReach(lift, corner + glm::vec3(0, 201.0f, 0)));
}

TEST(ScenePassesTest, LandingLeavesSlideApartAndVanishWhenFullyOpen)
{
    struct Case {
        std::int32_t Permille;
        std::size_t Leaves; // on the car's floor
        float Shift;
    };
    const Case cases[] = {{0, 2, 0.0f}, {500, 2, 1.25f}, {999, 0, 0.0f}, {1000, 0, 0.0f}};
    const glm::vec3 eye(10.0f, 20.0f, 30.0f);
    for (const bool alongX : {true, false})
        for (const Case& c : cases) {
            const LiftLayout lift = Shaft(alongX);
            // The car stands at floor 1.
            const Simulation::LiftSample sample{20 * 256, c.Permille, 1, false};
            std::vector<ScenePasses::Panel> panels;
            ScenePasses::LiftPanels(lift, sample, eye, panels);
            // Floor, roof, four posts, then the closed leaves of floors 0 and 2 and those of 1.
            ASSERT_EQ(panels.size(), 6u + 4u + c.Leaves) << c.Permille;
            EXPECT_EQ(Origin(panels[0].Base), glm::vec3(100.0f, 42.0f + 20.0f - 1.0f, 200.0f) - eye);
            EXPECT_EQ(panels[0].Size, glm::vec3(6.0f, 1.0f, 6.0f));
            EXPECT_EQ(Origin(panels[1].Base).y, 42.0f + 20.0f - 1.0f + 11.0f - eye.y);
            EXPECT_EQ(panels[5].Size, glm::vec3(0.4f, 10.0f, 0.4f));
            EXPECT_EQ(panels[0].Colour, ScenePasses::LiftCarColour);
            if (c.Leaves == 0)
                continue;
            const ScenePasses::Panel& first = panels[8];
            const ScenePasses::Panel& second = panels[9];
            EXPECT_EQ(first.Colour, ScenePasses::LandingDoorColour);
            EXPECT_EQ(Origin(first.Base).y, 42.0f + 20.0f - 1.0f - eye.y);
            const int axis = alongX ? 0 : 2;
            const float door = alongX ? 99.0f : 199.0f;
            EXPECT_NEAR(Origin(first.Base)[axis] + eye[axis], door - c.Shift, 1e-4f) << c.Permille;
            EXPECT_NEAR(Origin(second.Base)[axis] + eye[axis], door + 2.5f + c.Shift, 1e-4f) << c.Permille;
            // The gap between the leaves' inner edges is twice the shift.
            EXPECT_NEAR((Origin(second.Base)[axis]) - (Origin(first.Base)[axis] + 2.5f), 2.0f * c.Shift, 1e-4f);
            EXPECT_EQ(first.Size[axis], 2.5f);
            EXPECT_EQ(first.Size[2 - axis], 0.5f);
        }
}

TEST(ScenePassesTest, BuildingDoorsSlideOrSwingOnTheirHinge)
{
    const glm::vec3 eye(0.0f);
    Scene::DoorPanel door;
    door.Base = glm::vec3(10.0f, 5.0f, 20.0f);
    door.Width = 4.0f;
    door.Height = 10.0f;
    door.Color = glm::vec3(0.5f, 0.3f, 0.1f);
    door.Open01 = 0.5f;

    door.Slide = true;
    std::vector<ScenePasses::Panel> panels;
    ScenePasses::DoorPanels(door, eye, panels);
    ASSERT_EQ(panels.size(), 2u);
    EXPECT_EQ(Origin(panels[0].Base), glm::vec3(9.0f, 5.0f, 20.25f));
    EXPECT_EQ(Origin(panels[1].Base), glm::vec3(13.0f, 5.0f, 20.25f));
    EXPECT_EQ(panels[0].Size, glm::vec3(2.0f, 10.0f, 0.5f));
    EXPECT_EQ(panels[0].Colour, door.Color);

    // Hinged, fully open: a door along x turns to -1.9 radians, one along z to +1.9.
    door.Slide = false;
    door.Open01 = 1.0f;
    for (const bool alongZ : {false, true}) {
        door.AlongZ = alongZ;
        panels.clear();
        ScenePasses::DoorPanels(door, eye, panels);
        ASSERT_EQ(panels.size(), 1u);
        const float angle = alongZ ? 1.9f : -1.9f;
        const glm::mat4 expected = glm::rotate(
            glm::translate(glm::mat4(1.0f), door.Base + (alongZ ? glm::vec3(0.25f, 0, 0) : glm::vec3(0, 0, 0.25f))),
            angle, glm::vec3(0, 1, 0));
        for (int col = 0; col < 4; ++col)
            for (int row = 0; row < 4; ++row)
                EXPECT_NEAR(panels[0].Base[col][row], expected[col][row], 1e-5f);
        // For row vectors: x' = x cos a + z sin a, so the far edge of a leaf along x swings to
        // (cos a, -sin a) times its width.
        const glm::vec4 edge = panels[0].Base * glm::vec4(1.0f, 0.0f, 0.0f, 0.0f);
        EXPECT_NEAR(edge.x, std::cos(angle), 1e-5f);
        EXPECT_NEAR(edge.z, -std::sin(angle), 1e-5f);
        EXPECT_EQ(panels[0].Size, alongZ ? glm::vec3(0.5f, 10.0f, 4.0f) : glm::vec3(4.0f, 10.0f, 0.5f));
    }
}

} // namespace
} // namespace Kestrelmoor::Client
