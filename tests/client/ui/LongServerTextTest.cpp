// Texts from the server can be far longer than a screen: a chat line of 60,000 characters, an
// NPC card of 5,000, sixteen long quest objectives. The overlays cut them where the screen ends,
// with "..." where a text goes on, so nothing runs off the screen and a frame draws no more glyphs
// than the screen shows.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/scene/QuestClientState.hpp"
#include "client/scene/QuestOfferDialog.hpp"
#include "client/scene/QuestTurnInDialog.hpp"
#include "client/ui/ChatOverlay.hpp"
#include "client/ui/HudBatchProbe.hpp"
#include "client/text/HudText.hpp"
#include "client/ui/NpcTalkUi.hpp"
#include "client/ui/QuestLogRenderer.hpp"
#include "client/ui/QuestHudRenderer.hpp"
#include "client/ui/QuestOfferRenderer.hpp"

namespace Kestrelmoor::Client {
namespace {

using Tests::GlyphQuadsOf;
using Tests::TestBatch;

// Words of five letters, so the wrapping routines have spaces to break at.
std::string Words(std::size_t characters)
{
    std::string text;
    while (text.size() < characters)
        text += text.size() % 6 == 5 ? ' ' : static_cast<char>('a' + text.size() % 26);
    return text;
}

TEST(LongServerTextTest, FitCutsWithDotsAndNeverSplitsACharacter)
{
    struct Case {
        std::string Text;
        std::size_t Max;
        std::string Fitted;
        std::string Dotted;
    };
    const Case cases[] = {
        {"abc", 5, "abc", "ab..."},
        {"abcde", 5, "abcde", "ab..."},
        {"abcdef", 5, "ab...", "ab..."},
        {"ab\ncd\x1b", 10, "abcd", "abcd..."},
        {"abcdef", 2, "..", ".."},
        {"abc", 0, "", ""},
        // U+1F600 takes two units: "a", the pair, "b" are four.
        {"a\xF0\x9F\x98\x80"
         "b",
         5,
         "a\xF0\x9F\x98\x80"
         "b",
         "a..."},
        {"a\xF0\x9F\x98\x80"
         "bcd",
         5, "a...", "a..."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HudText::Fit(c.Text, c.Max), c.Fitted) << c.Text << " in " << c.Max;
        EXPECT_EQ(HudText::FitWithEllipsis(c.Text, c.Max), c.Dotted) << c.Text << " in " << c.Max;
    }
    // Longer rooms than the text add the dots after it.
    EXPECT_EQ(HudText::FitWithEllipsis("abc", 10), "abc...");
    EXPECT_EQ(HudText::Head("abcdef", 4), "abcd");
    EXPECT_EQ(HudText::UnitsIn(640.0f - 20.0f, 2.0f), 51u);
    EXPECT_EQ(HudText::UnitsIn(-5.0f, 2.0f), 0u);
}

TEST(LongServerTextTest, AChatLineOfSixtyThousandCharactersEndsAtTheRightEdge)
{
    ChatOverlay chat;
    chat.AddLine(100.0, std::string(5000, 'n'), std::string(60000, 'x'), false);
    chat.AddLine(100.0, "", std::string(60000, 'y'), true);
    TestBatch batch;
    chat.Draw(batch, 640, 360, 101.0);
    const std::vector<Tests::BatchQuad> glyphs = GlyphQuadsOf(batch);
    // Two rows of at most 51 characters each ((640 - 20) / 12).
    EXPECT_LE(glyphs.size(), 2u * 51u);
    for (const Tests::BatchQuad& q : glyphs)
        EXPECT_LE(q.X + q.W, 640.0f);
    for (const Tests::BatchQuad& q : Tests::QuadsOf(batch)) {
        if (q.IsSolid()) {
            EXPECT_LE(q.X + q.W, 640.0f) << "a backing strip runs off the screen";
        }
    }
    const std::vector<std::string> texts = Tests::TextsOf(batch, 2.0f);
    ASSERT_FALSE(texts.empty());
    for (const std::string& text : texts)
        EXPECT_TRUE(text.ends_with("...") || text.ends_with(":")) << text;
}

// The player's own line can hold 200 characters, wider than the box: its end shows, caret included.
TEST(LongServerTextTest, ALongChatInputShowsItsEndInTheBox)
{
    ChatOverlay chat;
    chat.IsTyping = true;
    for (int i = 0; i < 200; ++i)
        chat.TypeChar(U'a' + static_cast<char32_t>(i % 26));
    TestBatch batch;
    chat.Draw(batch, 640, 360, 0.0);
    const std::vector<std::string> texts = Tests::TextsOf(batch, 2.5f);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "say:");
    // (640 - 89 - 12) / 15 = 35 characters: the dots, the last 31 letters and the caret.
    EXPECT_EQ(texts[1], "..." + chat.Input.substr(200 - 31) + "_");
    for (const Tests::BatchQuad& q : GlyphQuadsOf(batch))
        EXPECT_LE(q.X + q.W, 640.0f);
}

TEST(LongServerTextTest, ANpcCardOfFiveThousandCharactersStopsAboveTheBottomEdge)
{
    Protocol::Messages::NpcDetailsMsg details;
    details.ActorId = 5;
    details.Name = std::string(300, 'N');
    details.Greeting = Words(5000);
    details.Line1 = Words(5000);
    details.Mood = std::string(5000, 'm');
    details.Facts = {Words(3000), std::string(3000, 'f')};
    const int heights[] = {720, 360};
    for (const int height : heights) {
        TestBatch batch;
        NpcTalkUi::DrawCard(batch, 1280, height, details);
        const auto quads = Tests::QuadsOf(batch);
        ASSERT_FALSE(quads.empty());
        for (const Tests::BatchQuad& q : quads) {
            EXPECT_LE(q.Y + q.H, static_cast<float>(height)) << height;
            EXPECT_LE(q.X + q.W, 1280.0f) << height;
        }
        // The card says it goes on and keeps its closing hint.
        std::vector<NpcTalkUi::CardRow> rows = NpcTalkUi::CardRows(details);
        NpcTalkUi::FitCardRows(rows, NpcTalkUi::CardWidth(1280), height);
        ASSERT_GE(rows.size(), 3u);
        EXPECT_EQ(rows.back().Text, "E / Esc to close");
        EXPECT_TRUE(rows[rows.size() - 3].Text.ends_with("...")) << rows[rows.size() - 3].Text;
    }
    // A short card is left whole.
    Protocol::Messages::NpcDetailsMsg brief;
    brief.Greeting = "Morning!";
    std::vector<NpcTalkUi::CardRow> rows = NpcTalkUi::CardRows(brief);
    const std::vector<NpcTalkUi::CardRow> whole = rows;
    NpcTalkUi::FitCardRows(rows, NpcTalkUi::CardWidth(1280), 720);
    EXPECT_EQ(rows, whole);
}

TEST(LongServerTextTest, ALongSpeechBubbleKeepsSixLinesOfItsWidth)
{
    const std::string text = NpcTalkUi::BubbleText(Words(5000));
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t feed; (feed = text.find('\n', start)) != std::string::npos; start = feed + 1)
        lines.push_back(text.substr(start, feed - start));
    lines.push_back(text.substr(start));
    ASSERT_EQ(lines.size(), NpcTalkUi::BubbleMaxLines);
    for (const std::string& line : lines)
        EXPECT_LE(line.size(), 34u) << line;
    EXPECT_TRUE(lines.back().ends_with("...")) << lines.back();
    // One word without a space is cut to the bubble's width, and a short line stays as it is.
    EXPECT_EQ(NpcTalkUi::BubbleText(std::string(100, 'w')), std::string(31, 'w') + "...");
    EXPECT_EQ(NpcTalkUi::BubbleText("see you at the fair"), "see you at the fair");
}

Scene::QuestClientState SixteenLongObjectives()
{
    Protocol::Messages::QuestStateMsg state;
    state.QuestId = 3;
    state.Title = std::string(200, 'T');
    for (int i = 0; i < 16; ++i)
        state.Objectives.push_back(
            {Words(400 + 50 * static_cast<std::size_t>(i)) + std::string(80, 'z'), i % 2 == 0, false});
    Scene::QuestClientState quests;
    quests.ApplyQuest(state);
    return quests;
}

TEST(LongServerTextTest, SixteenLongObjectivesEndTheTrackerAboveTheBottomEdge)
{
    const Scene::QuestClientState quests = SixteenLongObjectives();
    QuestHudRenderer tracker;
    TestBatch batch;
    tracker.Draw(batch, 1280, 720, quests, 1.0, true);
    for (const Tests::BatchQuad& q : Tests::QuadsOf(batch)) {
        EXPECT_LE(q.Y + q.H, 720.0f);
        EXPECT_LE(q.X + q.W, 16.0f + 384.0f);
    }
    const std::vector<std::string> texts = Tests::TextsOf(batch, 2.0f);
    ASSERT_GE(texts.size(), 3u);
    EXPECT_TRUE(texts.back().ends_with("...")) << texts.back();
    // Only what is asked for is built, and one entry more to tell that the list goes on.
    EXPECT_EQ(QuestHudRenderer::TrackerEntries(quests, 23).size(), 24u);
}

TEST(LongServerTextTest, SixteenLongObjectivesAndALongBodyStayAboveTheDialogsButtons)
{
    Protocol::Messages::QuestOfferMsg offer;
    offer.QuestId = 3;
    offer.Title = "First Errand";
    offer.Body = Words(5000);
    for (int i = 0; i < 16; ++i)
        offer.Objectives.push_back({Words(400) + std::string(200, 'z'), i % 3 != 0});
    Protocol::Messages::QuestTurnInMsg turnIn;
    turnIn.QuestId = 3;
    turnIn.Body = Words(5000) + std::string(300, 'q');

    Scene::QuestClientState quests;
    quests.PendingOffer = offer;
    quests.PendingTurnIn = turnIn;
    const auto offerLayout = Scene::QuestOfferDialog::Compute(1280, 720, offer);
    const auto turnInLayout = Scene::QuestTurnInDialog::Compute(1280, 720, turnIn);
    struct Dialog {
        const char* Name;
        float ButtonsTop;
        std::function<void(TestBatch&)> Draw;
        std::string Reward;
    };
    const Dialog dialogs[] = {
        {"offer", offerLayout.PrimaryY, [&](TestBatch& b) { QuestOfferRenderer::Draw(b, 1280, 720, quests); },
         "REWARD"},
        {"turn-in", turnInLayout.PrimaryY, [&](TestBatch& b) { QuestTurnInRenderer::Draw(b, 1280, 720, quests); },
         "You'll receive"},
    };
    for (const Dialog& d : dialogs) {
        TestBatch batch;
        d.Draw(batch);
        // Every text at the body's scale ends above the buttons, and the reward line is there.
        const std::vector<Tests::TextRun> runs = Tests::TextRunsOf(batch, 2.0f);
        bool reward = false, dotted = false;
        for (const Tests::TextRun& run : runs) {
            EXPECT_LE(run.Y + 14.0f, d.ButtonsTop) << d.Name << ": " << run.Text;
            EXPECT_LE(run.X + 12.0f * static_cast<float>(run.Text.size()), 1280.0f) << d.Name;
            reward = reward || run.Text.starts_with(d.Reward);
            dotted = dotted || run.Text.ends_with("...");
        }
        EXPECT_TRUE(reward) << d.Name;
        EXPECT_TRUE(dotted) << d.Name;
    }
}

TEST(LongServerTextTest, ALongQuestTitleAndGiverStayInsideTheirLogRow)
{
    Scene::QuestClientState quests;
    Protocol::Messages::QuestStateMsg state;
    state.QuestId = 3;
    state.Title = std::string(5000, 't');
    quests.ApplyQuest(state);
    Protocol::Messages::QuestOfferMsg offer;
    offer.QuestId = 3;
    offer.Giver = std::string(5000, 'g');
    quests.ApplyOffer(offer);
    Scene::QuestLogPanel panel;
    panel.Rebuild(quests, Scene::QuestActiveSelection{});
    panel.IsOpen = true;
    QuestLogRenderer log;
    TestBatch batch;
    log.Draw(batch, 1280, 720, panel);
    ASSERT_FALSE(log.RowRects().empty());
    const QuestLogRenderer::RowRect row = log.RowRects()[0];
    for (const Tests::BatchQuad& q : GlyphQuadsOf(batch)) {
        if (q.Y >= row.Y && q.Y < row.Y + row.H) {
            EXPECT_LE(q.X + q.W, row.X + row.W) << q.X;
        }
    }
    const std::vector<std::string> titles = Tests::TextsOf(batch, 2.2f);
    ASSERT_FALSE(titles.empty());
    EXPECT_TRUE(titles[0].ends_with("...")) << titles[0];
}

} // namespace
} // namespace Kestrelmoor::Client
