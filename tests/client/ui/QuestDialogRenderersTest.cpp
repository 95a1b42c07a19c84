/*
 * Checks that the quest log, the quest offer and the hand-in dialog draw the expected texts and
 * boxes, and that the drawn buttons agree with the hit tests. Each renderer fills a TestBatch,
 * which is read back as quads and as text runs picked by scale. The log draws a hand-built
 * QuestLogPanel and leaves its row rectangles in RowRects. The dialogs draw what is pending in a
 * QuestClientState, and the tests call the matching Compute with the same screen size and message
 * to learn where things belong.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/scene/QuestClientState.hpp"
#include "client/scene/QuestLogPanel.hpp"
#include "client/scene/QuestOfferDialog.hpp"
#include "client/scene/QuestTurnInDialog.hpp"
#include "client/ui/HudBatchProbe.hpp"
#include "client/ui/QuestDialogFrame.hpp"
#include "client/ui/QuestLogRenderer.hpp"
#include "client/ui/QuestOfferRenderer.hpp"

namespace Kestrelmoor::Client {
namespace {

using Protocol::Messages::QuestOfferMsg;
using Protocol::Messages::QuestTurnInMsg;
using Scene::QuestClientState;
using Scene::QuestLogPanel;
using Tests::BatchQuad;
using Tests::QuadsOf;
using Tests::TestBatch;
using Tests::TextRunsOf;
using Tests::TextsOf;
using RowRect = QuestLogRenderer::RowRect;

// The row count includes the closing none row, so rows = 3 gives two quests and rows = 1 gives
// none. Quest 1 is active and has a giver; quest 2 is completed although it holds 1 of 3, which
// shows whether the flag or the counts decide its text.
QuestLogPanel OpenLog(int rows, int selected)
{
    QuestLogPanel panel;
    panel.IsOpen = true;
    panel.Selected = selected;
    for (int i = 0; i + 1 < rows; ++i) {
        QuestLogPanel::Row row;
        row.QuestId = i + 1;
        row.Title = "Quest " + std::to_string(i + 1);
        row.Giver = i == 0 ? "Miller Agnes" : "";
        row.Done = 1;
        row.Total = 3;
        row.Completed = i == 1;
        row.IsActive = i == 0;
        panel.Rows.push_back(row);
    }
    QuestLogPanel::Row none;
    none.QuestId = QuestLogPanel::NoneRowId;
    none.IsNone = true;
    none.Title = QuestLogPanel::NoneRowTitle;
    panel.Rows.push_back(none);
    return panel;
}

TEST(QuestLogRendererTest, RowRectanglesFollowTheScreen)
{
    struct Case {
        const char* Name;
        int Width;
        int Height;
        int Rows;
        float X;
        float Y;
        float W;
        float H;
    };
    // The panel is 106 + 62 per row high and is centred: three rows give 292 and (720 - 292) / 2 =
    // 214. Twelve rows give 850, which would put the top at -125, so it is held at 40. The width
    // is 700, or the screen less 80 when that is smaller: 500 - 80 = 420.
    const Case cases[] = {
        {"three rows at 1280 x 720", 1280, 720, 3, 290.0f, 214.0f, 700.0f, 292.0f},
        {"twelve rows 600 high run off the bottom", 1280, 600, 12, 290.0f, 40.0f, 700.0f, 850.0f},
        {"a narrow screen", 500, 720, 1, 40.0f, 276.0f, 420.0f, 168.0f},
    };
    for (const Case& c : cases) {
        QuestLogRenderer log;
        TestBatch batch;
        log.Draw(batch, c.Width, c.Height, OpenLog(c.Rows, 0));
        const auto quads = QuadsOf(batch);
        // The panel is the second quad of the batch, as it is in the offer dialog, where a
        // full-width dimming quad comes first.
        EXPECT_EQ(quads[1].X, c.X) << c.Name;
        EXPECT_EQ(quads[1].Y, c.Y) << c.Name;
        EXPECT_EQ(quads[1].W, c.W) << c.Name;
        EXPECT_EQ(quads[1].H, c.H) << c.Name;
        ASSERT_EQ(log.RowRects().size(), static_cast<std::size_t>(c.Rows)) << c.Name;
        // Rows start 64 below the panel top and 6 in from its sides. They are 56 high at a pitch
        // of 62, so 6 pixels between two rows belong to neither.
        for (int i = 0; i < c.Rows; ++i)
            EXPECT_EQ(log.RowRects()[static_cast<std::size_t>(i)],
                      (RowRect{i, c.X + 6.0f, c.Y + 64.0f + 62.0f * static_cast<float>(i), c.W - 12.0f, 56.0f}))
                << c.Name << " row " << i;
    }
    // Row 1 of three at 1280 x 720 spans y 340 to 396.
    QuestLogRenderer log;
    TestBatch batch;
    log.Draw(batch, 1280, 720, OpenLog(3, 0));
    EXPECT_EQ(log.RowRects()[1].Y, 340.0f);
    EXPECT_EQ(log.RowRects()[1].Y + log.RowRects()[1].H, 396.0f);
    EXPECT_EQ(log.RowRects()[1].ToString(), "RowRect { Index = 1, X = 296, Y = 340, W = 688, H = 56 }");

    // Closed: the rectangles of the last drawing are gone and nothing is drawn.
    QuestLogPanel closed = OpenLog(3, 0);
    closed.IsOpen = false;
    batch.Clear();
    log.Draw(batch, 1280, 720, closed);
    EXPECT_TRUE(log.RowRects().empty());
    EXPECT_EQ(batch.VertexCount(), 0u);
}

TEST(QuestLogRendererTest, RowsShowTitlesGiversAndProgress)
{
    QuestLogRenderer log;
    TestBatch batch;
    // Rows: the active quest 1 (with a giver), quest 2 (complete, selected), the none row.
    log.Draw(batch, 1280, 720, OpenLog(3, 1));
    const float x = 290.0f;
    const float y = 214.0f;

    // The mark and the colour are independent: [x] follows the active quest, while the colour
    // shows the selection. Quest 2 is selected but not active, so it has an empty mark in the
    // Selected colour.
    const auto titles = TextRunsOf(batch, 2.2f);
    ASSERT_EQ(titles.size(), 3u);
    EXPECT_EQ(titles[0].Text, "[x] Quest 1");
    EXPECT_EQ(titles[0].Color, QuestLogRenderer::Accent);
    EXPECT_EQ(titles[1].Text, "[ ] Quest 2");
    EXPECT_EQ(titles[1].Color, QuestLogRenderer::Selected);
    EXPECT_EQ(titles[2].Text, "[ ] NO ACTIVE QUEST");
    EXPECT_EQ(titles[2].Color, QuestLogRenderer::Soft);
    EXPECT_EQ(titles[0].X, x + 22.0f);
    EXPECT_EQ(titles[0].Y, y + 64.0f + 8.0f);

    const auto small = TextRunsOf(batch, 1.5f);
    // Quest 2 has no giver and so gets no small line, which makes the second run the none row's
    // note. Givers are shown in upper case.
    ASSERT_EQ(small.size(), 2u);
    EXPECT_EQ(small[0].Text, "FROM MILLER AGNES");
    EXPECT_EQ(small[0].X, x + 46.0f);
    EXPECT_EQ(small[1].Text, "HIDE THE TRACKER (PROGRESS STILL TRACKED)");
    EXPECT_EQ(small[1].Y, y + 64.0f + 2.0f * 62.0f + 34.0f);

    const auto progress = TextRunsOf(batch, 1.8f);
    // The none row has no progress text, so two runs are left for three rows.
    ASSERT_EQ(progress.size(), 2u);
    EXPECT_EQ(progress[0].Text, "1 OF 3 DONE");
    EXPECT_EQ(progress[0].Color, QuestLogRenderer::Progress);
    // Right-aligned 16 pixels inside the row.
    EXPECT_EQ(progress[0].X, std::nearbyint(x + 6.0f + 688.0f - 16.0f - 6.0f * 1.8f * 11.0f));
    EXPECT_EQ(progress[1].Text, "COMPLETE");
    EXPECT_EQ(progress[1].Color, QuestLogRenderer::Done);

    const auto headings = TextsOf(batch, 3.0f);
    EXPECT_EQ(headings, std::vector<std::string>{"QUESTS"});
    const auto hints = TextRunsOf(batch, 1.6f);
    ASSERT_EQ(hints.size(), 2u);
    EXPECT_EQ(hints[0].Text, "Q / ESC CLOSE");
    // 124.8 is the width of the 13 characters at 6 x 1.6, which ends the hint 26 pixels before the
    // panel's right edge.
    EXPECT_EQ(hints[0].X, std::nearbyint(x + 700.0f - 26.0f - 124.8f));
    EXPECT_EQ(hints[1].Text, "UP/DOWN SELECT   ENTER SET ACTIVE");
    EXPECT_EQ(hints[1].Y, y + 292.0f - 30.0f);

    // The highlight sits behind the selected row only.
    int highlights = 0;
    for (const BatchQuad& q : QuadsOf(batch))
        if (q.Color == QuestLogRenderer::Highlight) {
            ++highlights;
            EXPECT_EQ(q.Y, y + 64.0f + 62.0f);
        }
    EXPECT_EQ(highlights, 1);
}

// Has one mandatory and one optional objective, as the flag beside each text says, so both styles
// of line appear in a single drawing.
QuestOfferMsg FlourOffer()
{
    QuestOfferMsg offer;
    offer.QuestId = 4;
    offer.Title = "Flour for the baker";
    offer.Giver = "Miller Agnes";
    offer.SubtitleA = "Runs the mill";
    offer.SubtitleB = "Up before dawn";
    offer.Body = "The bakery is out of flour and the cart has a broken wheel.";
    offer.Objectives = {{"Collect the sack at the mill", true}, {"Pet the miller's cat", false}};
    offer.RewardCents = 1234;
    return offer;
}

TEST(QuestOfferRendererTest, TheDialogDrawsWhatItsLayoutGives)
{
    QuestClientState quests;
    TestBatch batch;
    // With no offer pending, drawing must leave the batch untouched, without even the dimming
    // quad.
    QuestOfferRenderer::Draw(batch, 1280, 720, quests);
    EXPECT_EQ(batch.VertexCount(), 0u);

    quests.ApplyOffer(FlourOffer());
    QuestOfferRenderer::Draw(batch, 1280, 720, quests);
    const auto layout = Scene::QuestOfferDialog::Compute(1280, 720, *quests.PendingOffer);
    const auto quads = QuadsOf(batch);
    EXPECT_EQ(quads[0].W, 1280.0f);
    EXPECT_EQ(quads[0].Color, QuestDialogFrame::Dim);
    EXPECT_EQ(quads[1].X, layout.PanelX);
    EXPECT_EQ(quads[1].Y, layout.PanelY);
    EXPECT_EQ(quads[1].W, layout.PanelW);
    EXPECT_EQ(quads[1].H, layout.PanelH);

    // Both buttons fill exactly the rectangles the hit test answers for.
    std::vector<BatchQuad> fills;
    for (const BatchQuad& q : quads)
        if (q.Color == QuestDialogFrame::AcceptFill || q.Color == QuestDialogFrame::DeclineFill)
            fills.push_back(q);
    ASSERT_EQ(fills.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        // The accept button is drawn first, so the index of a fill equals the answer of the hit
        // test: 0 for accept, 1 for decline. The far corner still belongs to the button, while
        // half a pixel to its left hits nothing.
        const BatchQuad& f = fills[i];
        const auto hit = static_cast<std::int32_t>(i);
        EXPECT_EQ(Scene::QuestOfferDialog::HitTest(1280, 720, *quests.PendingOffer, f.X, f.Y), hit);
        EXPECT_EQ(Scene::QuestOfferDialog::HitTest(1280, 720, *quests.PendingOffer, f.X + f.W, f.Y + f.H), hit);
        EXPECT_EQ(Scene::QuestOfferDialog::HitTest(1280, 720, *quests.PendingOffer, f.X - 0.5f, f.Y), std::nullopt);
    }
    const auto labels = TextRunsOf(batch, 2.4f);
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(labels[0].Text, "ACCEPT [ENTER]");
    // Labels are centred in a 220 x 56 button: 14 characters at 14.4 take 201.6, leaving 9.2 on
    // the left, and the glyph height of 7 x 2.4 = 16.8 leaves 19.6 above.
    EXPECT_EQ(labels[0].X, std::nearbyint(layout.PrimaryX + (220.0f - 6.0f * 2.4f * 14.0f) / 2.0f));
    EXPECT_EQ(labels[0].Y, std::nearbyint(layout.PrimaryY + (56.0f - 16.8f) / 2.0f));
    EXPECT_EQ(labels[1].Text, "DECLINE [ESC]");

    const float px = layout.TextX;
    const float py = layout.TextY;
    const auto name = TextRunsOf(batch, 2.6f);
    ASSERT_EQ(name.size(), 1u);
    EXPECT_EQ(name[0].Text, "Miller Agnes");
    EXPECT_EQ(name[0].X, px + 114.0f);
    EXPECT_EQ(TextsOf(batch, 1.7f), std::vector<std::string>{"Runs the mill, Up before dawn"});
    EXPECT_EQ(TextsOf(batch, 3.0f), std::vector<std::string>{"Flour for the baker"});

    // Body, objectives and reward at scale 2, every 19 pixels, in the order the content height counts.
    const auto lines = TextRunsOf(batch, 2.0f);
    std::vector<std::string> body(Scene::QuestScrollDialog::Wrap(FlourOffer().Body, layout.WrapChars));
    ASSERT_EQ(lines.size(), body.size() + 4);
    // u is the y just below the body. The heading follows 16 lower and takes 19, so the objectives
    // start at u + 35; two of them take 38, and after another gap of 16 the reward stands at u +
    // 89.
    const float u = py + 148.5f + 19.0f * static_cast<float>(body.size());
    EXPECT_EQ(lines[0].Y, std::nearbyint(py + 148.5f));
    EXPECT_EQ(lines[body.size()].Text, "QUEST OBJECTIVES");
    EXPECT_EQ(lines[body.size()].Y, std::nearbyint(u + 16.0f));
    EXPECT_EQ(lines[body.size() + 1].Text, "- Collect the sack at the mill");
    EXPECT_EQ(lines[body.size() + 1].Color, QuestDialogFrame::Mandatory);
    // An optional objective is led by two spaces, which leave no glyphs.
    EXPECT_EQ(lines[body.size() + 2].Text, "Pet the miller's cat (optional)");
    // The runs begin at the first visible glyph, so the two leading spaces show up as an offset of
    // 2 x 12 = 24 pixels.
    EXPECT_EQ(lines[body.size() + 2].X, std::nearbyint(px + 24.0f));
    EXPECT_EQ(lines[body.size() + 2].Color, QuestDialogFrame::Optional);
    EXPECT_EQ(lines[body.size() + 3].Text, "REWARD  $12.34");
    EXPECT_EQ(lines[body.size() + 3].Y, std::nearbyint(u + 35.0f + 38.0f + 16.0f));
    EXPECT_EQ(lines[body.size() + 3].Color, QuestDialogFrame::Reward);
}

TEST(QuestOfferRendererTest, AnOfferWithoutObjectivesShowsADash)
{
    QuestOfferMsg offer = FlourOffer();
    offer.Objectives.clear();
    offer.Body.clear();
    QuestClientState quests;
    quests.ApplyOffer(offer);
    TestBatch batch;
    QuestOfferRenderer::Draw(batch, 1280, 720, quests);
    const auto layout = Scene::QuestOfferDialog::Compute(1280, 720, offer);
    const auto lines = TextRunsOf(batch, 2.0f);
    // An empty body takes no line at all, so the heading stands 16 below the place where the body
    // would start. The dash fills in for the objectives, giving heading, dash and reward.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].Text, "QUEST OBJECTIVES");
    EXPECT_EQ(lines[0].Y, std::nearbyint(layout.TextY + 148.5f + 16.0f));
    EXPECT_EQ(lines[1].Text, "-");
    EXPECT_EQ(lines[1].Color, QuestDialogFrame::Optional);
    EXPECT_EQ(lines[2].Text, "REWARD  $12.34");
}

TEST(QuestDialogFrameTest, OverLongTextsAreShortenedToTheirRoom)
{
    struct Case {
        const char* Text;
        float Room;
        float Scale;
        const char* Expected;
    };
    // A character takes 6 x scale pixels. Text that fits is kept; otherwise k = floor(room /
    // character width) - 1 characters are kept and a point is added. "Agnesa" needs 72 of 60, so k
    // = 5 - 1 = 4 gives "Agne.". Line feeds are removed, and at least one character stays even
    // where it overruns the room.
    const Case cases[] = {
        {"Agnes", 60.0f, 2.0f, "Agnes"},    // exactly fits: 5 x 12
        {"Agnesa", 60.0f, 2.0f, "Agne."},   // k = 5 - 1
        {"Bartholomew", 15.0f, 2.0f, "B."}, // k would be 0: at least one character
        {"Bartholomew", 1.0f, 2.6f, "B."},
        {"\xF0\x9F\x98\x80xyz", 15.0f, 2.0f, "\xF0\x9F\x98\x80."}, // a pair stays whole
        {"two\nlines", 200.0f, 2.0f, "twolines"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QuestDialogFrame::Shorten(c.Text, c.Room, c.Scale), c.Expected) << c.Text;
    EXPECT_EQ(QuestDialogFrame::FactsLine("a", "b"), "a, b");
    EXPECT_EQ(QuestDialogFrame::FactsLine("", "b"), "b");
    EXPECT_EQ(QuestDialogFrame::FactsLine("a", ""), "a");
    EXPECT_EQ(QuestDialogFrame::FactsLine("", ""), "");

    // In a dialog on a narrow screen the giver's name ends in a single point.
    QuestOfferMsg offer = FlourOffer();
    offer.Giver = "Bartholomew Fitzwilliam-Penhallow of the Upper Mill";
    QuestClientState quests;
    quests.ApplyOffer(offer);
    TestBatch batch;
    QuestOfferRenderer::Draw(batch, 400, 720, quests);
    const auto layout = Scene::QuestOfferDialog::Compute(400, 720, offer);
    // The 96 + 18 taken off here are the 114 pixels by which the name is indented from the text's
    // left edge.
    const float room = layout.PanelW - 56.0f - 96.0f - 18.0f;
    const auto name = TextsOf(batch, 2.6f);
    ASSERT_EQ(name.size(), 1u);
    // Cutting by bytes with substr matches the renderer's cut because this name is plain ASCII.
    // With the point, k + 1 characters are drawn, which is the whole number that fits the room.
    const auto k = static_cast<std::size_t>(std::floor(room / (6.0f * 2.6f)) - 1.0f);
    EXPECT_EQ(name[0], offer.Giver.substr(0, k) + ".");
    EXPECT_LE(6.0f * 2.6f * static_cast<float>(name[0].size()), room);
}

TEST(QuestTurnInRendererTest, TheHandInDialogShowsTheRewardAndItsButtons)
{
    QuestTurnInMsg turnIn;
    turnIn.QuestId = 4;
    turnIn.Title = "Flour for the baker";
    turnIn.Giver = "Baker Tom";
    // SubtitleA stays empty, so the line under the name must show SubtitleB alone, without a
    // leading comma.
    turnIn.SubtitleB = "Bakes at dawn";
    turnIn.RewardCents = 250000;
    QuestClientState quests;
    TestBatch batch;
    QuestTurnInRenderer::Draw(batch, 1280, 720, quests);
    EXPECT_EQ(batch.VertexCount(), 0u);

    quests.ApplyTurnIn(turnIn);
    QuestTurnInRenderer::Draw(batch, 1280, 720, quests);
    const auto layout = Scene::QuestTurnInDialog::Compute(1280, 720, turnIn);
    const auto lines = TextRunsOf(batch, 2.0f);
    ASSERT_EQ(lines.size(), 1u);
    // An empty hand-in text still takes its line.
    EXPECT_EQ(lines[0].Text, "You'll receive  $2,500.00");
    // Unlike the empty body of an offer, the empty text still adds 19 here before the gap of 16.
    EXPECT_EQ(lines[0].Y, std::nearbyint(layout.TextY + 148.5f + 19.0f + 16.0f));
    EXPECT_EQ(TextsOf(batch, 1.7f), std::vector<std::string>{"Bakes at dawn"});
    const auto labels = TextsOf(batch, 2.4f);
    EXPECT_EQ(labels, (std::vector<std::string>{"HAND IN [ENTER]", "NOT YET [ESC]"}));
    int edges = 0;
    // The second button is outlined by four thin quads, each 2 pixels wide or high. The top left
    // corner of each must hit answer 1, so the outline lies within the area that reacts.
    for (const BatchQuad& q : QuadsOf(batch))
        if (q.Color == QuestDialogFrame::NotYetEdge) {
            ++edges;
            EXPECT_TRUE(q.W == 2.0f || q.H == 2.0f);
            EXPECT_TRUE(Scene::QuestTurnInDialog::HitTest(1280, 720, turnIn, q.X, q.Y) == 1);
        }
    EXPECT_EQ(edges, 4);
}

} // namespace
} // namespace Kestrelmoor::Client
