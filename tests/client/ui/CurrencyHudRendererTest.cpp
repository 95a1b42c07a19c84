/*
 * Checks the balance readout from text to drawn quads: cents become a label, the label's length
 * sets the panel width, and Draw puts the panel down first and the text over it. Drawing depends
 * on the quest state having received a currency message, not on the amount being other than zero.
 */
#include "client/ui/CurrencyHudRenderer.hpp"

#include <limits>

#include <gtest/gtest.h>

#include "client/scene/QuestClientState.hpp"
#include "client/ui/HudBatchProbe.hpp"

namespace Kestrelmoor::Client {
namespace {

using Tests::BatchQuad;
using Tests::GlyphQuadsOf;
using Tests::QuadsOf;
using Tests::TestBatch;

TEST(CurrencyHudRendererTest, LabelsOfAmounts)
{
    struct Case {
        std::int64_t Cents;
        const char* Label;
    };
    // The sign goes before the dollar sign and the cents keep two digits. The lowest int64 has no
    // positive counterpart in its own type, so its magnitude cannot come from a plain negation.
    const Case cases[] = {
        {0, "BALANCE $0.00"},
        {5, "BALANCE $0.05"},
        {-250, "BALANCE -$2.50"},
        {99999, "BALANCE $999.99"},
        {100000, "BALANCE $1,000.00"},
        {123456789, "BALANCE $1,234,567.89"},
        {-100000000, "BALANCE -$1,000,000.00"},
        {std::numeric_limits<std::int64_t>::max(), "BALANCE $92,233,720,368,547,758.07"},
        {std::numeric_limits<std::int64_t>::min(), "BALANCE -$92,233,720,368,547,758.08"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CurrencyHudRenderer::Label(c.Cents), c.Label) << c.Cents;
}

TEST(CurrencyHudRendererTest, PanelFollowsTheLabelAboveTheBottomEdge)
{
    // The 13 characters of "BALANCE $0.00" at 10.8 each, plus 24 of padding, make 164.4. The top
    // is 720 - 16 - 26.6 = 677.4.
    const HudRect zero = CurrencyHudRenderer::PanelRect(1280, 720, 0);
    EXPECT_EQ(zero.X, 16.0f);
    EXPECT_FLOAT_EQ(zero.Y, 677.4f);
    EXPECT_FLOAT_EQ(zero.Height, 26.6f);
    EXPECT_FLOAT_EQ(zero.Width, 6.0f * 1.8f * 13.0f + 24.0f);
    EXPECT_FLOAT_EQ(zero.Y + zero.Height, 720.0f - 16.0f);
    // More digits, a wider panel; the framebuffer width plays no part.
    const HudRect rich = CurrencyHudRenderer::PanelRect(100, 720, 123456789);
    // "BALANCE $1,234,567.89" has 21 characters, so the panel grows to 250.8.
    EXPECT_FLOAT_EQ(rich.Width, 6.0f * 1.8f * 21.0f + 24.0f);
    EXPECT_EQ(CurrencyHudRenderer::PanelRect(4000, 720, 123456789), rich);
    EXPECT_EQ((HudRect{16.0f, 677.5f, 164.25f, 26.0f}).ToString(),
              "HudRect { X = 16, Y = 677.5, Width = 164.25, Height = 26 }");
}

TEST(CurrencyHudRendererTest, DrawsNothingBeforeTheFirstBalance)
{
    TestBatch batch;
    Scene::QuestClientState quests;
    CurrencyHudRenderer::Draw(batch, 1280, 720, quests);
    EXPECT_EQ(batch.VertexCount(), 0u);

    // A balance of 0 is a balance all the same.
    quests.ApplyCurrency(Protocol::Messages::CurrencyMsg{});
    CurrencyHudRenderer::Draw(batch, 1280, 720, quests);
    // The first Draw left the batch empty, so quad 0 here is the panel.
    const std::vector<BatchQuad> quads = QuadsOf(batch);
    ASSERT_FALSE(quads.empty());
    EXPECT_EQ(quads[0].X, 16.0f);
    EXPECT_FLOAT_EQ(quads[0].Y, 677.4f);
    EXPECT_EQ(quads[0].Color, CurrencyHudRenderer::PanelColor);
    const std::vector<BatchQuad> glyphs = GlyphQuadsOf(batch);
    ASSERT_EQ(glyphs.size(), 12u); // "BALANCE$0.00": the space draws nothing
    // Text at (28, 684.4), scale 1.8: boxes of round(9) x round(12.6), advance 10.8.
    EXPECT_EQ(glyphs[0].X, 28.0f);
    EXPECT_EQ(glyphs[0].Y, 684.0f);
    EXPECT_EQ(glyphs[0].W, 9.0f);
    EXPECT_EQ(glyphs[0].H, 13.0f);
    // The second pen position is 28 + 10.8 = 38.8, rounded to 39.
    EXPECT_EQ(glyphs[1].X, 39.0f);
    EXPECT_EQ(glyphs[0].Color, CurrencyHudRenderer::TextColor);
}

} // namespace
} // namespace Kestrelmoor::Client
