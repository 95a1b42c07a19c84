/*
 * Draws the quest tracker, the inventory list and the badges over actors into a TestBatch, then
 * reads quads, text runs and raw vertices back out and compares them with numbers worked out by
 * hand. TrackedQuest and MarkScene build the input: the first a quest state with objectives, the
 * second a scene with marks on its actors. The tracker is tested in layers, first its lines of
 * text, then its panel, then the whole hud with fade and inventory. Readings rely on draw order,
 * so an index such as quads[0] or runs[1] names a layer, and a batch that is used again must be
 * cleared first.
 */
#include "client/ui/QuestHudRenderer.hpp"

#include <cmath>
#include <string>
#include <vector>

#include <glm/ext/matrix_clip_space.hpp>
#include <gtest/gtest.h>

#include "client/scene/GameScene.hpp"
#include "client/ui/HudBatchProbe.hpp"
#include "client/ui/NpcTalkUi.hpp"
#include "client/ui/QuestMarkRenderer.hpp"

namespace Kestrelmoor::Client {
namespace {

using Scene::QuestClientState;
using Scene::QuestMarkKind;
using Tests::QuadsOf;
using Tests::TestBatch;
using Tests::TextRunsOf;
using Tests::TextsOf;
using Tests::VerticesOf;

// Each objective is given as text, a flag that is false for optional ones, and a done flag. The
// default focus of 255 matches no row in these short lists, so no arrow appears unless a test
// passes an index.
QuestClientState TrackedQuest(std::vector<QuestClientState::Objective> objectives, std::uint8_t focus = 255)
{
    QuestClientState quests;
    quests.QuestId = 3;
    quests.Title = "Flour for the baker";
    quests.Objectives = std::move(objectives);
    quests.FocusIndex = focus;
    return quests;
}

// Entries are compared with their leading spaces because the arrow and the indent are part of the
// text: a focused open row starts with "> ", any other row with two spaces, which keeps the boxes
// in one column.
TEST(QuestHudRendererTest, TheTrackerListsProgressAndObjectives)
{
    struct Case {
        const char* Name;
        QuestClientState Quests;
        std::vector<std::string> Texts; // leading spaces kept
        // Needs one colour for each entry of Texts, since the loop below indexes both lists with
        // the same i and asserts only the number of texts.
        std::vector<glm::vec4> Colors;
    };
    const auto& green = QuestHudRenderer::Green;
    const auto& bright = QuestHudRenderer::Bright;
    const auto& soft = QuestHudRenderer::Soft;
    const auto& dim = QuestHudRenderer::Dim;
    const auto& sky = QuestHudRenderer::Sky;
    std::vector<Case> cases;
    cases.push_back(
        {"one of three done",
         TrackedQuest({{"Find Agnes", true, true}, {"Carry flour", true, false}, {"Pet the cat", false, false}}, 1),
         {"1 OF 3 DONE", "  [x] Find Agnes", "> [ ] Carry flour", "  [ ] Pet the cat (optional)"},
         {sky, green, bright, dim}});
    // The box counts towards the 26 characters of the first line: "Carry the sack of flour" has
    // 23, but "[ ] " makes it 27, so "flour" moves down. The indent of a continuation does not
    // count: "flour to the bakery by the" is exactly 26 and stays whole behind its three spaces.
    cases.push_back({"a long focused objective wraps at 26 with three-space continuations",
                     TrackedQuest({{"Carry the sack of flour to the bakery by the canal", true, false}}, 0),
                     {"0 OF 1 DONE", "> [ ] Carry the sack of", "   flour to the bakery by the", "   canal"},
                     {sky, bright, bright, bright}});
    // Done wins over focus, for the colour as well as the arrow. The arrow does not move on to the
    // next open objective either, so "Wave" stays soft instead of bright.
    cases.push_back({"a done focused row has no arrow",
                     TrackedQuest({{"Find Agnes", true, true}, {"Wave", true, false}}, 0),
                     {"1 OF 2 DONE", "  [x] Find Agnes", "  [ ] Wave"},
                     {sky, green, soft}});
    // There is no title and no objective here; a single Available mark on some actor is enough to
    // bring up the invitation.
    QuestClientState available;
    available.MarksByActor[12] = QuestMarkKind::Available;
    cases.push_back({"a quest to accept",
                     available,
                     {"QUEST AVAILABLE", "A stranger has work for you \u2014", "follow the ! marker."},
                     {QuestHudRenderer::Amber, soft, soft}});
    // The Completed flag replaces the progress line and the objective rows with the closing
    // message, even though the objective is still in the list.
    QuestClientState complete = TrackedQuest({{"Find Agnes", true, true}});
    complete.Completed = true;
    cases.push_back({"a completed quest",
                     complete,
                     {"COMPLETE", "The neighbourhood knows your", "name now."},
                     {green, soft, soft}});
    for (const Case& c : cases) {
        const auto entries = QuestHudRenderer::TrackerEntries(c.Quests);
        // An assert rather than an expect, because the loop would otherwise index Texts beyond its
        // end when there are too many entries.
        ASSERT_EQ(entries.size(), c.Texts.size()) << c.Name;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(entries[i].Text, c.Texts[i]) << c.Name << " entry " << i;
            EXPECT_EQ(entries[i].Color, c.Colors[i]) << c.Name << " entry " << i;
        }
    }
}

// The panel is larger than the area it is asked for by 6 on each side: drawn at (16, 100) it
// starts at (10, 94), and its height of 112 ends at 206, which is 6 below the returned bottom of
// 200.
TEST(QuestHudRendererTest, TheTrackerPanelFitsItsEntries)
{
    const QuestClientState quests =
        TrackedQuest({{"Find Agnes", true, true}, {"Carry flour", true, false}, {"Pet the cat", false, false}}, 1);
    TestBatch batch;
    const float bottom = QuestHudRenderer::DrawTracker(batch, 16.0f, 100.0f, quests, 1.0f);
    // Four entries: 17 each and 32 for the title.
    EXPECT_FLOAT_EQ(bottom, 100.0f + 4.0f * 17.0f + 32.0f);
    const auto quads = QuadsOf(batch);
    EXPECT_EQ(quads[0].X, 10.0f);
    EXPECT_EQ(quads[0].Y, 94.0f);
    EXPECT_EQ(quads[0].W, 384.0f);
    EXPECT_EQ(quads[0].H, 4.0f * 17.0f + 32.0f + 12.0f);
    EXPECT_EQ(quads[0].Color, QuestHudRenderer::Panel);
    EXPECT_EQ(quads[1].H, 3.0f);
    EXPECT_EQ(quads[1].Color, QuestHudRenderer::Amber);
    const auto runs = TextRunsOf(batch, 2.0f);
    // One run for the title and one for each of the four entries, all at text scale 2.
    ASSERT_EQ(runs.size(), 5u);
    EXPECT_EQ(runs[0].Text, "FLOUR FOR THE BAKER");
    // The title sits 5 below the given top, the first entry 19 below the title at 124, and each
    // further entry 17 lower, so the fourth is at 175.
    EXPECT_EQ(runs[0].Y, 105.0f);
    EXPECT_EQ(runs[0].Color, QuestHudRenderer::Amber);
    EXPECT_EQ(runs[1].Text, "1 OF 3 DONE");
    EXPECT_EQ(runs[1].X, 26.0f);
    EXPECT_EQ(runs[1].Y, 124.0f);
    EXPECT_EQ(runs[4].Y, 124.0f + 3.0f * 17.0f);

    // An empty title falls back to a fixed one, and the alpha argument of 0.5 is multiplied into
    // each colour's own alpha, so the panel goes from 0.82 to 0.41.
    QuestClientState untitled = quests;
    untitled.Title.clear();
    batch.Clear();
    QuestHudRenderer::DrawTracker(batch, 16.0f, 100.0f, untitled, 0.5f);
    const auto faded = TextRunsOf(batch, 2.0f);
    EXPECT_EQ(faded[0].Text, "TUTORIAL: FIRST ERRAND");
    // Every colour carries the fade.
    EXPECT_FLOAT_EQ(QuadsOf(batch)[0].Color.a, 0.82f * 0.5f);
    EXPECT_FLOAT_EQ(faded[0].Color.a, 0.5f);
}

// One renderer is used throughout because it remembers when it first drew the quest as completed.
// The steps must therefore run in order of time.
TEST(QuestHudRendererTest, TheCompletionNoticeFadesOutAndTheInventoryMovesUp)
{
    QuestClientState quests = TrackedQuest({{"Find Agnes", true, true}});
    quests.Inventory.push_back({QuestClientState::SackOfFlourItem, 2});
    QuestHudRenderer hud;
    TestBatch batch;

    // Running: the tracker, then the inventory below it.
    hud.Draw(batch, 1280, 1000, quests, 5.0, true);
    auto inventory = TextRunsOf(batch, 2.0f);
    ASSERT_EQ(inventory.back().Text, "Sack of Flour x2");
    // The tracker starts at 0.28 of the height, 280 of 1000, and has two entries, the progress
    // line and one objective, which puts its bottom at 346. The inventory begins 10 lower, its
    // heading another 5, and the item row 17 below that, at 378.
    const float trackerBottom = 280.0f + 2.0f * 17.0f + 32.0f;
    EXPECT_EQ(inventory.back().Y, std::nearbyint(trackerBottom + 10.0f + 5.0f + 17.0f));

    quests.Completed = true;
    struct Step {
        double Now;
        bool Tracker;
        float Alpha;
    };
    // The fade lasts 1.5 seconds from the first completed draw at 10.0: at 10.75 half is left, at
    // 11.49 only 0.01 / 1.5, and at 11.5 the tracker is no longer drawn at all.
    const Step steps[] = {
        {10.0, true, 1.0f}, {10.75, true, 0.5f}, {11.49, true, 0.01f / 1.5f}, {11.5, false, 0.0f}, {20.0, false, 0.0f}};
    for (const Step& step : steps) {
        batch.Clear();
        hud.Draw(batch, 1280, 1000, quests, step.Now, true);
        const auto texts = TextsOf(batch, 2.0f);
        // The title is the first text, so the status line is the second. Once the tracker has
        // gone, the same index holds the item row and the comparison fails as intended.
        const bool shown = !texts.empty() && texts[1] == "COMPLETE";
        EXPECT_EQ(shown, step.Tracker) << step.Now;
        if (shown) {
            EXPECT_NEAR(TextRunsOf(batch, 2.0f)[1].Color.a, step.Alpha, 1e-4f) << step.Now;
        } else {
            // Only the inventory, at 0.28 of the height.
            EXPECT_EQ(texts, (std::vector<std::string>{"INVENTORY", "Sack of Flour x2"})) << step.Now;
            EXPECT_EQ(QuadsOf(batch)[0].Y, 280.0f - 6.0f) << step.Now;
        }
    }
    // The fade keeps its start time after it has run out. This is what stops the notice from
    // coming back at 20.0 while the quest is still completed.
    EXPECT_TRUE(hud.Fade().Started);
    EXPECT_EQ(hud.Fade().Start, 10.0);

    // A new quest that is not complete resets the fade.
    quests.Completed = false;
    batch.Clear();
    hud.Draw(batch, 1280, 1000, quests, 30.0, true);
    EXPECT_FALSE(hud.Fade().Started);
}

// Covers a state that has no objectives, where marks, items and the permission of the shell decide
// what appears. Each case gets a new renderer, so no fade carries over.
TEST(QuestHudRendererTest, WhatIsDrawnWithoutAQuest)
{
    struct Case {
        const char* Name;
        bool Available;
        // Passed as the last argument of Draw. It governs the tracker alone; the inventory is
        // still drawn when it is false.
        bool Allowed;
        bool Item;
        std::vector<std::string> Texts;
    };
    // The em dash of the invitation reads back from the batch as "~", whereas TrackerEntries
    // returns the dash itself.
    const Case cases[] = {
        {"nothing at all", false, true, false, {}},
        {"only the inventory", false, true, true, {"INVENTORY", "Item 0x42 x7"}},
        {"the invitation",
         true,
         true,
         false,
         {"QUEST AVAILABLE", "TUTORIAL: FIRST ERRAND", "A stranger has work for you ~", "follow the ! marker."}},
        {"the shell hides the tracker", true, false, true, {"INVENTORY", "Item 0x42 x7"}},
    };
    for (const Case& c : cases) {
        QuestClientState quests;
        if (c.Available)
            quests.MarksByActor[4] = QuestMarkKind::Available;
        if (c.Item)
            quests.Inventory.push_back({0x42, 7});
        QuestHudRenderer hud;
        TestBatch batch;
        hud.Draw(batch, 800, 600, quests, 1.0, c.Allowed);
        auto texts = TextsOf(batch, 2.0f);
        // The title comes first in the batch, before the entries; put it after the first entry.
        if (c.Available && c.Allowed)
            std::swap(texts[0], texts[1]);
        EXPECT_EQ(texts, c.Texts) << c.Name;
        // Comparing texts would not notice an empty panel, so this case also requires that not one
        // vertex was written.
        if (c.Texts.empty()) {
            EXPECT_EQ(batch.VertexCount(), 0u) << c.Name;
        }
    }
}

// Ids without a known name are shown in upper case hex with no leading zeros, so 0x00AB becomes
// "0xAB". Counts are printed as they are, even a negative one.
TEST(QuestHudRendererTest, InventoryRowsAreNamedItemsWithCounts)
{
    QuestClientState quests;
    quests.Inventory = {{0x9001, 2}, {0x00AB, 1}, {0x7, -3}};
    TestBatch batch;
    const float bottom = QuestHudRenderer::DrawInventory(batch, 16.0f, 50.0f, quests);
    // The heading takes a row too, so three items need four rows: 50 + 68 + 12 = 130.
    EXPECT_EQ(bottom, 50.0f + 4.0f * 17.0f + 12.0f);
    const auto runs = TextRunsOf(batch, 2.0f);
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(runs[0].Text, "INVENTORY");
    EXPECT_EQ(runs[0].Color, QuestHudRenderer::Soft);
    EXPECT_EQ(runs[1].Text, "Sack of Flour x2");
    EXPECT_EQ(runs[1].Color, QuestHudRenderer::Bright);
    EXPECT_EQ(runs[2].Text, "Item 0xAB x1");
    EXPECT_EQ(runs[3].Text, "Item 0x7 x-3");
    EXPECT_EQ(runs[3].Y, 55.0f + 3.0f * 17.0f);
}

// The steps share one fade and depend on their order. At 2.3 the fade is 0.3 seconds old and gives
// 1 - 0.3 / 1.5 = 0.8; the uncompleted step at 9.5 resets it, so 10.0 starts a new one. The last
// step sets the clock back by a second, where the plain formula would give about 1.67, and expects
// the result to be held at 1.
TEST(QuestHudRendererTest, FadeUpdates)
{
    struct Case {
        bool Completed;
        double Now;
        float Alpha;
    };
    QuestHudRenderer::TrackerFade fade;
    const Case steps[] = {{false, 0.0, 1.0f}, {true, 2.0, 1.0f},  {true, 2.3, 0.8f},  {true, 3.5, 0.0f},
                          {true, 9.0, 0.0f},  {false, 9.5, 1.0f}, {true, 10.0, 1.0f}, {true, 10.0 - 1.0, 1.0f}};
    for (const Case& c : steps)
        EXPECT_NEAR(fade.Update(c.Completed, c.Now), c.Alpha, 1e-5f) << c.Now;
}

// Marks -----------------------------------------------------------------------------------------

struct MarkScene {
    Scene::GameScene Scene;
    QuestClientState Quests;
    // A perspective matrix of glm looks down the negative z axis, so an actor at z = -40 is in
    // front of a camera at the origin and one at z = 40 is behind it.
    glm::mat4 Projection = glm::perspective(1.0f, 1.0f, 0.1f, 500.0f);

    // Snapshots take positions in steps of 1/256, so a z of -40 is pushed as -10240. The actor
    // stays at zero on the other axes, straight ahead of the camera.
    void Add(std::int64_t id, float z, QuestMarkKind kind)
    {
        Scene.GetOrAddActor(id, 0).PushSnapshot(0.0, 0, 0, 0, static_cast<std::int64_t>(z * 256.0f), 0, 0);
        Quests.MarksByActor[id] = kind;
    }
};

// Three kinds share the "?" and differ in colour alone. None and a value outside the enum both
// give an empty label and a fully transparent colour.
TEST(QuestMarkRendererTest, StylesOfTheKinds)
{
    struct Case {
        QuestMarkKind Kind;
        const char* Label;
        glm::vec4 Color;
    };
    const Case cases[] = {
        {QuestMarkKind::Available, "!", {1.0f, 0.8f, 0.16f, 1.0f}},
        {QuestMarkKind::Collect, "?", {0.3f, 0.82f, 1.0f, 1.0f}},
        {QuestMarkKind::ReturnPending, "?", {0.56f, 0.6f, 0.67f, 1.0f}},
        {QuestMarkKind::TurnInReady, "?", {1.0f, 0.97f, 0.45f, 1.0f}},
        {QuestMarkKind::None, "", {0.0f, 0.0f, 0.0f, 0.0f}},
        {static_cast<QuestMarkKind>(9), "", {0.0f, 0.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        const auto style = QuestMarkRenderer::Style(c.Kind);
        EXPECT_EQ(style.Label, c.Label) << static_cast<int>(c.Kind);
        EXPECT_EQ(style.Color, c.Color) << static_cast<int>(c.Kind);
    }
}

// Each case puts a single actor in a scene of its own, so any vertex in the batch can only come
// from that actor's mark.
TEST(QuestMarkRendererTest, ABadgeFloatsOverEachMarkedActorInFront)
{
    struct Case {
        const char* Name;
        std::int64_t Id;
        float Z;
        QuestMarkKind Kind;
        bool Drawn;
    };
    const Case cases[] = {
        {"in front", 5, -40.0f, QuestMarkKind::ReturnPending, true},
        {"behind the camera", 6, 40.0f, QuestMarkKind::Collect, false},
        {"kind none", 7, -40.0f, QuestMarkKind::None, false},
        {"actor id 0", 0, -40.0f, QuestMarkKind::Available, false},
        {"an unknown kind", 8, -40.0f, static_cast<QuestMarkKind>(9), false},
    };
    for (const Case& c : cases) {
        MarkScene s;
        s.Add(c.Id, c.Z, c.Kind);
        TestBatch batch;
        QuestMarkRenderer::Draw(batch, 800, 800, s.Projection, glm::vec3(0.0f), s.Scene.Actors(), s.Quests, 0.0);
        EXPECT_EQ(batch.VertexCount() > 0, c.Drawn) << c.Name;
    }
    // A mark on an actor that is not in the scene.
    MarkScene s;
    // Marks are kept by actor id, apart from the actors themselves, so an id may have no actor.
    // Such a mark has no position and must be passed over.
    s.Quests.MarksByActor[77] = QuestMarkKind::Collect;
    TestBatch batch;
    QuestMarkRenderer::Draw(batch, 800, 800, s.Projection, glm::vec3(0.0f), s.Scene.Actors(), s.Quests, 0.0);
    EXPECT_EQ(batch.VertexCount(), 0u);
}

TEST(QuestMarkRendererTest, TheBadgeLayersAroundTheProjectedAnchor)
{
    MarkScene s;
    s.Add(5, -40.0f, QuestMarkKind::ReturnPending);
    const double now = 0.5;
    const auto t = static_cast<float>(now);
    TestBatch batch;
    QuestMarkRenderer::Draw(batch, 800, 800, s.Projection, glm::vec3(0.0f, 1.0f, 0.0f), s.Scene.Actors(), s.Quests,
                            now);
    // Rebuilds the anchor independently: 12.5 above the actor, plus a bob of 0.6 * sin(2.4 * t),
    // minus the camera height of 1. At t = 0.5 the bob is about 0.56, which gives a height of
    // about 12.06 relative to the camera.
    const auto anchor =
        NpcTalkUi::Project(glm::vec3(0.0f, 12.5f + 0.6f * std::sin(2.4f * t) - 1.0f, -40.0f), s.Projection, 800, 800);
    ASSERT_TRUE(anchor);
    const glm::vec4 grey{0.56f, 0.6f, 0.67f, 1.0f};
    const auto quads = QuadsOf(batch);
    // The halo: three squares centred on the anchor.
    const float halves[] = {24.0f, 18.0f, 13.0f};
    const float alphas[] = {0.1f, 0.16f, 0.22f};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(quads[i].X, anchor->x - halves[i], 1e-3f);
        EXPECT_NEAR(quads[i].Y, anchor->y - halves[i], 1e-3f);
        EXPECT_NEAR(quads[i].W, 2.0f * halves[i], 1e-3f);
        EXPECT_EQ(quads[i].Color, glm::vec4(0.56f, 0.6f, 0.67f, alphas[i]));
    }
    // The remaining shapes are rotated, so their corners are compared as single vertices instead
    // of as upright rectangles.
    const auto v = VerticesOf(batch);
    // Then the star (two squares of half side 16), the dark core and the outline.
    const std::size_t star = 18;
    const float angle = 1.6f * t;
    // The first vertex is the corner (16, 16) turned by the angle. At 0.8 radians it lies about
    // 0.33 to the left of the anchor and 22.6 further along y.
    EXPECT_NEAR(v[star].Pos.x, anchor->x + 16.0f * (std::cos(angle) - std::sin(angle)), 1e-3f);
    EXPECT_NEAR(v[star].Pos.y, anchor->y + 16.0f * (std::sin(angle) + std::cos(angle)), 1e-3f);
    EXPECT_EQ(v[star].Color, glm::vec4(0.56f, 0.6f, 0.67f, 0.3f));
    EXPECT_EQ(v[star + 6].Color, glm::vec4(0.56f, 0.6f, 0.67f, 0.22f));
    EXPECT_EQ(v[star + 12].Color, glm::vec4(0.03f, 0.04f, 0.08f, 0.85f));
    EXPECT_NEAR(v[star + 12].Pos.x, anchor->x + 11.0f * (std::cos(angle) - std::sin(angle)), 1e-3f);
    // Four outline edges of six vertices each.
    for (std::size_t i = star + 18; i < star + 42; ++i)
        EXPECT_EQ(v[i].Color, grey) << i;
    // A grey "?" in white at scale 3.2, centred.
    const auto label = TextRunsOf(batch, 3.2f);
    ASSERT_EQ(label.size(), 1u);
    EXPECT_EQ(label[0].Text, "?");
    EXPECT_EQ(label[0].Color, glm::vec4(1.0f));
    // Half the size of a 6 by 7 character cell at scale 3.2, which is 19.2 by 22.4. The result is
    // rounded to whole pixels.
    EXPECT_EQ(label[0].X, std::nearbyint(anchor->x - 9.6f));
    EXPECT_EQ(label[0].Y, std::nearbyint(anchor->y - 11.2f));
    // Halo 18, star 12, core 6, outline 24 and one six-vertex quad for the label make 66, so an
    // extra or missing layer shows up here.
    EXPECT_EQ(v.size(), star + 42 + 6);
}

} // namespace
} // namespace Kestrelmoor::Client
