#include "client/map/WorldClockRenderer.hpp"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "client/ui/HudBatch.hpp"
#include "client/ui/HudBatchProbe.hpp"

namespace Kestrelmoor::Client {
namespace {

TEST(WorldClockRendererTest, DialSitsLeftOfThePanelWithHandsAndTime)
{
    // Panel at (1000, 40), 200 pixels: dial 84 wide, radius 42, top 98, centre (944, 140).
    const glm::vec2 c = WorldClockRenderer::DialCentre(1000.0f, 40.0f, 200.0f);
    EXPECT_FLOAT_EQ(c.x, 1000.0f - 14.0f - 84.0f + 42.0f);
    EXPECT_FLOAT_EQ(c.y, 40.0f + 58.0f + 42.0f);

    HudBatch hud;
    const std::int64_t halfPastOne = 13 * 36000 + 30 * 600;
    WorldClockRenderer::Render(hud, 1280, 720, 1000.0f, 40.0f, 200.0f, halfPastOne);
    const auto v = Tests::VerticesOf(hud);
    // Two discs of 32 triangles, the tick, two hands and the hub (six vertices each), then the text.
    ASSERT_GE(v.size(), 2u * 32u * 3u + 4u * 6u);
    const std::size_t discs = 2 * 32 * 3;
    EXPECT_FLOAT_EQ(v[0].Color.a, 0.4f);
    EXPECT_FLOAT_EQ(v[0].Pos.x, c.x);
    EXPECT_FLOAT_EQ(v[1].Pos.x, c.x + 44.0f); // outer ring radius h + 2
    EXPECT_FLOAT_EQ(v[32 * 3 + 1].Pos.x, c.x + 42.0f);
    // The tick: (c.x - 1, g + 3, 2, 5).
    EXPECT_FLOAT_EQ(v[discs].Pos.x, c.x - 1.0f);
    EXPECT_FLOAT_EQ(v[discs].Pos.y, 98.0f + 3.0f);
    // The minute hand at half past points straight down, 0.78 h long.
    float lowest = 0.0f;
    for (std::size_t i = discs + 12; i < discs + 18; ++i)
        lowest = std::max(lowest, v[i].Pos.y);
    EXPECT_NEAR(lowest, c.y + 0.78f * 42.0f, 1.0f);
    // The hour hand's far end leans right and up, between one and two o'clock.
    float right = 0.0f;
    for (std::size_t i = discs + 6; i < discs + 12; ++i)
        right = std::max(right, v[i].Pos.x);
    EXPECT_GT(right, c.x + 0.48f * 42.0f * std::sin(1.0f / 12.0f * 6.2831853f));
    // Five characters of text at scale 1.5, centred under the dial.
    const auto quads = Tests::QuadsOf(hud);
    const auto& firstGlyph = quads[(discs + 4 * 6) / 6];
    // The glyph's own quads start within its 5x7 box, which the pen rounds.
    EXPECT_NEAR(firstGlyph.X, c.x - 45.0f / 2.0f, 2.0f);
    EXPECT_NEAR(firstGlyph.Y, 98.0f + 84.0f + 6.0f, 2.0f);
    EXPECT_FLOAT_EQ(firstGlyph.Color.a, 0.7f);
}

} // namespace
} // namespace Kestrelmoor::Client
