#include <array>
#include <string>

#include "client/app/joining/ConnectingScreen.hpp"
#include "client/app/joining/PregenScreen.hpp"
#include "client/ui/HudRenderer.hpp"
#include "display/GlTestContext.hpp"
#include "display/GoldenImage.hpp"
#include "net/GameClient.hpp"
#include "fixtures/FixturePaths.hpp"

namespace {

using Kestrelmoor::Client::ConnectingScreen;
using Kestrelmoor::Client::HudRenderer;
using Kestrelmoor::Tests::GlTest;
using Kestrelmoor::Tests::OffscreenTarget;
using Kestrelmoor::Tests::RgbImage;

constexpr int ConnectingShotWidth = 960;
constexpr int ConnectingShotHeight = 540;
// Mesa may round a glyph edge differently from one build to another.
constexpr int ConnectingAllowedDifferences = 40;
// The horizon-like fill the panel is drawn over before a world exists.
constexpr std::array<int, 3> ConnectingFill{120, 150, 190};

RgbImage DrawConnecting(const Kestrelmoor::Net::GameClient* client,
                        const Kestrelmoor::Client::QueueScreen::Status& queue = {})
{
    HudRenderer hud;
    OffscreenTarget target(ConnectingShotWidth, ConnectingShotHeight, GL_RGBA8);
    EXPECT_TRUE(target.IsComplete());
    glClearColor(120.0f / 255.0f, 150.0f / 255.0f, 190.0f / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    hud.Begin(ConnectingShotWidth, ConnectingShotHeight);
    // At 0.4 s the throbber's bright dot stands at a fixed place.
    ConnectingScreen::Draw(hud, ConnectingShotWidth, ConnectingShotHeight, client, "play.example", 9001, queue, false,
                           0.4);
    hud.End();
    RgbImage image = Kestrelmoor::Tests::ReadBack(target);
    hud.Dispose();
    return image;
}

using ConnectingScreenGlTest = GlTest;

TEST_F(ConnectingScreenGlTest, ConnectingPanelWithItsThrobberOverTheClearedScreen)
{
    const RgbImage image = DrawConnecting(nullptr);
    const std::string path = Kestrelmoor::TestFixtures::FixturePath("connecting-golden.png");
    EXPECT_LE(Kestrelmoor::Tests::CompareWithGolden(image, path, ConnectingAllowedDifferences),
              ConnectingAllowedDifferences);
    // "CONNECTING TO PLAY.EXAMPLE:9001 ..." is 35 characters, 630 wide at scale 3: the panel spans
    // x 149..811 and y 246..294 and darkens the fill; outside it the fill stays.
    EXPECT_EQ(image.At(20, 20), ConnectingFill);
    EXPECT_EQ(image.At(140, 270), ConnectingFill);
    const auto panel = image.At(152, 250);
    // Black at 0.55 over the fill keeps 0.45 of it.
    EXPECT_NEAR(panel[2], 0.45 * ConnectingFill[2], 3.0);
    // Cream text inside the panel (the first glyph's left column at x 165, rows 260..281).
    int bright = 0;
    for (int y = 260; y < 281; ++y)
        for (int x = 165; x < 180; ++x)
            bright += image.At(x, y)[0] > 200 ? 1 : 0;
    EXPECT_GT(bright, 20);
    // The throbber below the panel, around (480, 344).
    int dots = 0;
    for (int y = 310; y < 380; ++y)
        for (int x = 440; x < 520; ++x)
            dots += image.At(x, y) != ConnectingFill ? 1 : 0;
    EXPECT_GT(dots, 50);
}

TEST_F(ConnectingScreenGlTest, ARefusalHasNoThrobber)
{
    Kestrelmoor::Net::GameClient client("tester", Kestrelmoor::Core::Uuid{});
    client.State = Kestrelmoor::Net::GameClientState::Rejected;
    client.RejectReason = "server is full";
    const RgbImage image = DrawConnecting(&client);
    for (int y = 310; y < 380; ++y)
        for (int x = 440; x < 520; ++x)
            ASSERT_EQ(image.At(x, y), ConnectingFill) << x << "," << y;
    EXPECT_NE(image.At(480, 250), ConnectingFill);
}

TEST_F(ConnectingScreenGlTest, AQueuedConnectionShowsTheQueuePanelWithItsFreshStatusDot)
{
    Kestrelmoor::Net::GameClient client("tester", Kestrelmoor::Core::Uuid{});
    client.State = Kestrelmoor::Net::GameClientState::Queued;
    // Position 3 of 12, the status 0.4 s old: the dot glows at 0.55 + 0.45 sin(1.2) = 0.97.
    const RgbImage image = DrawConnecting(&client, {3, 12, 0.0});
    EXPECT_LE(Kestrelmoor::Tests::CompareWithGolden(image, Kestrelmoor::TestFixtures::FixturePath("queue-golden.png"),
                                                    ConnectingAllowedDifferences),
              ConnectingAllowedDifferences);
    // The held-connection sentence (69 characters, 828 wide at scale 2) sets the panel's width:
    // 892 wide from x 34, y 178..378, black at 0.6 over the fill. Outside it the fill stays.
    EXPECT_EQ(image.At(20, 270), ConnectingFill);
    EXPECT_EQ(image.At(940, 270), ConnectingFill);
    EXPECT_EQ(image.At(480, 390), ConnectingFill);
    const auto panel = image.At(40, 185);
    EXPECT_NEAR(panel[2], 0.4 * ConnectingFill[2], 3.0);
    // "SERVER FULL" in amber from x 364.5, rows 194..218.
    int amber = 0;
    for (int y = 194; y < 219; ++y)
        for (int x = 364; x < 596; ++x) {
            const auto c = image.At(x, y);
            amber += c[0] > 200 && c[1] > 150 && c[2] < 120 ? 1 : 0;
        }
    EXPECT_GT(amber, 300);
    // The status dot above the panel, 10 x 10 from (475, 162), green over the fill.
    const auto dot = image.At(480, 167);
    EXPECT_GT(dot[1], 240);
    EXPECT_LT(dot[0], 130);
    EXPECT_EQ(image.At(480, 175), ConnectingFill);
}

TEST_F(ConnectingScreenGlTest, PregenerationProgressOverTheSplashBackground)
{
    HudRenderer hud;
    OffscreenTarget target(ConnectingShotWidth, ConnectingShotHeight, GL_RGBA8);
    ASSERT_TRUE(target.IsComplete());
    glClearColor(0.02f, 0.035f, 0.075f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    hud.Begin(ConnectingShotWidth, ConnectingShotHeight);
    Kestrelmoor::Client::PregenScreen::Draw(hud, ConnectingShotWidth, ConnectingShotHeight, {42, 400, 1000, "", 60.0},
                                            1.0f, 0.0);
    hud.End();
    const RgbImage image = Kestrelmoor::Tests::ReadBack(target);
    hud.Dispose();
    EXPECT_LE(Kestrelmoor::Tests::CompareWithGolden(image, Kestrelmoor::TestFixtures::FixturePath("pregen-golden.png"),
                                                    ConnectingAllowedDifferences),
              ConnectingAllowedDifferences);
    // y0 = 351; the 576-wide bar from x 192 is filled to 40 % (x 422.4) in light blue, the rest
    // is the dark track.
    for (const int x : {250, 415}) {
        const auto fill = image.At(x, 360);
        EXPECT_GT(fill[2], 240) << x;
        EXPECT_GT(fill[1], 170) << x;
    }
    for (const int x : {430, 500}) {
        const auto track = image.At(x, 360);
        EXPECT_LT(track[2], 70) << x;
        EXPECT_GT(track[2], 40) << x;
    }
}

} // namespace
