#include "client/menu/MenuLogo.hpp"

#include <array>

#include <glm/gtc/matrix_transform.hpp>

#include "client/rendering/VoxelLogoRenderer.hpp"
#include "display/GlTestContext.hpp"
#include "display/GoldenImage.hpp"

namespace {

using Kestrelmoor::Client::MenuLogo;
using Kestrelmoor::Client::Rendering::VoxelLogoRenderer;
using Kestrelmoor::Tests::GlTest;
using Kestrelmoor::Tests::OffscreenTarget;
using Kestrelmoor::Tests::RgbImage;

constexpr int TitleSignWidth = 360;
constexpr int TitleSignHeight = 120;

// The title sign as the menu's vantage shows it: the camera `eye` looks down -z at a sign standing
// 250 voxels ahead of it, drawn at noon with the fog far away. Returns the pixels the sign covers.
int DrawTitleSign(MenuLogo& logo, VoxelLogoRenderer* sign, const glm::dvec3& eye, double now)
{
    OffscreenTarget target(TitleSignWidth, TitleSignHeight, GL_RGBA8);
    EXPECT_TRUE(target.IsComplete());
    glClearColor(0.5f, 0.6f, 0.8f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    logo.Origin = eye + glm::dvec3(-97.5, -10.0, -250.0);
    logo.Right = {1.0f, 0.0f, 0.0f};
    const glm::mat4 projection = glm::perspective(glm::radians(40.0f), 3.0f, 0.5f, 2000.0f);
    logo.Draw(sign, projection, eye, glm::normalize(glm::vec3(0.3f, 0.8f, 0.5f)), 0.5f, {0.5f, 0.6f, 0.8f}, 1000.0f,
              2000.0f, now);
    glDisable(GL_CULL_FACE);
    const RgbImage image = Kestrelmoor::Tests::ReadBack(target);
    int covered = 0;
    for (int y = 0; y < image.Height; ++y)
        for (int x = 0; x < image.Width; ++x)
            covered += image.At(x, y) != std::array<int, 3>{128, 153, 204};
    return covered;
}

TEST_F(GlTest, TitleSignShowsUntilItsFadeEndsOrTheServerHidesIt)
{
    VoxelLogoRenderer sign("KESTRELMOOR");
    const glm::dvec3 eye{8.0, 120.0, 8.0};
    MenuLogo logo;
    logo.Visible = true;
    logo.Placed = true;

    const int shown = DrawTitleSign(logo, &sign, eye, 10.0);
    EXPECT_GT(shown, 1000);
    // Far from the world's origin the sign stands where it does near it: it is drawn relative to
    // the camera.
    EXPECT_EQ(DrawTitleSign(logo, &sign, eye + glm::dvec3(3.0e6, 0.0, -2.5e6), 10.0), shown);

    // Half-way through the 1.2 s fade about half the sign has dissolved.
    logo.FadeStartedAt = 10.0;
    const int half = DrawTitleSign(logo, &sign, eye, 10.6);
    EXPECT_GT(half, shown / 4);
    EXPECT_LT(half, shown * 3 / 4);
    EXPECT_EQ(DrawTitleSign(logo, &sign, eye, 11.3), 0);
    EXPECT_FALSE(logo.Visible);

    // The server's word: shown at full strength even after the fade, or not at all.
    logo.ForcedVisible = true;
    EXPECT_EQ(DrawTitleSign(logo, &sign, eye, 20.0), shown);
    logo.ForcedVisible = false;
    logo.Visible = true;
    logo.FadeStartedAt.reset();
    EXPECT_EQ(DrawTitleSign(logo, &sign, eye, 20.0), 0);

    // Before the first vantage placement there is no sign to draw.
    logo.ForcedVisible.reset();
    EXPECT_EQ(DrawTitleSign(logo, nullptr, eye, 20.0), 0);
    sign.Dispose();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace
