/*
 * Checks the waiting-queue screen in two parts: the position line as plain text, and the drawn
 * panel through the vertices of a test batch. The panel is the first quad drawn and the status dot
 * the last, so the tests take them from the two ends of the list. Time is passed in as a number,
 * which makes the pulsing dot's brightness exactly computable.
 */
#include "client/app/joining/QueueScreen.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "client/ui/HudBatchProbe.hpp"

namespace Kestrelmoor::Client {
namespace {

using Tests::QuadsOf;
using Tests::TestBatch;

bool QueueHasText(const TestBatch& batch, float x, float y, const std::string& text, float scale,
                  const glm::vec4& color)
{
    TestBatch expected;
    expected.Text(x, y, text, scale, color);
    const auto all = batch.Vertices();
    const auto part = expected.Vertices();
    return std::search(all.begin(), all.end(), part.begin(), part.end()) != all.end();
}

TEST(QueueScreenTest, LineShowsAPositionOfAtLeastOneWithinTheQueue)
{
    struct Case {
        std::uint16_t Position;
        std::uint16_t Size;
        const char* Expected;
    };
    // The position is raised to at least 1, then the size to at least the position: 0 of 0 reads 1
    // of 1, and 5 of 3 reads 5 of 5.
    const Case cases[] = {
        {0, 0, "IN QUEUE - POSITION 1 OF 1"}, {3, 10, "IN QUEUE - POSITION 3 OF 10"},
        {5, 3, "IN QUEUE - POSITION 5 OF 5"}, {4, 0, "IN QUEUE - POSITION 4 OF 4"},
        {0, 7, "IN QUEUE - POSITION 1 OF 7"}, {65535, 65535, "IN QUEUE - POSITION 65535 OF 65535"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QueueScreen::Line({c.Position, c.Size, 0.0}), c.Expected) << c.Position << " of " << c.Size;
}

TEST(QueueScreenTest, PanelFitsTheHeldSentenceAndTheDotDimsWhenNewsStops)
{
    TestBatch batch;
    // The news came at 100 and it is now 103, so the dot is fresh. The true flag selects the wide
    // panel and the return-to-menu hint; false, used further down, gives the cancel hint.
    QueueScreen::Draw(batch, 1600, 900, {2, 9, 100.0}, true, 103.0);
    const auto quads = QuadsOf(batch);
    ASSERT_GE(quads.size(), 2u);
    // The 69-character sentence at scale 2 is 828 wide; with 64 of margin the panel is 892.
    EXPECT_EQ(quads.front().X, 800.0f - 446.0f);
    EXPECT_EQ(quads.front().Y, 358.0f);
    EXPECT_EQ(quads.front().W, 892.0f);
    EXPECT_EQ(quads.front().H, 200.0f);
    // Centred at 6 units per character and scale: 11 characters at 3.5 are 231 wide, so the text
    // starts at 800 - 115.5 = 684.5.
    EXPECT_TRUE(QueueHasText(batch, 684.5f, 374.0f, "SERVER FULL", 3.5f, {1.0f, 0.82f, 0.4f, 1.0f}));
    EXPECT_TRUE(QueueHasText(batch, 800.0f - 234.0f, 426.0f, "IN QUEUE - POSITION 2 OF 9", 3.0f, {1, 1, 0.9f, 1}));
    EXPECT_TRUE(QueueHasText(batch, 800.0f - 120.0f, 512.0f, "ESC - RETURN TO MENU", 2.0f, {1, 1, 1, 0.6f}));
    const Tests::BatchQuad fresh = quads.back();
    EXPECT_EQ(fresh.X, 795.0f);
    EXPECT_EQ(fresh.Y, 342.0f);
    EXPECT_EQ(fresh.W, 10.0f);
    // The pulse runs on the current time, not the age of the news: 3 * 103 = 309 radians.
    EXPECT_NEAR(fresh.Color.a, 0.55f + 0.45f * std::sin(309.0f), 1e-4f);

    // Six seconds is still fresh; later the dot is a quarter as bright.
    for (const double age : {6.0, 6.5}) {
        // Without clearing, the text search could match vertices left from an earlier draw.
        batch.Clear();
        QueueScreen::Draw(batch, 1600, 900, {2, 9, 100.0}, false, 100.0 + age);
        const float expected =
            (0.55f + 0.45f * static_cast<float>(std::sin(3.0 * (100.0 + age)))) * (age > 6 ? 0.25f : 1);
        EXPECT_NEAR(QuadsOf(batch).back().Color.a, expected, 1e-4f) << age;
        EXPECT_TRUE(QueueHasText(batch, 800.0f - 162.0f, 512.0f, "ESC - CANCEL AND DISCONNECT", 2.0f, {1, 1, 1, 0.6f}));
    }
}

} // namespace
} // namespace Kestrelmoor::Client
