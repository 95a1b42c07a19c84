/*
 * Checks where the menu camera and logo stand around an anchor point, and how the camera drifts
 * from there. Place works out a fixed vantage, look target and logo frame; CameraPose takes the
 * anchor and a vantage and gives the eye and target for a time.
 */
#include "client/menu/MenuVantage.hpp"

#include <cmath>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

namespace Kestrelmoor::Client {
namespace {

void ExpectVantageNear(const glm::vec3& actual, const glm::vec3& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-3f);
    EXPECT_NEAR(actual.y, expected.y, 1e-3f);
    EXPECT_NEAR(actual.z, expected.z, 1e-3f);
}

TEST(MenuVantageTest, TheCameraStandsAwayFromTheFocusOrSideOnToTheTrack)
{
    const glm::vec3 anchor(1000.0f, 70.0f, -400.0f);
    struct Case {
        const char* Name;
        glm::vec3 Focus;
        std::optional<glm::vec3> Axis;
        glm::vec3 Offset;
        glm::vec3 Right;
    };
    // The camera goes 185 out and 92 up. Out points from the focus towards the anchor, or square
    // to a given axis on the side away from the focus; with neither to go by it is +z. An axis
    // counts by its horizontal part, so (0.01, 5, 0.01) is too short to use.
    const Case cases[] = {
        {"focus on the anchor", anchor, std::nullopt, {0, 92, 185}, {1, 0, 0}},
        {"focus to the west", anchor - glm::vec3(30, 0, 0), std::nullopt, {185, 92, 0}, {0, 0, -1}},
        {"axis along x, focus to -z", anchor - glm::vec3(0, 0, 50), glm::vec3(1, 0, 0), {0, 92, 185}, {1, 0, 0}},
        {"axis along x, focus to +z", anchor + glm::vec3(0, 0, 50), glm::vec3(1, 0, 0), {0, 92, -185}, {-1, 0, 0}},
        {"a vanishing axis falls back", anchor, glm::vec3(0.01f, 5, 0.01f), {0, 92, 185}, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const MenuVantage::Placement p = MenuVantage::Place(anchor, c.Focus, c.Axis, 10);
        ExpectVantageNear(p.Vantage, anchor + c.Offset);
        ExpectVantageNear(p.LookTarget, anchor + glm::vec3(0, 24, 0));
        ExpectVantageNear(p.LogoRight, c.Right);
        // 42 out towards the camera, 56 up, centred: ten glyph columns of 3 voxels.
        const glm::vec3 out = glm::normalize(glm::vec3(c.Offset.x, 0, c.Offset.z));
        // For the first case this is (1000 - 15, 70 + 56, -400 + 42) = (985, 126, -358).
        ExpectVantageNear(p.LogoOrigin, anchor + 42.0f * out + glm::vec3(0, 56, 0) - c.Right * 15.0f);
    }
}

TEST(MenuVantageTest, TheDriftStartsAtTheVantageAndStaysCloseToIt)
{
    const glm::vec3 anchor(-50.0f, 40.0f, 20.0f);
    const glm::vec3 vantage = anchor + glm::vec3(0, 92, 185);
    const auto [eye0, target0] = MenuVantage::CameraPose(anchor, vantage, 0.0f);
    ExpectVantageNear(eye0, vantage);
    ExpectVantageNear(target0, anchor + glm::vec3(0, 14, 0));
    // About 206.6, so the eye must stay between roughly 196.4 and 216.9 from the anchor.
    const float reach = std::hypot(92.0f, 185.0f);
    bool moved = false;
    for (float t = 1.0f; t < 200.0f; t += 7.5f) {
        const auto [eye, target] = MenuVantage::CameraPose(anchor, vantage, t);
        ExpectVantageNear(target, target0);
        const float distance = glm::distance(eye, anchor);
        EXPECT_GT(distance, reach * 0.965f - 3.01f);
        EXPECT_LT(distance, reach * 1.035f + 3.01f);
        EXPECT_LT(std::fabs(eye.y - vantage.y), 92.0f * 0.035f + 3.01f);
        moved = moved || glm::distance(eye, vantage) > 5.0f;
    }
    // A camera that never moved would meet the bounds above, so at least one sample has to be more
    // than 5 away.
    EXPECT_TRUE(moved);
}

} // namespace
} // namespace Kestrelmoor::Client
