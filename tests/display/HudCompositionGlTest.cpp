// The shell's HUD pieces as the player sees them, composed in their order into one batch on Mesa's
// software OpenGL and compared with reference pictures.
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "client/app/ToastQueue.hpp"
#include "client/app/frame/HudComposition.hpp"
#include "client/ui/HudRenderer.hpp"
#include "display/GlTestContext.hpp"
#include "display/GoldenImage.hpp"
#include "fixtures/BusyStreetHud.hpp"
#include "fixtures/FixturePaths.hpp"

namespace {

using namespace Kestrelmoor::Client;
using Kestrelmoor::Tests::GlTest;
using Kestrelmoor::Tests::OffscreenTarget;
using Kestrelmoor::Tests::ReadBack;
using Kestrelmoor::Tests::RgbImage;

// Rasterisers may place an edge pixel differently; a changed glyph dot at scale 2 is 4 pixels.
constexpr int CompositionAllowedDifferences = 40;
const std::string LiftGolden = Kestrelmoor::TestFixtures::FixturePath("hud-composition-lift-golden.png");

// The street HUD's reference pictures at the two window sizes players use most.
struct Size {
    int Width;
    int Height;
    std::string Golden;
};
const Size StreetSizes[] = {
    {1280, 720, Kestrelmoor::TestFixtures::FixturePath("hud-composition-golden.png")},
    {1600, 900, Kestrelmoor::TestFixtures::FixturePath("hud-composition-1600x900-golden.png")},
};
constexpr int LiftWidth = 1280;
constexpr int LiftHeight = 720;

HudComposition::DebugFacts FixedFacts()
{
    HudComposition::DebugFacts f;
    f.FramesPerSecond = 60.0f;
    f.Feet = {1024.5f, 70.0f, -512.25f};
    f.ChunksLoaded = 812;
    f.ChunksMeshed = 800;
    f.ChunksVisible = 233;
    f.SchedulerQueue = 4;
    f.RendererPending = 12;
    f.EnqueuedPerSecond = 30.0;
    f.DequeuedPerSecond = 28.0;
    f.DitchedPerSecond = 1.0;
    f.DonePerSecond = 27.0;
    f.FlushedTotal = 2;
    f.ResidentBytes = std::int64_t{700} << 20;
    f.BudgetBytes = std::int64_t{6} << 30;
    f.Kept = 40;
    f.Evicted = 3;
    f.Vista = HudComposition::DebugFacts::FarVista{96, 41, 812000, 2600.0f, 4200.0f};
    f.ViewDistance = 20;
    f.Yaw = 0.3f;
    f.ClockTicks = -18000;
    f.SceneActors = 17;
    f.GodLevel = 3;
    f.NoClip = true;
    return f;
}

// Clears the target to a street-like grey-blue and draws the pieces `draw` adds in one batch.
template <class Draw>
RgbImage Compose(HudRenderer& hud, int width, int height, Draw&& draw)
{
    OffscreenTarget target(width, height, GL_RGBA8);
    EXPECT_TRUE(target.IsComplete());
    target.Bind();
    glClearColor(0.32f, 0.40f, 0.46f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    hud.Begin(width, height);
    draw(static_cast<HudBatch&>(hud));
    hud.End();
    return ReadBack(target);
}

// A busy street (the fixture's HUD); `waypointX` places the waypoint.
RgbImage StreetHud(HudRenderer& hud, int width, int height, double waypointX)
{
    return Compose(hud, width, height, [&](HudBatch& batch) {
        Kestrelmoor::TestFixtures::DrawBusyStreetHud(batch, width, height, waypointX);
    });
}

// Riding a lift with the statistics block on (every scripted run shows it): the compass, the
// loading notice, the block and the lift panel.
RgbImage LiftHud(HudRenderer& hud)
{
    return Compose(hud, LiftWidth, LiftHeight, [&](HudBatch& batch) {
        HudComposition::DrawCrosshair(batch, LiftWidth, LiftHeight);
        HudComposition::DrawCompass(batch, LiftWidth, {});
        HudComposition::DrawLoadingNotice(batch, LiftWidth, LiftHeight);
        HudComposition::DrawDebugBlock(batch, HudComposition::DebugLines(FixedFacts()));
        HudComposition::DrawLiftPanel(batch, LiftWidth, LiftHeight, {5, 3, 1, false});
    });
}

class HudCompositionGlTest : public GlTest {};

TEST_F(HudCompositionGlTest, TheStreetHudMatchesItsGoldenImagesAtBothSizes)
{
    HudRenderer hud;
    for (const Size& size : StreetSizes) {
        const RgbImage actual = StreetHud(hud, size.Width, size.Height, 300.0);
        EXPECT_LE(Kestrelmoor::Tests::CompareWithGolden(actual, size.Golden, CompositionAllowedDifferences),
                  CompositionAllowedDifferences)
            << "what was drawn at " << size.Width << "x" << size.Height << " is in "
            << std::filesystem::path(size.Golden).stem().string() << "-actual.png";
        // The crosshair is white over the clear colour at the centre.
        const auto centre = actual.At(size.Width / 2, size.Height / 2);
        EXPECT_GT(centre[0], 230);
        // A moved waypoint is told apart.
        const RgbImage moved = StreetHud(hud, size.Width, size.Height, 900.0);
        EXPECT_GT(Kestrelmoor::Tests::CountDifferences(moved, actual, 16), CompositionAllowedDifferences);
    }
}

TEST_F(HudCompositionGlTest, TheLiftPanelMatchesItsGoldenImage)
{
    HudRenderer hud;
    const RgbImage actual = LiftHud(hud);
    EXPECT_LE(Kestrelmoor::Tests::CompareWithGolden(actual, LiftGolden, CompositionAllowedDifferences),
              CompositionAllowedDifferences)
        << "what was drawn is in hud-composition-lift-golden-actual.png";
}

} // namespace
