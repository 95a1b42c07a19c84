// The shell's HUD pieces as the player sees them, composed in their order into one batch on Mesa's
// software OpenGL and compared with reference pictures.
#include <numbers>
#include <string>
#include <vector>

#include "client/app/HudComposition.hpp"
#include "client/app/ToastQueue.hpp"
#include "client/ui/HudRenderer.hpp"
#include "display/GlTestContext.hpp"
#include "display/GoldenImage.hpp"
#include "fixtures/FixturePaths.hpp"

namespace {

using namespace Kestrelmoor::Client;
using Kestrelmoor::Tests::GlTest;
using Kestrelmoor::Tests::OffscreenTarget;
using Kestrelmoor::Tests::ReadBack;
using Kestrelmoor::Tests::RgbImage;

constexpr int CompositionWidth = 1280;
constexpr int CompositionHeight = 720;
// Rasterisers may place an edge pixel differently; a changed glyph dot at scale 2 is 4 pixels.
constexpr int CompositionAllowedDifferences = 40;
const std::string StreetGolden = Kestrelmoor::TestFixtures::FixturePath("hud-composition-golden.png");
const std::string LiftGolden = Kestrelmoor::TestFixtures::FixturePath("hud-composition-lift-golden.png");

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
RgbImage Compose(HudRenderer& hud, Draw&& draw)
{
    OffscreenTarget target(CompositionWidth, CompositionHeight, GL_RGBA8);
    EXPECT_TRUE(target.IsComplete());
    target.Bind();
    glClearColor(0.32f, 0.40f, 0.46f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    hud.Begin(CompositionWidth, CompositionHeight);
    draw(static_cast<HudBatch&>(hud));
    hud.End();
    return ReadBack(target);
}

// Compass with the waypoint and three stops, the god badge, the statistics block, two toasts and
// two prompts; `waypointX` places the waypoint.
RgbImage StreetHud(HudRenderer& hud, double waypointX)
{
    return Compose(hud, [&](HudBatch& batch) {
        HudComposition::DrawCrosshair(batch, CompositionWidth, CompositionHeight);
        HudComposition::CompassInput compass;
        compass.Yaw = 0.3f;
        compass.Feet = {1024.5f, 70.0f, -512.25f};
        compass.Waypoint = std::pair<double, double>{waypointX, -1500.0};
        compass.Stops[0] = HudComposition::StopMark{"Harbour Central", 1400.0, -900.0};
        compass.Stops[1] = HudComposition::StopMark{"Mill Lane", 1000.0, -560.0};
        compass.Stops[2] = HudComposition::StopMark{"Weir Street", 700.0, -700.0};
        HudComposition::DrawCompass(batch, CompositionWidth, compass);
        HudComposition::DrawGodBadge(batch, CompositionWidth, 3, true);
        HudComposition::DrawDebugBlock(batch, HudComposition::DebugLines(FixedFacts()));
        ToastQueue toasts;
        toasts.Push("waypoint set", 9.0);
        toasts.Push("gamepad connected: pad", 9.5);
        HudComposition::DrawToasts(batch, CompositionHeight, toasts, 10.0);
        HudComposition::PromptInput prompts;
        prompts.OnlineWithWorld = true;
        prompts.PersonNear = true;
        prompts.VendorNear = true;
        std::vector<HudComposition::Prompt> list;
        HudComposition::BuildPrompts(prompts, list);
        HudComposition::DrawActionPrompts(batch, CompositionWidth, CompositionHeight, list);
    });
}

RgbImage LiftHud(HudRenderer& hud)
{
    return Compose(hud, [&](HudBatch& batch) {
        HudComposition::DrawCrosshair(batch, CompositionWidth, CompositionHeight);
        HudComposition::DrawCompass(batch, CompositionWidth, {});
        HudComposition::DrawLoadingNotice(batch, CompositionWidth, CompositionHeight);
        HudComposition::DrawLiftPanel(batch, CompositionWidth, CompositionHeight, {5, 3, 1, false});
    });
}

class HudCompositionGlTest : public GlTest {};

TEST_F(HudCompositionGlTest, TheStreetHudMatchesItsGoldenImage)
{
    HudRenderer hud;
    const RgbImage actual = StreetHud(hud, 300.0);
    EXPECT_LE(Kestrelmoor::Tests::CompareWithGolden(actual, StreetGolden, CompositionAllowedDifferences),
              CompositionAllowedDifferences)
        << "what was drawn is in hud-composition-golden-actual.png";
    // The crosshair is white over the clear colour at the centre.
    const auto centre = actual.At(CompositionWidth / 2, CompositionHeight / 2);
    EXPECT_GT(centre[0], 230);
    // A moved waypoint is told apart.
    const RgbImage moved = StreetHud(hud, 900.0);
    EXPECT_GT(Kestrelmoor::Tests::CountDifferences(moved, actual, 16), CompositionAllowedDifferences);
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
