// The fast-travel overlay over a map-coloured backdrop, drawn by the HUD batcher on Mesa's
// software OpenGL and compared with a golden image.
#include <string>

#include <gtest/gtest.h>

#include "client/app/FastTravel.hpp"
#include "client/app/FastTravelState.hpp"
#include "client/ui/HudRenderer.hpp"
#include "display/GlTestContext.hpp"
#include "display/GoldenImage.hpp"
#include "fixtures/FixturePaths.hpp"

namespace Kestrelmoor::Client {
namespace {

using Tests::RgbImage;

constexpr int FastTravelWidth = 900;
constexpr int FastTravelHeight = 160;
constexpr int FastTravelAllowedDifferences = 40;
// 2.5 t = pi / 2: the title at its full brightness.
constexpr double PulseTop = 0.6283185307179586;

class FastTravelOverlayGlTest : public Tests::GlTest {};

TEST_F(FastTravelOverlayGlTest, TheBannerOverTheMapWithAThirdOfTheBlackMatchesItsGoldenImage)
{
    FastTravelState state;
    state.FastTravelActive = true;
    state.TravelFade = 0.3f;
    HudRenderer hud;
    Tests::OffscreenTarget target(FastTravelWidth, FastTravelHeight, GL_RGBA8);
    ASSERT_TRUE(target.IsComplete());
    glClearColor(0.4f, 0.6f, 0.8f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    hud.Begin(FastTravelWidth, FastTravelHeight);
    FastTravel::DrawOverlay(hud, FastTravelWidth, FastTravelHeight, state, true, PulseTop);
    hud.End();
    const RgbImage image = Tests::ReadBack(target);
    hud.Dispose();

    // Outside the banner only the black's 30 %: (0.4, 0.6, 0.8) x 0.7.
    const auto backdrop = image.At(20, 150);
    EXPECT_NEAR(backdrop[0], 71, 2);
    EXPECT_NEAR(backdrop[1], 107, 2);
    EXPECT_NEAR(backdrop[2], 143, 2);
    // Inside the panel, left of the title: 28 % of the backdrop shows, then the black.
    const auto panel = image.At(FastTravelWidth / 2 - 194, 64);
    EXPECT_NEAR(panel[2], 40, 3);
    // The title's amber glyphs in the panel and the white line below it (three quarters opaque,
    // under the black: light grey).
    int amber = 0;
    for (int y = 70; y < 98; ++y)
        for (int x = FastTravelWidth / 2 - 180; x < FastTravelWidth / 2 + 180; ++x) {
            const auto c = image.At(x, y);
            amber += c[0] > 150 && c[1] > 120 && c[2] < 80;
        }
    EXPECT_GT(amber, 1500);
    int white = 0;
    for (int y = 104; y < 115; ++y)
        for (int x = 27; x < FastTravelWidth - 9; ++x) {
            const auto c = image.At(x, y);
            white += c[0] > 130 && c[1] > 130 && c[2] > 130;
        }
    EXPECT_GT(white, 1500);
    const std::string path = Kestrelmoor::TestFixtures::FixturePath("fast-travel-overlay.png");
    EXPECT_LE(Tests::CompareWithGolden(image, path, FastTravelAllowedDifferences), FastTravelAllowedDifferences)
        << "the overlay differs from " << path << "; what was drawn is in fast-travel-overlay-actual.png";
}

} // namespace
} // namespace Kestrelmoor::Client
