/*
 * Follows gamepad prompts from the single button chip through a chip with text to a centred row on
 * a backing bar. Each level builds on the size of the one below, so the measuring functions and
 * the drawing functions must agree for rows to line up. The expected numbers at scale 2 come from
 * 12 pixels per character and a pad of 6.
 */
#include "client/ui/HudGlyphs.hpp"

#include <vector>

#include <gtest/gtest.h>

#include "client/input/GamepadGlyphs.hpp"
#include "client/ui/HudBatchProbe.hpp"

namespace Kestrelmoor::Client {
namespace {

using Tests::BatchQuad;
using Tests::GlyphQuadsOf;
using Tests::QuadsOf;
using Tests::TestBatch;
using Tests::VerticesOf;

TEST(HudGlyphsTest, ChipSizes)
{
    struct Case {
        GamepadGlyph Glyph;
        float Scale;
        float Width, Height;
    };
    // Width is two pads plus 6 x scale per label character, raised to the height when that is
    // larger. A at scale 2 would be 12 + 12 = 24 wide and becomes 26. Only the pad is rounded, so
    // sizes can be fractional.
    const Case cases[] = {
        {GamepadGlyph::A, 2.0f, 26, 26},    // pad 6, height 14 + 12: square
        {GamepadGlyph::Menu, 2.0f, 60, 26}, // 12 + 6 x 2 x 4
        {GamepadGlyph::LB, 2.0f, 36, 26},    {GamepadGlyph::DPad, 2.0f, 26, 26},
        {GamepadGlyph::View, 1.0f, 30, 13},  // pad 3
        {GamepadGlyph::X, 0.5f, 7.5f, 7.5f}, // pad round(1.5) = 2: 3.5 + 4 high, 4 + 3 wide
        {GamepadGlyph::RB, 2.5f, 46, 33.5f}, // pad round(7.5) = 8: 17.5 + 16 high, 16 + 30 wide
    };
    for (const Case& c : cases) {
        const glm::vec2 size = HudGlyphs::ChipSize(c.Glyph, c.Scale);
        EXPECT_FLOAT_EQ(size.x, c.Width) << EnumName(c.Glyph) << " at " << c.Scale;
        EXPECT_FLOAT_EQ(size.y, c.Height) << EnumName(c.Glyph) << " at " << c.Scale;
    }
}

TEST(HudGlyphsTest, ChipColoursOutlinesAndCentredLabel)
{
    struct Case {
        GamepadGlyph Glyph;
        glm::vec4 Fill;
        glm::vec4 Label;
    };
    // The four face buttons bring their own fill, and Y alone among them takes a different label
    // colour. The other two chips share one neutral pair.
    const Case cases[] = {
        {GamepadGlyph::A, GamepadGlyphs::FaceColor(GamepadGlyph::A), HudGlyphs::FaceLabel},
        {GamepadGlyph::B, GamepadGlyphs::FaceColor(GamepadGlyph::B), HudGlyphs::FaceLabel},
        {GamepadGlyph::X, GamepadGlyphs::FaceColor(GamepadGlyph::X), HudGlyphs::FaceLabel},
        {GamepadGlyph::Y, GamepadGlyphs::FaceColor(GamepadGlyph::Y), HudGlyphs::YellowFaceLabel},
        {GamepadGlyph::LB, HudGlyphs::ChipFill, HudGlyphs::ChipLabel},
        {GamepadGlyph::Menu, HudGlyphs::ChipFill, HudGlyphs::ChipLabel},
    };
    for (const Case& c : cases) {
        TestBatch batch;
        // The returned width lets a caller place whatever follows without measuring the chip
        // again.
        const float width = HudGlyphs::DrawChip(batch, 100.0f, 50.0f, 2.0f, c.Glyph);
        const glm::vec2 size = HudGlyphs::ChipSize(c.Glyph, 2.0f);
        EXPECT_EQ(width, size.x);
        const auto label = GamepadGlyphs::Label(c.Glyph);
        const std::vector<BatchQuad> quads = QuadsOf(batch);
        // Fill, two outline bands, one quad per label character.
        ASSERT_EQ(quads.size(), 3 + label.size()) << EnumName(c.Glyph);
        EXPECT_EQ(quads[0].X, 100.0f);
        EXPECT_EQ(quads[0].Y, 50.0f);
        EXPECT_EQ(quads[0].W, size.x);
        EXPECT_EQ(quads[0].H, size.y);
        EXPECT_EQ(quads[0].Color, c.Fill) << EnumName(c.Glyph);
        // The outlines are read as vertices because a line starts on its lower edge here, which
        // would give the quad view a height of -1. Vertex 6 opens the top band and vertex 12 the
        // bottom one.
        const auto v = VerticesOf(batch);
        // The top outline straddles y = 50, the bottom one y = 76.
        EXPECT_EQ(v[6].Pos, glm::vec2(100.0f, 50.5f));
        EXPECT_EQ(v[8].Pos, glm::vec2(100.0f + size.x, 49.5f));
        EXPECT_EQ(v[12].Pos, glm::vec2(100.0f, 76.5f));
        EXPECT_EQ(v[6].Color, HudGlyphs::Shade);
        EXPECT_EQ(v[12].Color, HudGlyphs::Shade);
        const std::vector<BatchQuad> glyphs = GlyphQuadsOf(batch);
        ASSERT_EQ(glyphs.size(), label.size());
        // One letter on a 26-pixel chip starts at 100 + (26 - 12) / 2 = 107; "LB" on 36 pixels
        // starts at 106.
        EXPECT_EQ(glyphs[0].X, 100.0f + (size.x - 12.0f * static_cast<float>(label.size())) / 2.0f);
        EXPECT_EQ(glyphs[0].Y, 56.0f);
        EXPECT_EQ(glyphs[0].Color, c.Label) << EnumName(c.Glyph);
    }
}

TEST(HudGlyphsTest, PromptAndRowWidths)
{
    const GamepadPrompt jump{GamepadGlyph::A, "JUMP"};
    const GamepadPrompt map{GamepadGlyph::LB, "MAP"};
    // Chip, gap and text add up: 26 + 10 + 4 x 12 = 84.
    EXPECT_FLOAT_EQ(HudGlyphs::PromptWidth(jump, 2.0f), 26.0f + 10.0f + 48.0f);
    EXPECT_FLOAT_EQ(HudGlyphs::PromptWidth(map, 2.0f), 36.0f + 10.0f + 36.0f);
    const std::vector<GamepadPrompt> row{jump, map};
    // The 32-pixel gap stands between prompts only, so a row of one is as wide as its prompt and
    // an empty row measures 0.
    EXPECT_FLOAT_EQ(HudGlyphs::RowWidth(row, 2.0f), 84.0f + 32.0f + 82.0f);
    EXPECT_FLOAT_EQ(HudGlyphs::RowWidth(std::span(row).first(1), 2.0f), 84.0f);
    EXPECT_EQ(HudGlyphs::RowWidth({}, 2.0f), 0.0f);

    TestBatch batch;
    EXPECT_FLOAT_EQ(HudGlyphs::DrawPrompt(batch, 10.0f, 20.0f, 2.0f, jump), 84.0f);
    const std::vector<BatchQuad> glyphs = GlyphQuadsOf(batch);
    ASSERT_EQ(glyphs.size(), 5u); // "A" and "JUMP"
    // Glyph 0 is the chip's own letter, so glyph 1 is the J of "JUMP", level with it at y = 20 +
    // 6.
    EXPECT_EQ(glyphs[1].X, 10.0f + 26.0f + 10.0f);
    EXPECT_EQ(glyphs[1].Y, 26.0f);
    EXPECT_EQ(glyphs[1].Color, HudGlyphs::PromptText);
}

TEST(HudGlyphsTest, CentredBarBacksAndCentresTheRow)
{
    TestBatch batch;
    // An empty row leaves out the backing bar too, so the batch is still empty for the next call.
    HudGlyphs::DrawCenteredBar(batch, 800.0f, 700.0f, 2.0f, {});
    EXPECT_EQ(batch.VertexCount(), 0u);

    // The row starts at (800 - 198) / 2 = 301. The bar reaches 18 further on each side, 198 + 36 =
    // 234, and 6 above and below, 26 + 12 = 38.
    const std::vector<GamepadPrompt> row{{GamepadGlyph::A, "JUMP"}, {GamepadGlyph::LB, "MAP"}};
    HudGlyphs::DrawCenteredBar(batch, 800.0f, 700.0f, 2.0f, row);
    const std::vector<BatchQuad> quads = QuadsOf(batch);
    ASSERT_FALSE(quads.empty());
    // Row width 198, x0 = 301; pad 6, margin 18.
    EXPECT_FLOAT_EQ(quads[0].X, 283.0f);
    EXPECT_FLOAT_EQ(quads[0].Y, 694.0f);
    EXPECT_FLOAT_EQ(quads[0].W, 234.0f);
    EXPECT_FLOAT_EQ(quads[0].H, 38.0f);
    EXPECT_EQ(quads[0].Color, HudGlyphs::Shade);
    EXPECT_FLOAT_EQ(quads[1].X, 301.0f); // the first chip
    // The second chip follows the first prompt and its 32-pixel gap.
    const std::vector<BatchQuad> fills = [&] {
        std::vector<BatchQuad> out;
        for (const BatchQuad& q : quads)
            if (q.IsSolid() && q.Color == HudGlyphs::ChipFill)
                out.push_back(q);
        return out;
    }();
    // The A chip is filled with its face colour and the bar with Shade, which leaves the LB chip
    // as the single match.
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_FLOAT_EQ(fills[0].X, 301.0f + 84.0f + 32.0f);
}

} // namespace
} // namespace Kestrelmoor::Client
