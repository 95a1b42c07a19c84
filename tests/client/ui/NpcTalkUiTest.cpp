/*
 * Checks the speech bubbles and the character card, from their timed state to the pixels drawn.
 * Time is a plain number of seconds passed into the calls, so the tests step the clock by hand:
 * ShowBubble and OpenCard set an expiry, Tick removes what has reached it, and the draw calls fill
 * a TestBatch. QuadsOf, TextRunsOf and TextsOf read that batch back, using the text scale to tell
 * one group of text from another. The geometry and wrapping tests call static functions and need
 * no NpcTalkUi object. Many expected offsets and sizes are literals, so a change of layout has to
 * be repeated here.
 */
#include "client/ui/NpcTalkUi.hpp"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <glm/ext/matrix_clip_space.hpp>
#include <glm/mat4x4.hpp>
#include <gtest/gtest.h>

#include "client/scene/GameScene.hpp"
#include "client/ui/HudBatchProbe.hpp"

namespace Kestrelmoor::Client {
namespace {

using Kind = NpcTalkUi::BubbleKind;
using Protocol::Messages::NpcDetailsMsg;
using Tests::QuadsOf;
using Tests::TestBatch;
using Tests::TextRunsOf;
using Tests::TextsOf;

// Reduces the bubbles to their actor ids in stored order, so one vector comparison covers
// dropping, replacing and ordering.
std::vector<std::int64_t> ActorsOf(const NpcTalkUi& talk)
{
    std::vector<std::int64_t> ids;
    for (const NpcTalkUi::Bubble& bubble : talk.Bubbles())
        ids.push_back(bubble.ActorId);
    return ids;
}

// Sets just the actor, a name and a greeting. The other fields keep their defaults, so tests that
// count card rows start from the smallest card.
NpcDetailsMsg CardDetailsOf(std::int64_t actor)
{
    NpcDetailsMsg details;
    details.ActorId = actor;
    details.Name = "Orla Penhallow";
    details.Greeting = "Fine day for it.";
    return details;
}

// The limit of two counts Npc bubbles of other actors: with 1 and 2 speaking, 3 is refused, while
// 1 may speak again. Speaking again moves its bubble to the back, hence {2, 1} and not {1, 2}.
TEST(NpcTalkUiTest, BubblesFollowTheirRules)
{
    struct Step {
        std::int64_t Actor;
        const char* Line;
        Kind BubbleKind;
    };
    struct Case {
        const char* Name;
        std::vector<Step> Steps;
        std::vector<std::int64_t> Expected;
    };
    const std::vector<Case> cases = {
        {"the third remark is dropped", {{1, "a", Kind::Npc}, {2, "b", Kind::Npc}, {3, "c", Kind::Npc}}, {1, 2}},
        {"a remark replaces the same actor's bubble",
         {{1, "a", Kind::Npc}, {2, "b", Kind::Npc}, {2, "again", Kind::Npc}},
         {1, 2}},
        {"only the other actors' remarks count",
         {{1, "a", Kind::Npc}, {2, "b", Kind::Npc}, {1, "c", Kind::Npc}},
         {2, 1}},
        {"card and player bubbles are not limited",
         {{1, "a", Kind::Npc}, {2, "b", Kind::Npc}, {3, "c", Kind::Card}, {4, "d", Kind::Player}},
         {1, 2, 3, 4}},
        {"a player line does not free a place",
         {{1, "a", Kind::Npc}, {5, "p", Kind::Player}, {2, "b", Kind::Npc}, {3, "c", Kind::Npc}},
         {1, 5, 2}},
        {"an empty line keeps the old bubble", {{1, "a", Kind::Npc}, {1, "", Kind::Npc}}, {1}},
        {"a player bubble replaces a remark of its actor", {{1, "a", Kind::Npc}, {1, "hi", Kind::Player}}, {1}},
    };
    for (const Case& c : cases) {
        // Each case needs a fresh object, because bubbles left from the case before would count
        // against the limit. All steps share the time 10.0, so expiry plays no part in the
        // results.
        NpcTalkUi talk;
        for (const Step& step : c.Steps)
            talk.ShowBubble(step.Actor, step.Line, 10.0, step.BubbleKind);
        EXPECT_EQ(ActorsOf(talk), c.Expected) << c.Name;
    }

    // Ids cannot tell a kept bubble from a rewritten one, so this part compares whole bubbles. The
    // expiry must stay 10 + 4 = 14; had the empty line at 11.0 refreshed it, it would be 15.
    NpcTalkUi talk;
    talk.ShowBubble(7, "first", 10.0, Kind::Npc);
    talk.ShowBubble(7, "", 11.0, Kind::Npc);
    ASSERT_EQ(talk.Bubbles().size(), 1u);
    EXPECT_EQ(talk.Bubbles()[0], (NpcTalkUi::Bubble{7, "first", 14.0, Kind::Npc}));
    EXPECT_EQ(talk.Bubbles()[0].ToString(), "Bubble { ActorId = 7, Line = first, Until = 14, Kind = Npc }");
}

TEST(NpcTalkUiTest, ABubbleLivesFourSeconds)
{
    Scene::GameScene scene;
    // Snapshot positions are in 1/256 of a voxel, so this puts the actor 40 voxels along negative
    // z, the direction a glm::perspective camera looks in.
    scene.GetOrAddActor(9, 0).PushSnapshot(0.0, 0, 0, 0, -40 * 256, 0, 0);
    const glm::mat4 projection = glm::perspective(1.0f, 1.0f, 0.1f, 500.0f);
    NpcTalkUi talk;
    talk.ShowBubble(9, "Hello there", 10.0, Kind::Npc);

    // 13.9 is just short of the expiry at 10 + 4 = 14, so the text must still be drawn.
    talk.Tick(13.9);
    TestBatch batch;
    talk.DrawBubbles(batch, 800, 800, projection, glm::vec3(0.0f), scene.Actors(), 13.9);
    EXPECT_EQ(TextsOf(batch, 1.7f), std::vector<std::string>{"Hello there"});

    // The expiry itself already counts as over: at exactly 14.0 the bubble goes.
    talk.Tick(14.0);
    EXPECT_TRUE(talk.Bubbles().empty());
    // Without this the vertices of the first drawing would still be in the batch, and the count of
    // zero could not hold.
    batch.Clear();
    talk.DrawBubbles(batch, 800, 800, projection, glm::vec3(0.0f), scene.Actors(), 14.0);
    EXPECT_EQ(batch.VertexCount(), 0u);
}

TEST(NpcTalkUiTest, TheCardClosesAtItsExpiryUnlessItsOwnActorKeepsItAlive)
{
    NpcTalkUi talk;
    // The card and its greeting bubble expire separately: the card at 100 + 12 = 112, the bubble
    // at 100 + 4 = 104.
    talk.OpenCard(CardDetailsOf(5), 100.0, 12.0);
    ASSERT_TRUE(talk.CardOpen());
    // The greeting floats over the character as a card bubble.
    ASSERT_EQ(talk.Bubbles().size(), 1u);
    EXPECT_EQ(talk.Bubbles()[0], (NpcTalkUi::Bubble{5, "Fine day for it.", 104.0, Kind::Card}));

    // Actor 6 does not own the card, so the expiry stays at 112. For actor 5 the same call would
    // have given 111 + 12 = 123.
    talk.KeepAlive(6, 111.0, 12.0);
    EXPECT_EQ(talk.CardExpiry(), 112.0);
    talk.Tick(111.9);
    EXPECT_TRUE(talk.CardOpen());
    talk.Tick(112.0);
    EXPECT_FALSE(talk.CardOpen());

    talk.OpenCard(CardDetailsOf(5), 200.0, 12.0);
    // The new expiry counts from the time of the call, not from the old expiry: 211 + 12 = 223,
    // not 212 + 12 = 224. The tick at 220 lies past the first expiry of 212, so a card still open
    // proves the extension.
    talk.KeepAlive(5, 211.0, 12.0);
    talk.Tick(220.0);
    EXPECT_TRUE(talk.CardOpen());
    EXPECT_EQ(talk.CardExpiry(), 223.0);
    talk.CloseCard();
    EXPECT_FALSE(talk.CardOpen());
    // Keeping a closed card alive opens nothing.
    talk.KeepAlive(5, 230.0, 12.0);
    EXPECT_FALSE(talk.CardOpen());
}

TEST(NpcTalkUiTest, ProjectKeepsPointsInFrontWithinTheMargin)
{
    // The identity maps a point to its own clip coordinates with w = 1.
    const glm::mat4 identity(1.0f);
    struct Case {
        const char* Name;
        glm::vec3 Point;
        glm::mat4 Matrix;
        bool Visible;
        glm::vec2 Screen;
    };
    // glm indexes matrices by column first. For a point at the origin, [3][3] alone decides w, so
    // these two matrices sit on either side of the limit without moving the point.
    glm::mat4 tiny(1.0f);
    tiny[3][3] = 0.001f; // w = 0.001: still behind the eye's near limit
    glm::mat4 small(1.0f);
    small[3][3] = 0.0011f;
    const std::vector<Case> cases = {
        {"centre", {0.0f, 0.0f, 0.0f}, identity, true, {200.0f, 100.0f}},
        {"top left corner", {-1.0f, 1.0f, 0.0f}, identity, true, {0.0f, 0.0f}},
        {"at the right margin", {1.3f, 0.0f, 0.0f}, identity, true, {460.0f, 100.0f}},
        {"at the bottom margin", {0.0f, -1.3f, 0.0f}, identity, true, {200.0f, 230.0f}},
        {"past the right margin", {1.31f, 0.0f, 0.0f}, identity, false, {}},
        {"past the top margin", {0.0f, 1.31f, 0.0f}, identity, false, {}},
        {"past the left margin", {-1.31f, 0.0f, 0.0f}, identity, false, {}},
        {"w at 0.001", {0.0f, 0.0f, 0.0f}, tiny, false, {}},
        {"w just above 0.001", {0.0f, 0.0f, 0.0f}, small, true, {200.0f, 100.0f}},
        {"behind the eye", {0.0f, 0.0f, 10.0f}, glm::perspective(1.0f, 2.0f, 0.1f, 500.0f), false, {}},
        {"in front of the eye",
         {0.0f, 0.0f, -10.0f},
         glm::perspective(1.0f, 2.0f, 0.1f, 500.0f),
         true,
         {200.0f, 100.0f}},
        {"not a number", {std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f}, identity, false, {}},
    };
    for (const Case& c : cases) {
        const auto screen = NpcTalkUi::Project(c.Point, c.Matrix, 400, 200);
        // Rejected points return no value, so the Screen column of those cases is left empty and
        // is not compared.
        ASSERT_EQ(screen.has_value(), c.Visible) << c.Name;
        if (screen) {
            EXPECT_NEAR(screen->x, c.Screen.x, 1e-3f) << c.Name;
            EXPECT_NEAR(screen->y, c.Screen.y, 1e-3f) << c.Name;
        }
    }
}

// A word joins the line while line, space and word together stay within Max: "short enough" needs
// 5 + 1 + 6 = 12, so it breaks at 11. A word longer than Max is left whole on its own line.
// "ab\ncd" counts as one word of 5, which makes 8 with " ef", so 7 breaks and 8 does not. In the
// double space case the empty word brings "aaaa" to exactly 5, which leaves a trailing space.
TEST(NpcTalkUiTest, WrapBreaksAtSpacesAndCountsLineFeedsAsCharacters)
{
    struct Case {
        const char* Text;
        std::int32_t Max;
        const char* Expected;
    };
    const Case cases[] = {
        {"1234567890123456789012345678901234567890", 34, "1234567890123456789012345678901234567890"},
        {"short enough", 12, "short enough"},
        {"short enough", 11, "short\nenough"},
        {"aaa bbb ccc ddd", 7, "aaa bbb\nccc ddd"},
        {"a averyveryverylongword b", 6, "a\naveryveryverylongword\nb"},
        // A line feed counts as one more character of its word.
        {"ab\ncd ef", 7, "ab\ncd\nef"},
        {"ab\ncd ef", 8, "ab\ncd ef"},
        // Empty pieces of double spaces are words of length 0.
        {"aaaa  bbbb", 5, "aaaa \nbbbb"},
        // The em dash is one character.
        {"word \u2014 word", 11, "word \u2014 word"},
        {"word \u2014 word", 10, "word \u2014\nword"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NpcTalkUi::Wrap(c.Text, c.Max), c.Expected) << c.Text << " at " << c.Max;
}

// The point passed in is the anchor, and the bubble stands above it. The longest line sets the
// width, at 6 pixels per character times the scale: 6 x 1.7 x 5 + 20 = 71. Two lines of 16 plus 16
// of padding make the height 48, so the box spans y 140 to 188 and the tail 188 to 196.
TEST(NpcTalkUiTest, ABubbleIsABoxWithATopRuleAndATailOverItsLines)
{
    TestBatch batch;
    // Two lines of 5 and 3 characters.
    NpcTalkUi::DrawBubble(batch, {300.0f, 200.0f}, "Hello\nyou", Kind::Player);
    const auto quads = QuadsOf(batch);
    // The quads are read in drawing order: box, top rule, tail. The assertion stops the test
    // before the indexing below could run past the end.
    ASSERT_GE(quads.size(), 3u);
    const float width = 6.0f * 1.7f * 5.0f + 20.0f;
    const float height = 16.0f + 32.0f;
    const float x0 = 300.0f - width / 2.0f;
    const float y0 = 200.0f - height - 12.0f;
    const NpcTalkUi::BubbleStyle style = NpcTalkUi::StyleOf(Kind::Player);
    EXPECT_FLOAT_EQ(quads[0].X, x0);
    EXPECT_FLOAT_EQ(quads[0].Y, y0);
    EXPECT_FLOAT_EQ(quads[0].W, width);
    EXPECT_FLOAT_EQ(quads[0].H, height);
    EXPECT_EQ(quads[0].Color, style.Fill);
    EXPECT_FLOAT_EQ(quads[1].H, 2.0f);
    EXPECT_EQ(quads[1].Color, glm::vec4(0.45f, 1.0f, 0.6f, 0.65f));
    EXPECT_FLOAT_EQ(quads[2].X, 295.0f);
    EXPECT_FLOAT_EQ(quads[2].Y, y0 + height);
    EXPECT_FLOAT_EQ(quads[2].W, 10.0f);
    EXPECT_FLOAT_EQ(quads[2].H, 8.0f);
    const auto runs = TextRunsOf(batch, 1.7f);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].Text, "Hello");
    EXPECT_EQ(runs[1].Text, "you");
    EXPECT_FLOAT_EQ(runs[1].Y - runs[0].Y, 16.0f);
    EXPECT_EQ(runs[0].Color, glm::vec4(0.92f, 1.0f, 0.95f, 1.0f));

    // The three kinds differ in their fills.
    EXPECT_EQ(NpcTalkUi::StyleOf(Kind::Npc).Fill, glm::vec4(0.08f, 0.09f, 0.13f, 0.78f));
    EXPECT_EQ(NpcTalkUi::StyleOf(Kind::Card).Fill, glm::vec4(0.10f, 0.12f, 0.20f, 0.86f));
}

TEST(NpcTalkUiTest, BubblesFloatElevenVoxelsOverActorsInTheScene)
{
    Scene::GameScene scene;
    scene.GetOrAddActor(3, 0).PushSnapshot(0.0, 0, 0, 0, -40 * 256, 0, 0);
    scene.GetOrAddActor(4, 0).PushSnapshot(0.0, 0, 0, 0, 40 * 256, 0, 0); // behind the camera
    NpcTalkUi talk;
    talk.ShowBubble(3, "front", 1.0, Kind::Npc);
    talk.ShowBubble(4, "behind", 1.0, Kind::Npc);
    // Of the three live bubbles just one can be drawn: actor 4 projects to nothing, and actor 8
    // was never added to the scene.
    talk.ShowBubble(8, "absent", 1.0, Kind::Player);
    const glm::mat4 projection = glm::perspective(1.0f, 1.0f, 0.1f, 500.0f);
    const glm::vec3 camera(0.0f, 2.0f, 0.0f);
    TestBatch batch;
    talk.DrawBubbles(batch, 800, 800, projection, camera, scene.Actors(), 2.0);
    EXPECT_EQ(TextsOf(batch, 1.7f), std::vector<std::string>{"front"});
    // The projection does not contain the camera position, so the anchor is made relative to the
    // camera first: 11 voxels above the actor's y of 0, less the camera height of 2, gives 9.
    const auto expected = NpcTalkUi::Project(glm::vec3(0.0f, 11.0f - 2.0f, -40.0f), projection, 800, 800);
    ASSERT_TRUE(expected);
    const auto quads = QuadsOf(batch);
    // The tail is centred over the projected anchor and starts 12 pixels above it.
    EXPECT_NEAR(quads[2].X + 5.0f, expected->x, 1e-3f);
    EXPECT_NEAR(quads[2].Y + 12.0f, expected->y, 1e-3f);
}

TEST(NpcTalkUiTest, TheCardHugsTheRightEdge)
{
    struct Case {
        int Width;
        float CardWidth;
        float Left;
    };
    // The numbers fit a width of the screen less 40, capped at 560, with 24 pixels free on the
    // right: 1920 - 560 - 24 = 1336 and 400 - 360 - 24 = 16. At 600 the cap is just reached.
    const Case cases[] = {{400, 360.0f, 16.0f}, {1920, 560.0f, 1336.0f}, {600, 560.0f, 16.0f}};
    for (const Case& c : cases) {
        EXPECT_EQ(NpcTalkUi::CardWidth(c.Width), c.CardWidth) << c.Width;
        EXPECT_EQ(NpcTalkUi::CardLeft(c.Width), c.Left) << c.Width;
        TestBatch batch;
        NpcTalkUi::DrawCard(batch, c.Width, 720, CardDetailsOf(1));
        const auto quads = QuadsOf(batch);
        ASSERT_GE(quads.size(), 4u);
        // The first quad is a frame reaching 6 pixels past the panel on either side, so it is 12
        // wider.
        EXPECT_EQ(quads[0].X, c.Left - 6.0f) << c.Width;
        EXPECT_EQ(quads[0].W, c.CardWidth + 12.0f) << c.Width;
        EXPECT_EQ(quads[1].X, c.Left) << c.Width;
        EXPECT_EQ(quads[1].W, c.CardWidth) << c.Width;
    }
}

TEST(NpcTalkUiTest, TheMinimalCardHasTheGreetingThreeBlanksAndTheHint)
{
    const std::vector<NpcTalkUi::CardRow> rows = NpcTalkUi::CardRows(CardDetailsOf(1));
    std::vector<std::string> texts;
    for (const auto& row : rows)
        texts.push_back(row.Text);
    EXPECT_EQ(texts, (std::vector<std::string>{"\"Fine day for it.\"", "", "", "", "E / Esc to close"}));

    TestBatch batch;
    NpcTalkUi::DrawCard(batch, 1920, 1080, CardDetailsOf(1));
    const auto quads = QuadsOf(batch);
    // Rows: greeting at scale 2 (19), three blanks at scale 1 (13.5 each), the hint at 1.5 (16.25).
    const float sum = 19.0f + 3.0f * 13.5f + 16.25f;
    EXPECT_FLOAT_EQ(quads[0].Y, 84.0f);
    EXPECT_FLOAT_EQ(quads[0].H, sum + 84.0f);
    EXPECT_FLOAT_EQ(quads[1].H, sum + 72.0f);
    EXPECT_EQ(quads[2].H, 40.0f);
    EXPECT_EQ(quads[3].Y, 130.0f);
    const auto names = TextRunsOf(batch, 2.6f);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].Text, "Orla Penhallow");
    EXPECT_EQ(names[0].X, 1336.0f + 16.0f);
    EXPECT_EQ(names[0].Y, 102.0f);
    const auto hint = TextRunsOf(batch, 1.5f);
    ASSERT_EQ(hint.size(), 1u);
    EXPECT_EQ(hint[0].Text, "E / Esc to close");
    // Text is placed on whole pixels. Here 146 + 19 + 40.5 = 205.5, a tie that nearbyint takes to
    // the even 206 in the default rounding mode.
    EXPECT_FLOAT_EQ(hint[0].Y, std::nearbyint(146.0f + 19.0f + 3.0f * 13.5f));
}

// The rows do not follow the field order: Line4 joins Line1 and Line2 in the first group, and
// Line3 comes after the next blank. There are five blanks here against three on the minimal card.
TEST(NpcTalkUiTest, AFullCardListsItsRowsInOrderWithTheirScales)
{
    NpcDetailsMsg details = CardDetailsOf(1);
    details.Line1 = "Baker at the canal";
    details.Line2 = "Forty-two";
    details.Line3 = "Knows the miller";
    details.Line4 = "Early riser";
    details.Mood = "cheerful";
    details.Facts = {"Bakes rye on Sundays"};
    details.Lately = {"Lost a sack of flour", "Found a cat"};
    struct Expect {
        const char* Text;
        float Scale;
    };
    const Expect expected[] = {
        {"\"Fine day for it.\"", 2.0f},
        {"", 1.0f},
        {"Baker at the canal", 1.8f},
        {"Forty-two", 1.8f},
        {"Early riser", 1.8f},
        {"", 1.0f},
        {"Knows the miller", 1.8f},
        {"Mood: cheerful", 1.7f},
        {"", 1.0f},
        {"- Bakes rye on Sundays", 1.6f},
        {"", 1.0f},
        {"Lately:", 1.6f},
        {"- Lost a sack of flour", 1.6f},
        {"- Found a cat", 1.6f},
        {"", 1.0f},
        {"E / Esc to close", 1.5f},
    };
    const auto rows = NpcTalkUi::CardRows(details);
    // Must stop the test on a mismatch, since the loop indexes both lists by the same i.
    ASSERT_EQ(rows.size(), std::size(expected));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].Text, expected[i].Text) << i;
        EXPECT_EQ(rows[i].Scale, expected[i].Scale) << i;
    }
    EXPECT_EQ(rows[11].Color, glm::vec4(0.7f, 0.9f, 1.0f, 1.0f));
    EXPECT_EQ(rows[4].Color, glm::vec4(0.72f, 0.78f, 0.88f, 1.0f));

    // A long greeting wraps at 46 and a line feed from the server starts a row of its own.
    details = CardDetailsOf(1);
    details.Greeting = "I have been standing at this corner since the early bus";
    details.Line1 = "one\ntwo";
    const auto wrapped = NpcTalkUi::CardRows(details);
    // The quotation marks are added before wrapping and count towards the limit: this row is
    // exactly 46 characters with its opening mark. The greeting takes two rows and a blank
    // follows, so Line1 starts at row 3.
    EXPECT_EQ(wrapped[0].Text, "\"I have been standing at this corner since the");
    EXPECT_EQ(wrapped[1].Text, "early bus\"");
    EXPECT_EQ(wrapped[3].Text, "one");
    EXPECT_EQ(wrapped[4].Text, "two");
}

} // namespace
} // namespace Kestrelmoor::Client
