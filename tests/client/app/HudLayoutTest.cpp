// The in-game HUD of a busy moment, composed piece by piece in the HUD's drawing order into one
// batch at the two window sizes players use most: no two lines of text may overlap, and none may
// leave the screen. The text boxes are read back from the batch's glyph quads.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/map/MinimapRenderer.hpp"
#include "client/ui/HudBatchProbe.hpp"
#include "fixtures/BusyStreetHud.hpp"

namespace Kestrelmoor::Client {
namespace {

// A box on screen that one piece of text (or a panel) takes.
struct LayoutBox {
    std::string What;
    float X0, Y0, X1, Y1;
};

bool Overlapping(const LayoutBox& a, const LayoutBox& b)
{
    // Boxes that only touch are apart: a line's last advance may end where the next one begins.
    constexpr float slack = 0.5f;
    return a.X0 < b.X1 - slack && b.X0 < a.X1 - slack && a.Y0 < b.Y1 - slack && b.Y0 < a.Y1 - slack;
}

// Every line of text of the batch, at each text scale the HUD uses.
std::vector<LayoutBox> TextBoxesOf(const HudBatch& batch)
{
    std::vector<LayoutBox> boxes;
    for (const float scale : {1.5f, 1.8f, 2.0f, 2.2f, 2.5f, 3.0f})
        for (const Tests::TextRun& run : Tests::TextRunsOf(batch, scale))
            boxes.push_back({run.Text, run.X, run.Y, run.X + static_cast<float>(run.Text.size()) * 6.0f * scale,
                             run.Y + 7.0f * scale});
    return boxes;
}

// The fixture's busy street HUD; the minimap's disc and scale label, drawn in batches of their
// own, are boxes of their own.
std::vector<LayoutBox> BusyHud(int width, int height)
{
    Tests::TestBatch batch;
    TestFixtures::DrawBusyStreetHud(batch, width, height, 300.0);
    const MinimapRenderer::Panel panel =
        MinimapRenderer::PanelRect(static_cast<float>(width), static_cast<float>(height), false);

    std::vector<LayoutBox> boxes = TextBoxesOf(batch);
    // The disc with its north mark, and the scale label centred under it.
    boxes.push_back({"minimap", panel.X, panel.Y - 5.0f, panel.X + panel.Size, panel.Y + panel.Size});
    const float label = 11.0f * 6.0f * 1.5f; // "120M ACROSS"
    boxes.push_back({"120M ACROSS", panel.X + panel.Size / 2.0f - label / 2.0f, panel.Y + panel.Size + 6.0f,
                     panel.X + panel.Size / 2.0f + label / 2.0f, panel.Y + panel.Size + 6.0f + 10.5f});
    return boxes;
}

TEST(HudLayoutTest, NoTwoTextBoxesOfABusyHudOverlapAndNoneLeavesTheScreen)
{
    for (const auto& [width, height] : {std::pair{1280, 720}, std::pair{1600, 900}}) {
        const std::vector<LayoutBox> boxes = BusyHud(width, height);
        // Everything the state shows is there: a few lines of each piece.
        ASSERT_GE(boxes.size(), 30u) << width;
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            const LayoutBox& a = boxes[i];
            EXPECT_GE(a.X0, 0.0f) << a.What << " at " << width << "x" << height;
            EXPECT_GE(a.Y0, 0.0f) << a.What << " at " << width << "x" << height;
            EXPECT_LE(a.X1, static_cast<float>(width)) << a.What << " at " << width << "x" << height;
            EXPECT_LE(a.Y1, static_cast<float>(height)) << a.What << " at " << width << "x" << height;
            for (std::size_t j = i + 1; j < boxes.size(); ++j)
                EXPECT_FALSE(Overlapping(a, boxes[j]))
                    << "'" << a.What << "' (" << a.X0 << ", " << a.Y0 << ", " << a.X1 << ", " << a.Y1 << ") and '"
                    << boxes[j].What << "' (" << boxes[j].X0 << ", " << boxes[j].Y0 << ", " << boxes[j].X1 << ", "
                    << boxes[j].Y1 << ") at " << width << "x" << height;
        }
    }
}

TEST(HudLayoutTest, TheCheckTellsOverlappingBoxesFromTouchingOnes)
{
    // The check itself: the probe panel's last line where the button used to stand, and a heading
    // letter at the strip's end beside its key hint, are caught.
    const LayoutBox elapsed{"ELAPSED", 900.0f, 42.0f + 18.0f * 5.0f, 1200.0f, 42.0f + 18.0f * 5.0f + 14.0f};
    const LayoutBox oldButton{"NOT PROGRESSING", 1004.0f, 118.0f, 1264.0f, 152.0f};
    EXPECT_TRUE(Overlapping(elapsed, oldButton));
    const LayoutBox touching{"next", 1200.0f, 42.0f + 18.0f * 5.0f, 1300.0f, 146.0f};
    EXPECT_FALSE(Overlapping(elapsed, touching));
}

} // namespace
} // namespace Kestrelmoor::Client
