#include "client/app/frame/FrameComposer.hpp"

#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>
#include <glm/geometric.hpp>
#include <gtest/gtest.h>

namespace Kestrelmoor::Client {
namespace {

TEST(FrameComposerTest, TheSunOnScreenShowsItsShaftsFullyAndFadesThemBeyondTheEdges)
{
    // Looking along -z with a 90 degree field of view on a square screen: the screen edge is at
    // 45 degrees, so a direction (tan a, 0, -1) lands at u = tan(a) * 0.5 + 0.5.
    const glm::mat4 viewProj = glm::perspective(glm::radians(90.0f), 1.0f, 0.2f, 5000.0f) *
                               glm::lookAt(glm::vec3(0.0f), glm::vec3(0.0f, 0.0f, -1.0f), glm::vec3(0.0f, 1.0f, 0.0f));
    struct Case {
        const char* Name;
        glm::vec3 Direction;
        FrameComposer::ScreenLight Expected;
    };
    const Case cases[] = {
        {"in the centre", {0.0f, 0.0f, -1.0f}, {1.0f, 0.5f, 0.5f}},
        {"at the right edge", {1.0f, 0.0f, -1.0f}, {1.0f, 1.0f, 0.5f}},
        {"0.35 screen widths beyond the right edge", {1.7f, 0.0f, -1.0f}, {0.0f, 1.35f, 0.5f}},
        {"half-way there", {1.35f, 0.0f, -1.0f}, {0.5f, 1.175f, 0.5f}},
        {"above the top edge by 0.35", {0.0f, 1.7f, -1.0f}, {0.0f, 0.5f, 1.35f}},
        {"behind the eye", {0.0f, 0.3f, 1.0f}, {0.0f, 0.5f, 0.5f}},
    };
    for (const Case& c : cases) {
        const auto light = FrameComposer::SunScreenPosition(glm::normalize(c.Direction), viewProj);
        EXPECT_NEAR(light.Strength, c.Expected.Strength, 1e-4f) << c.Name;
        EXPECT_NEAR(light.U, c.Expected.U, 1e-4f) << c.Name;
        EXPECT_NEAR(light.V, c.Expected.V, 1e-4f) << c.Name;
    }
}

} // namespace
} // namespace Kestrelmoor::Client
