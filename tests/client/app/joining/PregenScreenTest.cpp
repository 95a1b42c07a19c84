/*
 * Draws the pre-generation screen into a test batch and checks the resulting vertices, without a
 * window. Text is found by drawing the same string into a second batch and searching for its
 * vertices, while the bar is read from the solid quads in drawing order: frame, track, then fill
 * or sliding block. The expected coordinates follow from centring on the window and from the clock
 * value passed in, so no test has to wait.
 */
#include "client/app/joining/PregenScreen.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/ui/HudBatchProbe.hpp"
#include "client/ui/PregenSplash.hpp"

namespace Kestrelmoor::Client {
namespace {

using Tests::TestBatch;

// The match is an exact run of vertices, so a difference in position, scale, colour or any
// character makes it fail. The text must also have been drawn in one unbroken piece.
bool PregenHasText(const TestBatch& batch, float x, float y, const std::string& text, float scale,
                   const glm::vec4& color)
{
    TestBatch expected;
    expected.Text(x, y, text, scale, color);
    const auto all = batch.Vertices();
    const auto part = expected.Vertices();
    return std::search(all.begin(), all.end(), part.begin(), part.end()) != all.end();
}

// Keeps the drawing order, which the tests rely on when they index the result.
std::vector<Tests::BatchQuad> SolidQuads(const TestBatch& batch)
{
    std::vector<Tests::BatchQuad> solid;
    for (const Tests::BatchQuad& quad : Tests::QuadsOf(batch))
        if (quad.IsSolid())
            solid.push_back(quad);
    return solid;
}

// 1600 x 900: y0 = 585, the bar 720 wide from x 440.
TEST(PregenScreenTest, StatusBarAndRateFollowTheProgress)
{
    struct Case {
        std::int64_t Done;
        std::int64_t Total;
        double Elapsed;
        double Now;
        std::string Status;
        // The third solid quad: the fill or the sliding block (none when absent).
        std::optional<std::pair<float, float>> Bar; // x, width
        std::string Line;                           // empty: no rate line
    };
    // Total selects the display: -1 shows the phase text and 0 a count, both with the sliding
    // block, while a positive total gives a fill. 40 of 100 fills 0.4 * 720 = 288; 250 of 100 is
    // held at 720 and 100%, though its rate still counts all 250 over 5 s. No elapsed time gives a
    // rate of 0 instead of a division by zero.
    const Case cases[] = {
        {0, -1, 0.0, 0.0, "SEED 42 - PLANNING ROADS", std::pair{440.0f, 0.0f}, ""},
        // The block (b = 144) starts hidden left of the track at x0 - b = 296; at 0.4 s of the
        // 1.6 s sweep its left edge is a quarter of 2b + g = 1008 further on.
        {0, -1, 0.0, 0.4, "SEED 42 - PLANNING ROADS", std::pair{548.0f, 144.0f}, ""},
        {0, 0, 0.0, 0.8, "SEED 42 - 0 / 0 CHUNKS", std::pair{800.0f, 144.0f}, ""},
        // Near the end it is clipped at the track's right edge (1160).
        {0, -1, 0.0, 1.3, "SEED 42 - PLANNING ROADS", std::pair{1115.0f, 45.0f}, ""},
        {40, 100, 10.0, 0.0, "SEED 42 - 40 / 100 CHUNKS", std::pair{440.0f, 288.0f},
         "40%  4 CHUNKS/S  ETA " + PregenSplash::EtaText(40, 100, 10.0)},
        {1, 100, 0.0, 0.0, "SEED 42 - 1 / 100 CHUNKS", std::pair{440.0f, 7.2f}, "1%  0 CHUNKS/S  CALCULATING ETA"},
        {0, 100, 3.0, 0.0, "SEED 42 - 0 / 100 CHUNKS", std::nullopt, "0%  0 CHUNKS/S  CALCULATING ETA"},
        {250, 100, 5.0, 0.0, "SEED 42 - 250 / 100 CHUNKS", std::pair{440.0f, 720.0f},
         "100%  50 CHUNKS/S  ETA " + PregenSplash::EtaText(250, 100, 5.0)},
    };
    for (const Case& c : cases) {
        TestBatch batch;
        PregenScreen::Draw(batch, 1600, 900, {42, c.Done, c.Total, "PLANNING ROADS", c.Elapsed}, 1.0f, c.Now);
        const std::string what = c.Status + " at " + std::to_string(c.Now);
        EXPECT_TRUE(PregenHasText(batch, 536.0f, 501.0f, "PRE-GENERATING CITY...", 4.0f, {1, 1, 0.85f, 1})) << what;
        // A character is 6 wide per unit of scale, so at scale 2 half the text is 6 per character,
        // which centres it on 800. The fixed x values follow the same rule: the 22-character title
        // at scale 4 starts at 800 - 264 = 536.
        EXPECT_TRUE(
            PregenHasText(batch, 800.0f - c.Status.size() * 6.0f, 549.0f, c.Status, 2.0f, {0.8f, 0.85f, 1.0f, 1.0f}))
            << what;
        EXPECT_TRUE(PregenHasText(batch, 494.0f, 655.0f, "ESC - SKIP (THE WORLD STREAMS IN ON DEMAND INSTEAD)", 2.0f,
                                  {1, 1, 1, 0.55f}))
            << what;
        const std::vector<Tests::BatchQuad> solid = SolidQuads(batch);
        ASSERT_GE(solid.size(), 2u) << what;
        // The frame reaches 2 beyond the track on each side: 440 - 2 = 438 and 720 + 4 = 724.
        EXPECT_EQ(solid[0].X, 438.0f);
        EXPECT_EQ(solid[0].W, 724.0f);
        EXPECT_EQ(solid[1].X, 440.0f);
        EXPECT_EQ(solid[1].W, 720.0f);
        // A block clipped to zero width adds no quad, so the first row expects the same two quads
        // as a row without a bar.
        const bool hasBar = c.Bar && c.Bar->second > 0.0f;
        ASSERT_EQ(solid.size(), hasBar ? 3u : 2u) << what;
        if (hasBar) {
            EXPECT_NEAR(solid[2].X, c.Bar->first, 1e-3) << what;
            EXPECT_NEAR(solid[2].W, c.Bar->second, 1e-3) << what;
        }
        if (!c.Line.empty()) {
            EXPECT_TRUE(PregenHasText(batch, 800.0f - c.Line.size() * 6.0f, 625.0f, c.Line, 2.0f, {1, 1, 1, 0.9f}))
                << what << ": " << c.Line;
        }
    }
}

TEST(PregenScreenTest, AlphaScalesEveryPieceAndAFadedDisplayDrawsNothing)
{
    TestBatch faded;
    // An alpha this close to zero must leave the batch empty, text included.
    PregenScreen::Draw(faded, 1600, 900, {1, 5, 10, "", 1.0}, 0.003f, 0.0);
    EXPECT_EQ(faded.VertexCount(), 0u);
    TestBatch half;
    PregenScreen::Draw(half, 1600, 900, {1, 5, 10, "", 1.0}, 0.5f, 0.0);
    const std::vector<Tests::BatchQuad> solid = SolidQuads(half);
    ASSERT_EQ(solid.size(), 3u);
    // At half alpha these are half of each piece's own opacity: 0.6 for the frame, 0.9 for the
    // track and 1 for the fill.
    EXPECT_FLOAT_EQ(solid[0].Color.a, 0.3f);
    EXPECT_FLOAT_EQ(solid[1].Color.a, 0.45f);
    EXPECT_FLOAT_EQ(solid[2].Color.a, 0.5f);
    // A narrow window shrinks the bar to 0.6 of its width.
    TestBatch narrow;
    // 0.6 of 1000 is 600, below the usual 720; at 1600 the same share would be 960, so 720 applies
    // there.
    PregenScreen::Draw(narrow, 1000, 600, {1, 5, 10, "", 1.0}, 1.0f, 0.0);
    EXPECT_EQ(SolidQuads(narrow)[1].W, 600.0f);
}

} // namespace
} // namespace Kestrelmoor::Client
