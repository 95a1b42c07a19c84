// The talk and quest overlays as the player sees them: a fixed gallery drawn by the HUD batcher on
// Mesa's software OpenGL and compared with a reference picture.
#include <algorithm>
#include <cstddef>
#include <string>

#include <glm/ext/matrix_clip_space.hpp>

#include "client/scene/GameScene.hpp"
#include "client/scene/QuestClientState.hpp"
#include "client/ui/HudRenderer.hpp"
#include "client/ui/NpcTalkUi.hpp"
#include "client/ui/QuestHudRenderer.hpp"
#include "client/ui/QuestMarkRenderer.hpp"
#include "client/ui/QuestOfferRenderer.hpp"
#include "display/GlTestContext.hpp"
#include "display/GoldenImage.hpp"

namespace {

using namespace Kestrelmoor::Client;
using Kestrelmoor::Protocol::Messages::NpcDetailsMsg;
using Kestrelmoor::Protocol::Messages::QuestOfferMsg;
using Kestrelmoor::Tests::GlTest;
using Kestrelmoor::Tests::OffscreenTarget;
using Kestrelmoor::Tests::ReadBack;
using Kestrelmoor::Tests::RgbImage;

constexpr int HudWidth = 1280;
constexpr int DialogWidth = 720;
constexpr int GalleryHeight = 600;
// Rasterisers may place an edge pixel differently; a changed glyph dot at scale 2 is 4 pixels.
constexpr int AllowedDifferences = 40;
const char* const GoldenPath = KESTRELMOOR_FIXTURES_DIR "/quest-overlays-golden.png";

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

void Clear(const OffscreenTarget& target)
{
    EXPECT_TRUE(target.IsComplete());
    target.Bind();
    glClearColor(0.22f, 0.30f, 0.36f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

// The HUD half (card, two bubbles, a quest mark, the tracker and the inventory) beside the offer
// dialog half; `secondBubble` is the kind of the lower bubble.
RgbImage RenderGallery(HudRenderer& hud, NpcTalkUi::BubbleKind secondBubble)
{
    const double now = 20.0;
    Scene::GameScene scene;
    scene.GetOrAddActor(11, 0).PushSnapshot(0.0, 0, -7 * 256, -1 * 256, -40 * 256, 0, 0);
    scene.GetOrAddActor(13, 0).PushSnapshot(0.0, 0, -25 * 256, -14 * 256, -40 * 256, 0, 0);
    scene.GetOrAddActor(12, 0).PushSnapshot(0.0, 0, 2 * 256, -16 * 256, -30 * 256, 0, 0);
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
    NpcTalkUi::DrawCard(hud, HudWidth, GalleryHeight, *talk.Card());
    QuestMarkRenderer::Draw(hud, HudWidth, GalleryHeight, projection, camera, scene.Actors(), quests, now);
    tracker.Draw(hud, HudWidth, GalleryHeight, quests, now, true);
    hud.End();
    const RgbImage hudHalf = ReadBack(left);

    Scene::QuestClientState offered;
    offered.ApplyOffer(GalleryOffer());
    OffscreenTarget right(DialogWidth, GalleryHeight, GL_RGBA8);
    Clear(right);
    hud.Begin(DialogWidth, GalleryHeight);
    QuestOfferRenderer::Draw(hud, DialogWidth, GalleryHeight, offered);
    hud.End();
    const RgbImage dialogHalf = ReadBack(right);

    RgbImage gallery;
    gallery.Width = HudWidth + DialogWidth;
    gallery.Height = GalleryHeight;
    gallery.Pixels.resize(static_cast<std::size_t>(gallery.Width * gallery.Height * 3));
    for (int y = 0; y < GalleryHeight; ++y) {
        const auto row = static_cast<std::size_t>(y);
        std::copy_n(hudHalf.Pixels.begin() + static_cast<std::ptrdiff_t>(row * HudWidth * 3), HudWidth * 3,
                    gallery.Pixels.begin() +
                        static_cast<std::ptrdiff_t>(row * static_cast<std::size_t>(gallery.Width) * 3));
        std::copy_n(dialogHalf.Pixels.begin() + static_cast<std::ptrdiff_t>(row * DialogWidth * 3), DialogWidth * 3,
                    gallery.Pixels.begin() +
                        static_cast<std::ptrdiff_t>((row * static_cast<std::size_t>(gallery.Width) + HudWidth) * 3));
    }
    return gallery;
}

class QuestOverlaysGlTest : public GlTest {};

TEST_F(QuestOverlaysGlTest, TheGalleryMatchesTheGoldenImage)
{
    HudRenderer hud;
    const RgbImage actual = RenderGallery(hud, NpcTalkUi::BubbleKind::Npc);
    const int differences = Kestrelmoor::Tests::CompareWithGolden(actual, GoldenPath, AllowedDifferences);
    EXPECT_LE(differences, AllowedDifferences)
        << "the gallery differs from " << GoldenPath << "; what was drawn is in quest-overlays-golden-actual.png";

    // The dialog's dimming covers its half: the clear colour at one corner is darkened to 45 %.
    const auto corner = actual.At(HudWidth + 2, 2);
    EXPECT_NEAR(corner[0], 0.22 * 0.45 * 255, 1.5);
    EXPECT_NEAR(corner[2], 0.36 * 0.45 * 255, 1.5);
    // The HUD half has no dimming there.
    const auto clear = actual.At(2, 2);
    EXPECT_NEAR(clear[0], 0.22 * 255, 1.0);
}

TEST_F(QuestOverlaysGlTest, TheComparisonCatchesAChangedBubbleColour)
{
    HudRenderer hud;
    const RgbImage golden = Kestrelmoor::Tests::LoadPng(GoldenPath);
    ASSERT_EQ(golden.Width, HudWidth + DialogWidth) << "cannot read " << GoldenPath;
    // The player bubble's colours in place of the NPC remark's.
    const RgbImage changed = RenderGallery(hud, NpcTalkUi::BubbleKind::Player);
    EXPECT_GT(Kestrelmoor::Tests::CountDifferences(changed, golden, 16), AllowedDifferences);
}

} // namespace
