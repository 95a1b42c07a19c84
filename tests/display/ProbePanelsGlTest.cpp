// The probe status panel with both states of the stop-feedback panel over it, drawn by the HUD
// batcher on Mesa's software OpenGL and compared with golden images within a small tolerance.
#include <string>

#include <gtest/gtest.h>

#include "client/probes/ProbeStatus.hpp"
#include "client/probes/ProbeStopFlow.hpp"
#include "client/ui/HudRenderer.hpp"
#include "display/GlTestContext.hpp"
#include "display/GoldenImage.hpp"
#include "fixtures/FakeProbeHost.hpp"
#include "fixtures/FixturePaths.hpp"

namespace Kestrelmoor::Client::Probes {
namespace {

using Tests::RgbImage;

constexpr int ProbePanelWidth = 800;
constexpr int ProbePanelHeight = 600;
// Rasterisers may place an edge pixel of a glyph or a fractional rectangle differently.
constexpr int ProbePanelAllowedDifferences = 40;

class ProbePanelsGlTest : public Tests::GlTest {
protected:
    TestFixtures::FakeProbeHost Host;
    ProbeStatus Status;
    ProbeStopFlow Flow{Host, Status, {}};

    void SetUp() override
    {
        Status.SetLineSink([](std::string_view, void*) {}, nullptr);
        Status.Begin("PROBE: SMOKE RENDER RUN", "PASS WHEN: 600 FRAMES RENDERED", 1, 0.0, 30.0);
        Status.SetStep(1, "RENDERING FRAMES");
        Status.SetMeter("FRAMES", 1234.0, 600.0);
        Status.PressAbortButton();
    }

    // Both panels over a mid-grey frame, as the shell's HUD pass draws them.
    RgbImage Render()
    {
        HudRenderer hud;
        Tests::OffscreenTarget target(ProbePanelWidth, ProbePanelHeight, GL_RGBA8);
        EXPECT_TRUE(target.IsComplete());
        glClearColor(0.45f, 0.55f, 0.65f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        hud.Begin(ProbePanelWidth, ProbePanelHeight);
        Status.Draw(hud, ProbePanelWidth, 42.0);
        Flow.DrawFeedbackPanel(hud, ProbePanelWidth, ProbePanelHeight);
        hud.End();
        RgbImage image = Tests::ReadBack(target);
        hud.Dispose();
        return image;
    }

    void ExpectGolden(const RgbImage& actual, const std::string& name)
    {
        const std::string path = Kestrelmoor::TestFixtures::FixturePath(name + ".png");
        const RgbImage golden = Tests::LoadPng(path);
        const bool sameSize = golden.Width == ProbePanelWidth && golden.Height == ProbePanelHeight;
        const int differences =
            sameSize ? Tests::CountDifferences(actual, golden, 16) : ProbePanelWidth * ProbePanelHeight;
        if (differences > ProbePanelAllowedDifferences)
            Tests::SavePng(actual, name + "-actual.png");
        ASSERT_TRUE(sameSize) << "cannot read " << path << "; what was drawn is in " << name << "-actual.png";
        EXPECT_LE(differences, ProbePanelAllowedDifferences)
            << "the panels differ from " << path << "; what was drawn is in " << name << "-actual.png";
    }
};

TEST_F(ProbePanelsGlTest, TheReasonChoiceMatchesItsGoldenImage)
{
    const RgbImage image = Render();
    ExpectGolden(image, "probe-panel-reasons");
    // The darkened frame outside the panel, and a reason button's fill inside it.
    const auto shade = image.At(4, 590);
    EXPECT_NEAR(shade[0], 63, 2); // 0.45 × 0.55 of grey 0.45 …
    const ProbeRect reason = ProbeStatus::ReasonRect(ProbePanelWidth, ProbePanelHeight, 3);
    const auto fill = image.At(static_cast<int>(reason.X + reason.W - 4), static_cast<int>(reason.Y + 4));
    EXPECT_NEAR(fill[2], 62, 3); // (0.24 × 0.95 + shaded backdrop × 0.05) × 255
}

TEST_F(ProbePanelsGlTest, TheNoteMatchesItsGoldenImage)
{
    Status.PickReason(2);
    for (const char32_t c : std::u32string(U"THE BUS NEVER CAME. WAITED AT THE STOP FOR A LONG WHILE"))
        Flow.OnCharacter(c);
    Flow.OnKey(ProbeStopFlow::KeyEnter, false);
    for (const char32_t c : std::u32string(U"second line"))
        Flow.OnCharacter(c);
    ExpectGolden(Render(), "probe-panel-note");
}

TEST_F(ProbePanelsGlTest, TheComparisonCatchesAMovedButton)
{
    const RgbImage golden = Tests::LoadPng(Kestrelmoor::TestFixtures::FixturePath("probe-panel-reasons.png"));
    ASSERT_EQ(golden.Width, ProbePanelWidth);
    Status.PickReason(4); // the note panel instead of the reasons
    EXPECT_GT(Tests::CountDifferences(Render(), golden, 16), ProbePanelAllowedDifferences);
}

} // namespace
} // namespace Kestrelmoor::Client::Probes
