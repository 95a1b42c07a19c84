// The world clock beside a minimap panel, drawn by the HUD batcher on Mesa's software OpenGL and
// compared with golden images; and a map tile's texture read back as it was uploaded.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/map/MapTileCache.hpp"
#include "client/map/WorldClockRenderer.hpp"
#include "client/ui/HudRenderer.hpp"
#include "display/GlTestContext.hpp"
#include "display/GoldenImage.hpp"
#include "fixtures/FixturePaths.hpp"

namespace Kestrelmoor::Client {
namespace {

using Tests::RgbImage;

constexpr int WorldClockWidth = 240;
constexpr int WorldClockHeight = 160;
constexpr int WorldClockAllowedDifferences = 30;

class WorldClockGlTest : public Tests::GlTest {
protected:
    // The clock of a 200-pixel panel at (220, 0), so the dial lies well inside the picture.
    static RgbImage Render(std::int64_t ticks)
    {
        HudRenderer hud;
        Tests::OffscreenTarget target(WorldClockWidth, WorldClockHeight, GL_RGBA8);
        EXPECT_TRUE(target.IsComplete());
        glClearColor(0.3f, 0.45f, 0.3f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        hud.Begin(WorldClockWidth, WorldClockHeight);
        WorldClockRenderer::Render(hud, WorldClockWidth, WorldClockHeight, 220.0f, -20.0f, 200.0f, ticks);
        hud.End();
        RgbImage image = Tests::ReadBack(target);
        hud.Dispose();
        return image;
    }

    static void ExpectGolden(const RgbImage& actual, const std::string& name)
    {
        const std::string path = Kestrelmoor::TestFixtures::FixturePath(name + ".png");
        EXPECT_LE(Tests::CompareWithGolden(actual, path, WorldClockAllowedDifferences), WorldClockAllowedDifferences)
            << "the clock differs from " << path << "; what was drawn is in " << name << "-actual.png";
    }

    static int Brightness(const RgbImage& image, int x, int y)
    {
        const auto c = image.At(x, y);
        return c[0] + c[1] + c[2];
    }
};

TEST_F(WorldClockGlTest, HalfPastOneMatchesItsGoldenImage)
{
    const RgbImage image = Render(13 * 36000 + 30 * 600);
    // Centre (164, 80), radius 42: the minute hand runs straight down, nothing points up-left.
    EXPECT_GT(Brightness(image, 164, 80 + 25), 600);
    EXPECT_LT(Brightness(image, 164 - 18, 80 - 18), 150);
    ExpectGolden(image, "world-clock-1330");
}

TEST_F(WorldClockGlTest, OneMinuteToMidnightMatchesItsGoldenImage)
{
    const RgbImage image = Render(23 * 36000 + 59 * 600);
    // Both hands near twelve: bright just above the centre, dark below it.
    EXPECT_GT(Brightness(image, 164, 80 - 14), 600);
    EXPECT_LT(Brightness(image, 164, 80 + 20), 150);
    ExpectGolden(image, "world-clock-2359");
}

TEST_F(WorldClockGlTest, TileTexturesHoldTheUploadedImage)
{
    MapTileImage image{};
    for (std::int32_t i = 0; i < MapTilePixels; ++i)
        for (std::int32_t j = 0; j < MapTilePixels; ++j)
            MapTileRasterizer::WritePixel(image, j, i,
                                          (static_cast<std::uint32_t>(j * 4) << 24) |
                                              (static_cast<std::uint32_t>(i * 4) << 16) | 0x80FFu);
    GlMapTileUploader uploader;
    const std::uint32_t texture = uploader.Upload(image);
    ASSERT_NE(texture, 0u);
    std::vector<std::uint8_t> back(MapTileBytes);
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
    EXPECT_TRUE(std::equal(back.begin(), back.end(), image.begin()));
    GLint filter = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &filter);
    EXPECT_EQ(filter, GL_NEAREST);
    uploader.Delete(texture);
    EXPECT_EQ(glIsTexture(texture), GL_FALSE);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace
} // namespace Kestrelmoor::Client
