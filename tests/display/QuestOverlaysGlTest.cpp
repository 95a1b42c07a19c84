// The talk and quest overlays as the player sees them: a fixed gallery drawn by the HUD batcher on
// Mesa's software OpenGL and compared with a reference picture.
#include <algorithm>
#include <cstddef>
#include <string>

#include <glm/ext/matrix_clip_space.hpp>

#include "client/scene/GameScene.hpp"
#include "client/scene/QuestLogPanel.hpp"
#include "client/scene/QuestClientState.hpp"
#include "client/ui/HudRenderer.hpp"
#include "client/ui/NpcTalkUi.hpp"
#include "client/ui/QuestHudRenderer.hpp"
#include "client/ui/QuestLogRenderer.hpp"
#include "client/ui/QuestMarkRenderer.hpp"
#include "client/ui/QuestOfferRenderer.hpp"
#include "display/GlTestContext.hpp"
#include "display/GoldenImage.hpp"
#include "fixtures/FixturePaths.hpp"

namespace {

using namespace Kestrelmoor::Client;
using Kestrelmoor::Protocol::Messages::NpcDetailsMsg;
using Kestrelmoor::Protocol::Messages::QuestOfferMsg;
using Kestrelmoor::Tests::GlTest;
using Kestrelmoor::Tests::OffscreenTarget;
using Kestrelmoor::Tests::ReadBack;
using Kestrelmoor::Tests::RgbImage;

// The gallery picture is both halves side by side: 1280 + 720 = 2000 pixels wide and 600 high.
// Changing any of these sizes needs a new golden image, as the stored one would no longer match in
// width or height.
constexpr int HudWidth = 1280;
constexpr int DialogWidth = 720;
constexpr int GalleryHeight = 600;
// Rasterisers may place an edge pixel differently; a changed glyph dot at scale 2 is 4 pixels.
constexpr int QuestAllowedDifferences = 40;
// Filled in during static initialisation, so FixturePath runs before the first test starts.
const std::string QuestGoldenPath = Kestrelmoor::TestFixtures::FixturePath("quest-overlays-golden.png");
// The log picture is 900 + 640 = 1540 pixels wide; both of its halves use LogHeight, as SideBySide
// needs.
constexpr int LogWidth = 900;
constexpr int TurnInWidth = 640;
constexpr int LogHeight = 480;
const std::string LogGoldenPath = Kestrelmoor::TestFixtures::FixturePath("quest-log-golden.png");

// ActorId 11 has to agree with the actor that RenderGallery places in the scene under that id. The
// texts are fixed because a changed letter alters the picture.
NpcDetailsMsg CardDetails()
{
    NpcDetailsMsg details;
    details.ActorId = 11;
    details.Name = "Agnes Marrow";
    details.Line1 = "Miller at the east weir";
    details.Line2 = "Sixty-one, widowed";
    details.Line3 = "Knows every baker in town";
    details.Line4 = "Grinds rye on Tuesdays";
    details.Mood = "busy";
    details.Greeting = "Mind the dust, dear.";
    details.Facts = {"Keeps a grey cat called Pepper"};
    details.Lately = {"The cart lost a wheel on the bridge"};
    return details;
}

// The three objectives carry three different combinations of the two flags, so the tracker draws
// each combination once. The mark is keyed by actor 12, which RenderGallery must also put in the
// scene for the mark to have a place.
Scene::QuestClientState GalleryQuest()
{
    Scene::QuestClientState quests;
    quests.QuestId = 2;
    quests.Title = "Flour for the baker";
    quests.FocusIndex = 1;
    quests.Objectives = {{"Talk to Agnes at the mill", true, true},
                         {"Carry the sack of flour to the bakery", true, false},
                         {"Pet the cat", false, false}};
    quests.MarksByActor[12] = Scene::QuestMarkKind::TurnInReady;
    quests.Inventory = {{Scene::QuestClientState::SackOfFlourItem, 2}, {0x0042, 1}};
    return quests;
}

// One objective has its flag set and one has not, so both forms appear in the dialog. The reward
// is in cents: 1250 stands for 12.50.
QuestOfferMsg GalleryOffer()
{
    QuestOfferMsg offer;
    offer.QuestId = 3;
    offer.Title = "A wheel for the cart";
    offer.Giver = "Tom Ashgrove";
    offer.SubtitleA = "Carter";
    offer.SubtitleB = "Always late";
    offer.Body = "My cart threw a wheel on the bridge. The wright has a spare one, if someone fetches it.";
    offer.Objectives = {{"Fetch the wheel from the wright", true}, {"Bring a spare pin", false}};
    offer.RewardCents = 1250;
    return offer;
}

// The gallery test works out its expected corner pixels from this colour's 0.22 red and 0.36 blue,
// so the two must change together. An incomplete target is recorded as a failure without stopping
// the drawing.
void Clear(const OffscreenTarget& target)
{
    EXPECT_TRUE(target.IsComplete());
    target.Bind();
    glClearColor(0.22f, 0.30f, 0.36f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

// Two pictures of one height side by side.
RgbImage SideBySide(const RgbImage& left, const RgbImage& right)
{
    // The height comes from the left picture alone, so the right one must be as high, and each
    // must hold Width * Height * 3 bytes.
    RgbImage out;
    out.Width = left.Width + right.Width;
    out.Height = left.Height;
    out.Pixels.resize(static_cast<std::size_t>(out.Width * out.Height * 3));
    for (int y = 0; y < out.Height; ++y) {
        // A signed 64-bit-capable offset for the iterator sums. In the gallery an output row is
        // 2000 * 3 = 6000 bytes, so row 2 starts at byte 12000; the right half's part begins 1280
        // * 3 = 3840 bytes further on.
        const auto row = static_cast<std::ptrdiff_t>(y);
        const auto at = out.Pixels.begin() + row * out.Width * 3;
        std::copy_n(left.Pixels.begin() + row * left.Width * 3, left.Width * 3, at);
        std::copy_n(right.Pixels.begin() + row * right.Width * 3, right.Width * 3, at + left.Width * 3);
    }
    return out;
}

// The HUD half (card, two bubbles, a quest mark, the tracker and the inventory) beside the offer
// dialog half; `secondBubble` is the kind of the lower bubble.
RgbImage RenderGallery(HudRenderer& hud, NpcTalkUi::BubbleKind secondBubble)
{
    // The card, the bubble and every timed draw share this one moment, so the picture doesn't
    // depend on how long the test takes.
    const double now = 20.0;
    Scene::GameScene scene;
    // Positions are given in 256ths of a unit. Actors 11 and 13 stand equally deep, at -40, but 13
    // is 13 units lower, which puts its bubble below the other. All three have negative z, in
    // front of a camera that looks down -Z.
    scene.GetOrAddActor(11, 0).PushSnapshot(0.0, 0, -7 * 256, -1 * 256, -40 * 256, 0, 0);
    scene.GetOrAddActor(13, 0).PushSnapshot(0.0, 0, -25 * 256, -14 * 256, -40 * 256, 0, 0);
    scene.GetOrAddActor(12, 0).PushSnapshot(0.0, 0, 2 * 256, -16 * 256, -30 * 256, 0, 0);
    // The cast keeps the aspect ratio a fraction, 1280 / 600 = 2.13; integer division would give
    // 2. There is no view matrix here, as the camera's position is passed to the draws separately.
    const glm::mat4 projection = glm::perspective(1.0f, static_cast<float>(HudWidth) / GalleryHeight, 0.1f, 500.0f);
    const glm::vec3 camera(0.0f, 10.0f, 0.0f);

    NpcTalkUi talk;
    talk.OpenCard(CardDetails(), now, 12.0);
    talk.ShowBubble(13, "Fresh bread at six, tell your friends!", now, secondBubble);
    const Scene::QuestClientState quests = GalleryQuest();
    QuestHudRenderer tracker;

    OffscreenTarget left(HudWidth, GalleryHeight, GL_RGBA8);
    Clear(left);
    hud.Begin(HudWidth, GalleryHeight);
    talk.DrawBubbles(hud, HudWidth, GalleryHeight, projection, camera, scene.Actors(), now);
    // Relies on OpenCard above having set the card, since the result is dereferenced without a
    // check.
    NpcTalkUi::DrawCard(hud, HudWidth, GalleryHeight, *talk.Card());
    QuestMarkRenderer::Draw(hud, HudWidth, GalleryHeight, projection, camera, scene.Actors(), quests, now);
    tracker.Draw(hud, HudWidth, GalleryHeight, quests, now, true);
    hud.End();
    const RgbImage hudHalf = ReadBack(left);

    // A state of its own, so that the offer can't affect the HUD half. It is filled through
    // ApplyOffer and not field by field, which also puts the message's path into the state under
    // test.
    Scene::QuestClientState offered;
    offered.ApplyOffer(GalleryOffer());
    OffscreenTarget right(DialogWidth, GalleryHeight, GL_RGBA8);
    Clear(right);
    hud.Begin(DialogWidth, GalleryHeight);
    QuestOfferRenderer::Draw(hud, DialogWidth, GalleryHeight, offered);
    hud.End();
    const RgbImage dialogHalf = ReadBack(right);

    return SideBySide(hudHalf, dialogHalf);
}

// The quest log of three rows (the second selected) beside the hand-in dialog.
RgbImage RenderLogAndHandIn(HudRenderer& hud)
{
    Scene::QuestLogPanel panel;
    panel.IsOpen = true;
    panel.Selected = 1;
    // The rows differ in their flags and counts to show several row forms, and the last is built
    // from the panel's own NoneRowId and NoneRowTitle. Selected counts from 0.
    panel.Rows = {{2, false, "Flour for the baker", "Agnes Marrow", 1, 3, false, true},
                  {1, false, "Tutorial: First Errand", "", 2, 2, true, false},
                  {Scene::QuestLogPanel::NoneRowId, true, Scene::QuestLogPanel::NoneRowTitle, "", 0, 0, false, false}};
    QuestLogRenderer log;
    OffscreenTarget left(LogWidth, LogHeight, GL_RGBA8);
    Clear(left);
    hud.Begin(LogWidth, LogHeight);
    log.Draw(hud, LogWidth, LogHeight, panel);
    hud.End();
    const RgbImage logHalf = ReadBack(left);

    // The giver's name is much longer than the one in GalleryOffer and the reward is 2500.00, so
    // the dialog is drawn with wide texts.
    Kestrelmoor::Protocol::Messages::QuestTurnInMsg turnIn;
    turnIn.QuestId = 2;
    turnIn.Title = "Flour for the baker";
    turnIn.Giver = "Bartholomew Fitzwilliam-Penhallow of the Upper Mill";
    turnIn.SubtitleA = "Baker";
    turnIn.Body = "That is the flour! The ovens were going cold.";
    turnIn.RewardCents = 250000;
    Scene::QuestClientState quests;
    quests.ApplyTurnIn(turnIn);
    OffscreenTarget right(TurnInWidth, LogHeight, GL_RGBA8);
    Clear(right);
    hud.Begin(TurnInWidth, LogHeight);
    QuestTurnInRenderer::Draw(hud, TurnInWidth, LogHeight, quests);
    hud.End();
    return SideBySide(logHalf, ReadBack(right));
}

class QuestOverlaysGlTest : public GlTest {};

TEST_F(QuestOverlaysGlTest, TheGalleryMatchesTheGoldenImage)
{
    HudRenderer hud;
    const RgbImage actual = RenderGallery(hud, NpcTalkUi::BubbleKind::Npc);
    const int differences = Kestrelmoor::Tests::CompareWithGolden(actual, QuestGoldenPath, QuestAllowedDifferences);
    EXPECT_LE(differences, QuestAllowedDifferences)
        << "the gallery differs from " << QuestGoldenPath << "; what was drawn is in quest-overlays-golden-actual.png";

    // The dialog's dimming covers its half: the clear colour at one corner is darkened to 45 %.
    const auto corner = actual.At(HudWidth + 2, 2);
    // 0.22 * 0.45 * 255 is 25.2, so red values 24 to 26 pass; blue gives 41.3, so 40 to 42 pass.
    // Column 1282 lies just inside the dialog half, which starts at 1280.
    EXPECT_NEAR(corner[0], 0.22 * 0.45 * 255, 1.5);
    EXPECT_NEAR(corner[2], 0.36 * 0.45 * 255, 1.5);
    // The HUD half has no dimming there.
    const auto clear = actual.At(2, 2);
    EXPECT_NEAR(clear[0], 0.22 * 255, 1.0);
}

TEST_F(QuestOverlaysGlTest, TheLogAndTheHandInDialogMatchTheirGoldenImage)
{
    HudRenderer hud;
    const RgbImage actual = RenderLogAndHandIn(hud);
    const int differences = Kestrelmoor::Tests::CompareWithGolden(actual, LogGoldenPath, QuestAllowedDifferences);
    EXPECT_LE(differences, QuestAllowedDifferences)
        << "the log differs from " << LogGoldenPath << "; what was drawn is in quest-log-golden-actual.png";
}

TEST_F(QuestOverlaysGlTest, TheComparisonCatchesAChangedBubbleColour)
{
    HudRenderer hud;
    const RgbImage golden = Kestrelmoor::Tests::LoadPng(QuestGoldenPath);
    // LoadPng gives an empty image when the file can't be read, so the width stops the test before
    // two pictures of different sizes are compared.
    ASSERT_EQ(golden.Width, HudWidth + DialogWidth) << "cannot read " << QuestGoldenPath;
    // The player bubble's colours in place of the NPC remark's.
    const RgbImage changed = RenderGallery(hud, NpcTalkUi::BubbleKind::Player);
    // Only the lower bubble's kind differs from the gallery test, so the count measures that
    // change alone. It has to exceed the same allowance of 40, or the golden test could pass with
    // the wrong colours.
    EXPECT_GT(Kestrelmoor::Tests::CountDifferences(changed, golden, 16), QuestAllowedDifferences);
}

} // namespace
