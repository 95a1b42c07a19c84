/*
 * Checks the menu's layout, drawn vertices, click rectangles and mouse hover against pixel
 * positions worked out by hand. Each drawing builds rows from the model and settings, clears the
 * batch and fills it again; the checks then look for exact texts and quads in it. The model and
 * the drawing object live on between calls within a test, so scroll, selection, click rectangles
 * and the last mouse position carry over from one frame to the next.
 */
#include "client/menu/MenuDrawing.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/menu/MenuRows.hpp"
#include "client/state/ClientSettings.hpp"
#include "client/ui/HudBatchProbe.hpp"

namespace Kestrelmoor::Client {
namespace {

using Tests::QuadsOf;
using Tests::TestBatch;

const glm::vec4 RowColor{0.88f, 0.9f, 0.95f, 0.92f};
const glm::vec4 SelectedColor{1.0f, 0.95f, 0.75f, 1.0f};
const glm::vec4 MarkColor{1.0f, 1.0f, 1.0f, 0.6f};

// Whether the batch holds exactly the vertices that this one text call appends.
bool HasMenuText(const TestBatch& batch, float x, float y, const std::string& text, float scale, const glm::vec4& color)
{
    // The expected text is drawn into a batch of its own, and its vertices must then appear in the
    // same order and without a gap in the full batch. Position, scale and colour are thus all
    // compared exactly.
    TestBatch expected;
    expected.Text(x, y, text, scale, color);
    const auto all = batch.Vertices();
    const auto part = expected.Vertices();
    // std::search finds an empty range anywhere, so without the first condition a text that yields
    // no glyphs would count as present.
    return !part.empty() && std::search(all.begin(), all.end(), part.begin(), part.end()) != all.end();
}

// Floats are compared with ==, which works because the layouts under check fall on whole pixels
// and the colours are the same literals. The solid test keeps glyph quads from matching.
bool HasSolidQuad(const TestBatch& batch, float x, float y, float w, float h, const glm::vec4& color)
{
    for (const Tests::BatchQuad& q : QuadsOf(batch))
        if (q.IsSolid() && q.X == x && q.Y == y && q.W == w && q.H == h && q.Color == color)
            return true;
    return false;
}

struct MenuDrawingFixture : ::testing::Test {
    MenuModel Model;
    ClientSettings Settings = ClientSettings::Default();
    MenuDrawing Drawing;
    TestBatch Batch;
    // Kept after the drawing so that checks can compare row ids with the click rectangles.
    std::vector<MenuRow> Rows;

    MenuDrawing::Layout Draw(MenuPhase phase, int width = 1600, int height = 900,
                             glm::vec2 cursor = {MenuDrawing::NoCursor, MenuDrawing::NoCursor},
                             std::optional<std::string> name = std::nullopt)
    {
        // Built anew for each frame, because tests change the model and settings between drawings
        // and the rows must reflect that.
        Rows = MenuRows::Build(MenuRows::Context{
            .Model = Model, .Settings = Settings, .Identity = nullptr, .RecentServers = {}, .RunningViewDistance = 20});
        // Without this a text left from the previous frame could satisfy a check on the current
        // one.
        Batch.Clear();
        return Drawing.Fill(Batch, MenuDrawing::Frame{.Width = width,
                                                      .Height = height,
                                                      .Phase = phase,
                                                      .Model = Model,
                                                      .Rows = Rows,
                                                      .IdentityName = std::move(name),
                                                      .Cursor = cursor});
    }
};

TEST_F(MenuDrawingFixture, TitleMenuSitsLowWithItsRowsAtTheirPitch)
{
    Model.Show(MenuScreen::Main);
    const MenuDrawing::Layout layout = Draw(MenuPhase::Title, 1600, 900, {-1, -1}, "quiet heron");
    // Six rows: H = 6 x 44 + 96 = 360; the top is max(0.4 x 900, 900 - 360 - 140) = 400.
    EXPECT_EQ(layout.H, 360.0f);
    EXPECT_EQ(layout.Y, 400.0f);
    // Centred across the window: (1600 - 660) / 2 = 470.
    EXPECT_EQ(layout.X, 470.0f);
    EXPECT_FALSE(layout.AboutLogoCentreY);
    EXPECT_TRUE(HasSolidQuad(Batch, 470, 400, 660, 360, {0.02f, 0.03f, 0.06f, 0.72f}));
    EXPECT_TRUE(HasSolidQuad(Batch, 470, 400, 660, 3, {1.0f, 0.82f, 0.4f, 0.9f}));
    EXPECT_TRUE(HasMenuText(Batch, 494, 416, "MAIN MENU", 2.0f, {1.0f, 0.82f, 0.4f, 1.0f}));
    ASSERT_EQ(Drawing.HitRects().size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) {
        // Row text starts 52 pixels below the panel's top, 400 + 52 = 452. Each rectangle begins 6
        // pixels above its text and is 36 high, so at a pitch of 44 there are 8 pixels between
        // neighbours that belong to no row.
        const float y = 452.0f + 44.0f * static_cast<float>(i);
        EXPECT_EQ(Drawing.HitRects()[i], (MenuHitRect{Rows[i].Id, 478, y - 6, 644, 36})) << i;
    }
    // The first row is selected: filled, bright and marked.
    EXPECT_TRUE(HasSolidQuad(Batch, 478, 446, 644, 36, {1.0f, 0.82f, 0.4f, 0.16f}));
    // The mark and the two spaces of an unselected row have the same width, so labels stay aligned
    // when the selection moves.
    EXPECT_TRUE(HasMenuText(Batch, 498, 452, "> PLAY", 2.5f, SelectedColor));
    EXPECT_TRUE(HasMenuText(Batch, 498, 496, "  CONNECT TO...", 2.5f, RowColor));
    // 30 pixels above the panel's bottom edge: 400 + 360 - 30 = 730.
    EXPECT_TRUE(HasMenuText(Batch, 494, 730, "NETIZEN: QUIET HERON", 2.0f, {0.6f, 0.9f, 1.0f, 0.9f}));
    // Right-aligned: 19 characters of 12 pixels take 228, and 1356 + 228 = 1584 leaves 16 pixels
    // to the window's edge.
    EXPECT_TRUE(HasMenuText(Batch, 1356, 872, "KESTRELMOOR PREVIEW", 2.0f, {1, 1, 1, 0.4f}));
    // A short window never puts the panel above 40 % of the height.
    EXPECT_EQ(Draw(MenuPhase::Title, 1280, 500).Y, 200.0f);
}

TEST_F(MenuDrawingFixture, AValueEndsTwentyEightPixelsInsideThePanel)
{
    Model.Show(MenuScreen::Main);
    // Given in lower case and expected in capitals on the first row, which is selected and so uses
    // the bright colour.
    Model.HostText = "abcdef";
    Draw(MenuPhase::Title);
    // 6 characters at scale 2.5 advance 90 pixels, from 470 + 632 - 90 to 1102 = 1130 - 28.
    EXPECT_TRUE(HasMenuText(Batch, 1012, 452, "ABCDEF", 2.5f, SelectedColor));
    EXPECT_EQ(1012.0f + 6 * 6 * 2.5f, 470.0f + 660.0f - 28.0f);
}

TEST_F(MenuDrawingFixture, AHintMakesTheHitRectangleTallerButNotThePitch)
{
    Model.Show(MenuScreen::Options);
    Settings.FastTravel = true;
    const MenuDrawing::Layout layout = Draw(MenuPhase::Title);
    // Four rows: H = 272, top = max(360, 488) = 488; rows from 540.
    EXPECT_EQ(layout.Y, 488.0f);
    const std::vector<MenuHitRect>& rects = Drawing.HitRects();
    ASSERT_EQ(rects.size(), 4u);
    // Rows with a hint are 46 high, yet the tops stay 44 apart: 534, 578, 622. The first rectangle
    // ends at 580 and so overlaps the second by 2 pixels.
    EXPECT_EQ(rects[0], (MenuHitRect{"graphics", 478, 534, 644, 46}));
    EXPECT_EQ(rects[1], (MenuHitRect{"audio", 478, 578, 644, 46}));
    EXPECT_EQ(rects[2], (MenuHitRect{"fast-travel", 478, 622, 644, 36}));
    EXPECT_EQ(rects[3], (MenuHitRect{"back", 478, 666, 644, 36}));
    // The hint lies 22 pixels under its label, 540 + 22, and starts at 528, past the two-character
    // mark: 498 + 2 x 15.
    EXPECT_TRUE(HasMenuText(Batch, 528, 562, "RESOLUTION DETAIL, FOV, POST EFFECTS", 1.6f, {0.7f, 0.75f, 0.85f, 0.7f}));
    // No name and no preview line away from the main page.
    EXPECT_FALSE(HasMenuText(Batch, 1356, 872, "KESTRELMOOR PREVIEW", 2.0f, {1, 1, 1, 0.4f}));
}

TEST_F(MenuDrawingFixture, AboutPageShowsFourteenLinesWithScrollMarks)
{
    const std::vector<std::string> lines = MenuDrawing::AboutCreditLines();
    ASSERT_EQ(lines.size(), 21u);
    EXPECT_EQ(lines.front(), "A DETERMINISTIC VOXEL CITY MMO - TECHNOLOGY PREVIEW");
    EXPECT_EQ(lines.back(), "OPENAL SOFT - POSITIONAL AUDIO OUTPUT");

    Model.Show(MenuScreen::About);
    // H = 44 + 96 + (14 x 22 + 18) + 90 = 556; top = max(40, 450 - 278) = 172.
    struct Case {
        std::int32_t Scroll;
        bool Up;
        bool Down;
    };
    // Covers both ends, a step inside each, and a scroll far past the end, which must look just
    // like 7.
    const Case cases[] = {{0, false, true}, {1, true, true}, {6, true, true}, {7, true, false}, {30, true, false}};
    for (const Case& c : cases) {
        Model.AboutScroll = c.Scroll;
        const MenuDrawing::Layout layout = Draw(MenuPhase::Title);
        // 21 lines with 14 visible leave 7 steps. Drawing writes this limit into the model.
        EXPECT_EQ(Model.AboutScrollMax, 7);
        EXPECT_EQ(layout.H, 556.0f);
        EXPECT_EQ(layout.Y, 172.0f);
        ASSERT_TRUE(layout.AboutLogoCentreY);
        EXPECT_EQ(*layout.AboutLogoCentreY, 223.0f);
        // Other pages start their content 52 pixels below the top; here the logo pushes it down by
        // another 90, to 314.
        const float top = 172.0f + 52.0f + 90.0f;
        // The upper mark stands beside the first visible line and the lower one beside the
        // fourteenth, 13 x 22 pixels further down. Each appears only if there is more text that
        // way.
        EXPECT_EQ(HasMenuText(Batch, 1086, top, "^", 2.0f, MarkColor), c.Up) << c.Scroll;
        EXPECT_EQ(HasMenuText(Batch, 1086, top + 22 * 13, "V", 2.0f, MarkColor), c.Down) << c.Scroll;
        const int first = std::min(c.Scroll, 7);
        const std::string& firstLine = lines[static_cast<std::size_t>(first)];
        const bool heading = first == 0 || firstLine.back() == ':';
        const glm::vec4 color = heading ? glm::vec4{1.0f, 0.82f, 0.4f, 0.95f} : glm::vec4{0.85f, 0.88f, 0.95f, 0.9f};
        if (!firstLine.empty()) {
            EXPECT_TRUE(HasMenuText(Batch, 498, top, firstLine, 1.6f, color)) << c.Scroll;
        }
        EXPECT_TRUE(HasMenuText(Batch, 498, top + 22 * 13, lines[static_cast<std::size_t>(first + 13)], 1.6f,
                            lines[static_cast<std::size_t>(first + 13)].back() == ':'
                                ? glm::vec4{1.0f, 0.82f, 0.4f, 0.95f}
                                : glm::vec4{0.85f, 0.88f, 0.95f, 0.9f}))
            << c.Scroll;
        EXPECT_TRUE(HasMenuText(Batch, 494, 172 + 16 + 90, "ABOUT KESTRELMOOR", 2.0f, {1.0f, 0.82f, 0.4f, 1.0f}));
        ASSERT_EQ(Drawing.HitRects().size(), 1u);
        // The single row's text comes 18 pixels below the block of fourteen lines, at 314 + 308 +
        // 18 = 640, and its rectangle starts 6 above that.
        EXPECT_EQ(Drawing.HitRects()[0].Y, top + 14 * 22 + 18 - 6);
    }
    // "HOW THE WORLD IS MADE:" is a heading and so is the first line; the others are not.
    Model.AboutScroll = 0;
    Draw(MenuPhase::Title);
    EXPECT_TRUE(HasMenuText(Batch, 498, 314 + 44, "HOW THE WORLD IS MADE:", 1.6f, {1.0f, 0.82f, 0.4f, 0.95f}));
    EXPECT_TRUE(HasMenuText(Batch, 498, 314 + 66, lines[3], 1.6f, {0.85f, 0.88f, 0.95f, 0.9f}));
}

TEST_F(MenuDrawingFixture, ConnectingDrawsNoRowsAndNoHitRectangles)
{
    Model.Show(MenuScreen::Main);
    Draw(MenuPhase::Title);
    // Makes sure there are rectangles to remove; otherwise finding none after the next drawing
    // would prove nothing.
    ASSERT_FALSE(Drawing.HitRects().empty());
    Model.HostText = "play.example.org:9000";
    // The cursor rests where the first row was on the title page, so a row that still reacted
    // would show up.
    Draw(MenuPhase::Connecting, 1600, 900, {500, 460});
    EXPECT_TRUE(Drawing.HitRects().empty());
    // "CONNECTING TO PLAY.EXAMPLE.ORG:9000 ..." has 39 characters: 702 pixels at scale 3.
    const float x = 800.0f - 351.0f;
    const float y = 558.0f;
    // The backing reaches 20 pixels past the text on both sides: 702 + 40 = 742.
    EXPECT_TRUE(HasSolidQuad(Batch, x - 20, y - 16, 742, 78, {0, 0, 0, 0.62f}));
    EXPECT_TRUE(HasMenuText(Batch, x, y, "CONNECTING TO PLAY.EXAMPLE.ORG:9000 ...", 3.0f, {1, 1, 0.85f, 1}));
    // Centred by itself: 12 characters of 12 pixels are 144 wide, and 800 - 72 = 728.
    EXPECT_TRUE(HasMenuText(Batch, 728, y + 38, "ESC - CANCEL", 2.0f, {1, 1, 1, 0.55f}));
    // One backing quad and the glyphs of the two texts, nothing else.
    EXPECT_EQ(QuadsOf(Batch).size(), 1u + 36u + 10u);
}

TEST_F(MenuDrawingFixture, PhasesWithoutAMenuDrawNothing)
{
    Model.Show(MenuScreen::Main);
    for (const MenuPhase phase : {MenuPhase::None, MenuPhase::InGame}) {
        // Fills the click rectangles before each phase under check. They belong to the drawing
        // object, which must empty them itself, whereas the batch is cleared by the fixture.
        Draw(MenuPhase::Title);
        Draw(phase);
        EXPECT_EQ(Batch.VertexCount(), 0u);
        EXPECT_TRUE(Drawing.HitRects().empty());
    }
}

TEST_F(MenuDrawingFixture, PauseMenuDimsTheGameAndSitsInTheMiddle)
{
    Model.Show(MenuScreen::Pause);
    // Fourteen characters at scale 2 are 168 pixels wide, so the centred line begins 84 left of
    // the middle, written below as 6 x 14.
    Model.Status = "LEFT THE QUEUE";
    const MenuDrawing::Layout layout = Draw(MenuPhase::Paused, 1600, 900, {-1, -1}, "quiet heron");
    // Four rows, two with hints: H = 272, centred.
    EXPECT_EQ(layout.Y, 450.0f - 136.0f);
    const auto quads = QuadsOf(Batch);
    ASSERT_FALSE(quads.empty());
    // The dimming quad must be the first one, since later quads are drawn over it and the panel
    // must not be darkened.
    EXPECT_TRUE(quads[0].IsSolid());
    EXPECT_EQ(quads[0].X, 0.0f);
    EXPECT_EQ(quads[0].W, 1600.0f);
    EXPECT_EQ(quads[0].H, 900.0f);
    EXPECT_EQ(quads[0].Color, (glm::vec4{0, 0, 0, 0.35f}));
    EXPECT_TRUE(HasMenuText(Batch, 494, layout.Y + 16, "PAUSED", 2.0f, {1.0f, 0.82f, 0.4f, 1.0f}));
    // The status line, centred under the panel; no name on the pause page.
    EXPECT_TRUE(
        HasMenuText(Batch, 800 - 6 * 14, layout.Y + layout.H + 14, "LEFT THE QUEUE", 2.0f, {1, 0.45f, 0.35f, 1}));
    EXPECT_FALSE(
        HasMenuText(Batch, 494, layout.Y + layout.H - 30, "NETIZEN: QUIET HERON", 2.0f, {0.6f, 0.9f, 1, 0.9f}));
}

TEST_F(MenuDrawingFixture, HoverSelectsOnlyAfterTheMouseMovesMoreThanTwoPixels)
{
    Model.Show(MenuScreen::Main);
    // Rows start at 452; the fourth row's rectangle is 578..614.
    struct Step {
        glm::vec2 Cursor;
        std::int32_t KeyboardSelection; // set before the drawing; -1 keeps it
        std::int32_t Expected;
    };
    // The steps form one sequence, each starting from the selection and mouse position the last
    // one left, so they cannot be reordered. Rectangles begin at 446 + 44 x row: 594 falls in row
    // 3 (578 to 614), 640 in row 4 (622 to 658) and 460 in row 0 (446 to 482).
    const Step steps[] = {
        {{700, 590}, -1, 0}, // the first drawing has no earlier position to compare with
        {{700, 590}, -1, 0}, // resting
        {{702, 590}, -1, 0}, // 2 pixels: not a movement
        {{702, 594}, -1, 3}, // 4 pixels: hovering selects the row under the cursor
        {{702, 594}, 1, 1},  // the keyboard moves on and the resting mouse leaves it there
        {{702, 640}, -1, 4}, // down a row
        {{702, 700}, -1, 5}, // bottom edge of the last row: 666 + 36 = 702 ... 700 inside
        {{702, 760}, -1, 5}, // below the panel: nothing under the cursor, selection kept
        {{MenuDrawing::NoCursor, MenuDrawing::NoCursor}, -1, 5}, // no mouse
        {{702, 460}, -1, 5},                                     // back after no mouse: no earlier position again
        {{706, 460}, -1, 0},
    };
    int index = 0;
    for (const Step& s : steps) {
        if (s.KeyboardSelection >= 0)
            Model.Selected = s.KeyboardSelection;
        Draw(MenuPhase::Title, 1600, 900, s.Cursor);
        EXPECT_EQ(Model.Selected, s.Expected) << "step " << index;
        ++index;
    }
    // A new drawing object holds NaN rather than 0, so no real position can be taken for an
    // earlier one.
    EXPECT_TRUE(std::isnan(MenuDrawing().MouseLast().x));
    // The last real position is remembered again after the step without a mouse.
    EXPECT_EQ(Drawing.MouseLast(), glm::vec2(706, 460));
}

} // namespace
} // namespace Kestrelmoor::Client
