/*
 * Checks the splash logo at two levels: the GL objects it builds, queried from the driver, and the
 * pixels it draws into an offscreen target. The main picture puts the logo at half alpha over a
 * known background and then the loading throbber through the HUD renderer, and compares the result
 * with a golden image before probing single pixels. The remaining tests cover the cases where Draw
 * must do nothing, with alpha close to zero or after Dispose. Draw leaves depth test and culling
 * on, so tests that share the context have to set or reset them.
 */
#include "client/ui/SplashLogoRenderer.hpp"

#include <array>
#include <cstdint>
#include <string>

#include "client/ui/HudRenderer.hpp"
#include "client/ui/LoadingThrobber.hpp"
#include "display/GlTestContext.hpp"
#include "display/GoldenImage.hpp"
#include "fixtures/FixturePaths.hpp"

namespace {

using Kestrelmoor::Client::HudRenderer;
using Kestrelmoor::Client::LoadingThrobber;
using Kestrelmoor::Client::SplashLogoRenderer;
using Kestrelmoor::Tests::GlTest;
using Kestrelmoor::Tests::OffscreenTarget;
using Kestrelmoor::Tests::RgbImage;

// Positions in the picture test follow from this size: a logo 733 wide is centred at x = (800 -
// 733) / 2 = 33.5.
constexpr int SplashWidth = 800;
constexpr int SplashHeight = 240;
// Linear filtering of the scaled image may round an edge pixel differently on another rasteriser.
constexpr int SplashAllowedDifferences = 40;
const std::string SplashGoldenPath = Kestrelmoor::TestFixtures::FixturePath("splash-golden.png");

void ClearSplashBackground()
{
    // In an 8-bit target this reads back as (20, 26, 36), the value expected below wherever
    // nothing was drawn.
    glClearColor(0.08f, 0.10f, 0.14f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

TEST_F(GlTest, SplashLogoBuildsItsTextureAndVertexLayout)
{
    SplashLogoRenderer logo;
    EXPECT_EQ(logo.ImageWidth(), 1466);
    EXPECT_EQ(logo.ImageHeight(), 308);
    // Half the image's width of 1466 gives half its height of 308, so the aspect ratio is kept.
    EXPECT_FLOAT_EQ(logo.HeightForWidth(733.0f), 154.0f);
    glBindTexture(GL_TEXTURE_2D, logo.Texture());
    GLint width = 0, height = 0, format = 0, minFilter = 0, magFilter = 0, wrapS = 0, wrapT = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrapS);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrapT);
    EXPECT_EQ(width, 1466);
    EXPECT_EQ(height, 308);
    EXPECT_EQ(format, GL_RGBA8);
    EXPECT_EQ(minFilter, GL_LINEAR);
    EXPECT_EQ(magFilter, GL_LINEAR);
    EXPECT_EQ(wrapS, GL_CLAMP_TO_EDGE);
    EXPECT_EQ(wrapT, GL_CLAMP_TO_EDGE);

    // Attribute settings belong to the vertex array, so it must be bound before they are queried.
    glBindVertexArray(logo.VertexArray());
    // Two attributes of two values share a vertex of 16 bytes, so the second starts 8 bytes in.
    const std::uintptr_t offsets[2] = {0, 8};
    for (GLuint a = 0; a < 2; ++a) {
        GLint enabled = 0, size = 0, stride = 0;
        void* pointer = nullptr;
        glGetVertexAttribiv(a, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
        glGetVertexAttribiv(a, GL_VERTEX_ATTRIB_ARRAY_SIZE, &size);
        glGetVertexAttribiv(a, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &stride);
        // With a vertex buffer attached, the returned pointer is a byte offset into that buffer
        // and not an address.
        glGetVertexAttribPointerv(a, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
        EXPECT_EQ(enabled, GL_TRUE) << a;
        EXPECT_EQ(size, 2) << a;
        EXPECT_EQ(stride, 16) << a;
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(pointer), offsets[a]) << a;
    }
    glBindVertexArray(0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GlTest, SplashLogoAtHalfAlphaWithTheThrobberMatchesTheGoldenImage)
{
    SplashLogoRenderer logo;
    HudRenderer hud;
    OffscreenTarget target(SplashWidth, SplashHeight, GL_RGBA8);
    ASSERT_TRUE(target.IsComplete());
    ClearSplashBackground();
    // The 100 is the vertical centre: at 733 wide the logo is 154 high and covers y 23 to 177.
    logo.Draw(SplashWidth, SplashHeight, 100.0f, 733.0f, 0.5f);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    hud.Begin(SplashWidth, SplashHeight);
    // The dots lie 18 pixels around (400, 205), which gives the probe points (418, 205), (400,
    // 223) and (382, 205) used below.
    LoadingThrobber::Draw(hud, 400.0f, 205.0f, 0.37, 1.0f, 18.0f);
    hud.End();
    // Draw left both on, so they are switched off again for whatever runs next in this context.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    const RgbImage actual = Kestrelmoor::Tests::ReadBack(target);
    const int differences = Kestrelmoor::Tests::CompareWithGolden(actual, SplashGoldenPath, SplashAllowedDifferences);
    EXPECT_LE(differences, SplashAllowedDifferences)
        << "the splash differs from " << SplashGoldenPath << "; what was drawn is in splash-golden-actual.png";

    // The first dot of the name, fully covered in the image, is half white over the background;
    // outside the 733 x 154 quad (x 33.5..766.5, y 23..177) nothing changed.
    const auto dot = actual.At(206, 74);
    // Half white over the background: (255 + 20) / 2 = 137.5 for red and (255 + 36) / 2 = 145.5
    // for blue.
    EXPECT_NEAR(dot[0], 138, 6);
    EXPECT_NEAR(dot[2], 146, 6);
    EXPECT_EQ(actual.At(20, 100), (std::array<int, 3>{20, 26, 36}));
    EXPECT_EQ(actual.At(400, 15), (std::array<int, 3>{20, 26, 36}));
    // The throbber's dot 0 sits right of the centre, dot 4 left of it; at 0.37 s the bright spot
    // has run 100 degrees round, so dot 2 (below the centre) is the brightest.
    const int below = actual.At(400, 223)[0];
    const int right = actual.At(418, 205)[0];
    const int left = actual.At(382, 205)[0];
    EXPECT_GT(below, left);
    EXPECT_GT(left, right); // 80 degrees from the spot against 100
    EXPECT_GT(right, 20);   // the dimmest dots still show at 15 %
}

TEST_F(GlTest, SplashLogoBelowTheAlphaFloorDrawsNothing)
{
    SplashLogoRenderer logo;
    OffscreenTarget target(64, 32, GL_RGBA8);
    ClearSplashBackground();
    // A Draw that does its work turns the depth test on, so finding it still off afterwards shows
    // that the call returned early.
    glDisable(GL_DEPTH_TEST);
    logo.Draw(64, 32, 16.0f, 60.0f, 0.0005f);
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST)); // no state touched either
    const RgbImage image = Kestrelmoor::Tests::ReadBack(target);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(image.At(x, y), (std::array<int, 3>{20, 26, 36})) << x << ", " << y;
}

TEST_F(GlTest, SplashLogoDisposeDeletesItsObjects)
{
    SplashLogoRenderer logo;
    // Both names are read before Dispose, so the driver can be asked about them afterwards.
    const GLuint texture = logo.Texture();
    const GLuint vertexArray = logo.VertexArray();
    logo.Dispose();
    EXPECT_FALSE(glIsTexture(texture));
    EXPECT_FALSE(glIsVertexArray(vertexArray));
    // Alpha is 1 here, so the alpha floor cannot be what stops the call. Neither drawing after
    // Dispose nor a second Dispose may raise a GL error.
    logo.Draw(64, 32, 16.0f, 60.0f, 1.0f);
    logo.Dispose();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace
