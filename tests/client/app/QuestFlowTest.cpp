#include "client/app/QuestFlow.hpp"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "client/app/AppClock.hpp"
#include "client/app/AppState.hpp"
#include "client/app/ToastQueue.hpp"
#include "client/ui/HudBatchProbe.hpp"
#include "protocol/Messages/InteractMsg.hpp"
#include "protocol/Messages/QuestAcceptMsg.hpp"

namespace Kestrelmoor::Client {
namespace {

using namespace Protocol::Messages;

struct QuestFixture {
    QuestFixture()
    {
        Flow.UseNow([] { return 1.0; });
        Flow.UseReleaseMouse([this] { ++Released; });
        Flow.UseSaveSelection(
            [this](const Scene::QuestActiveSelection& s) { Saved.push_back(s.Choice.value_or(-99)); });
        Flow.UseClick([this] { ++Clicks; });
        State.WorldBuilt = true;
    }

    // An active quest 3 leading to (400, -250), tracked.
    void ActiveQuest()
    {
        State.Quests.QuestId = 3;
        State.Quests.TargetX = 400;
        State.Quests.TargetZ = -250;
        State.QuestSelection.Choice = 3;
    }

    AppClock Clock;
    AppState State;
    ToastQueue Toasts;
    int Released = 0;
    int Clicks = 0;
    std::vector<std::int32_t> Saved;
    std::vector<std::int64_t> Interacts;
    std::vector<std::uint8_t> Accepts;
    QuestFlow Flow{Clock, State, Toasts, [this](const Protocol::INetMessage& m) {
                       if (const auto* i = dynamic_cast<const InteractMsg*>(&m)) {
                           EXPECT_EQ(i->Verb, InteractVerb::Quest);
                           Interacts.push_back(i->TargetId);
                       }
                       if (const auto* a = dynamic_cast<const QuestAcceptMsg*>(&m))
                           Accepts.push_back(a->QuestId);
                       return true;
                   }};
};

TEST(QuestFlowTest, AQuestActorIsInReachUpToTwentyVoxelsByTheLargerAxis)
{
    struct Case {
        float Dx, Dz;
        bool Offered;
    };
    const Case cases[] = {{20.0f, 0.0f, true}, {-20.0f, 19.0f, true}, {20.5f, 0.0f, false}, {3.0f, -20.5f, false}};
    for (const Case& c : cases) {
        QuestFixture f;
        f.State.Player.TeleportTo({100.0f, 10.0f, 100.0f});
        f.State.Quests.MarksByActor[55] = QuestMarkKind::Collect;
        auto& actor = f.State.Scene.GetOrAddActor(55, 0);
        actor.PushSnapshot(0.0, 0, static_cast<std::int64_t>((100.0f + c.Dx) * 256), 40 * 256,
                           static_cast<std::int64_t>((100.0f + c.Dz) * 256), 0, 0);
        EXPECT_EQ(f.Flow.QuestInteractTarget(1.0), c.Offered ? 55 : 0) << c.Dx << "," << c.Dz;
    }
    QuestFixture unmarked;
    unmarked.State.Scene.GetOrAddActor(55, 0).PushSnapshot(0.0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(unmarked.Flow.QuestInteractTarget(1.0), 0);
    unmarked.Flow.SendQuestInteract(0);
    unmarked.Flow.SendQuestInteract(55);
    EXPECT_EQ(unmarked.Interacts, std::vector<std::int64_t>{55});
}

TEST(QuestFlowTest, TheNoQuestRowClearsOnlyAQuestOwnedWaypoint)
{
    QuestFixture f;
    f.ActiveQuest();
    f.Flow.SyncQuestWaypoint();
    ASSERT_TRUE(f.State.Waypoint.IsSet);
    EXPECT_TRUE(f.Flow.WaypointOwned());
    EXPECT_TRUE(f.Flow.QuestTrackerVisible());

    f.State.QuestSelection.Choice = Scene::QuestActiveSelection::NoQuest;
    f.Flow.SyncQuestWaypoint();
    EXPECT_FALSE(f.State.Waypoint.IsSet);
    EXPECT_FALSE(f.Flow.WaypointOwned());
    EXPECT_FALSE(f.Flow.QuestTrackerVisible());

    // A waypoint the player set stays.
    f.State.Waypoint.Set(5.0, 6.0);
    f.Flow.SyncQuestWaypoint();
    EXPECT_TRUE(f.State.Waypoint.IsSet);
}

TEST(QuestFlowTest, CompletionToastsOnceAndOffersReleaseTheMouse)
{
    QuestFixture f;
    f.State.QuestSelection.Choice = 3;
    QuestStateMsg state;
    state.QuestId = 3;
    state.WaypointX = 400;
    state.WaypointZ = -250;
    f.Flow.OnQuestState(state);
    EXPECT_TRUE(f.State.Waypoint.IsSet);
    EXPECT_TRUE(f.Toasts.Shown().empty());
    state.Completed = true;
    f.Flow.OnQuestState(state);
    EXPECT_FALSE(f.State.Quests.JustCompleted);
    ASSERT_EQ(f.Toasts.Shown().size(), 1u);
    EXPECT_EQ(f.Toasts.Shown()[0].Text, "QUEST COMPLETE - THE NEIGHBOURS KNOW YOUR NAME NOW");
    // A completed quest no longer leads anywhere.
    EXPECT_FALSE(f.State.Waypoint.IsSet);
    f.Flow.OnQuestState(state);
    EXPECT_EQ(f.Toasts.Shown().size(), 1u);
    QuestOfferMsg offer;
    f.Flow.OnQuestOffer(offer);
    EXPECT_EQ(f.Released, 1);
    QuestTurnInMsg turnIn;
    f.Flow.OnQuestTurnIn(turnIn);
    EXPECT_EQ(f.Released, 2);
    // Without a pending offer nothing is accepted.
    f.State.Quests.PendingOffer.reset();
    f.Flow.AcceptOffer();
    EXPECT_TRUE(f.Accepts.empty());
}

TEST(QuestFlowTest, TheQuestLogPicksByKeyOrPointerAndSavesThePick)
{
    QuestFixture f;
    f.ActiveQuest();
    f.Flow.SyncQuestWaypoint();
    f.State.QuestLog.IsOpen = true;
    f.State.QuestLog.Rebuild(f.State.Quests, f.State.QuestSelection);
    // Quest 3 and the none row; at 1280 x 720 the rows span y 309..365 and 371..427, x 296..984.
    Tests::TestBatch batch;
    f.State.QuestLogView.Draw(batch, 1280, 720, f.State.QuestLog);
    ASSERT_EQ(f.State.QuestLogView.RowRects().size(), 2u);

    struct Press {
        float X, Y;
        std::vector<std::int32_t> Saved;
    };
    // Edges are inclusive; a point between or beside the rows picks nothing.
    const Press misses[] = {{295.0f, 330.0f, {}}, {600.0f, 368.0f, {}}, {985.0f, 400.0f, {}}};
    for (const Press& p : misses) {
        f.Flow.QuestLogMouseDown(p.X, p.Y);
        EXPECT_EQ(f.Saved, p.Saved) << p.X << "," << p.Y;
    }
    f.Flow.QuestLogMouseDown(984.0f, 427.0f);
    EXPECT_EQ(f.Saved, (std::vector<std::int32_t>{Scene::QuestActiveSelection::NoQuest}));
    EXPECT_EQ(f.State.QuestSelection.Choice, Scene::QuestActiveSelection::NoQuest);
    EXPECT_FALSE(f.State.Waypoint.IsSet) << "the quest's waypoint goes with the none row";
    EXPECT_TRUE(f.State.QuestLog.Rows[1].IsActive) << "the log was rebuilt";
    EXPECT_EQ(f.Clicks, 1);

    // A waypoint the player set survives choosing the none row again, by key this time.
    f.State.Waypoint.Set(5.0, 6.0);
    f.Flow.QuestLogActivateSelected();
    EXPECT_TRUE(f.State.Waypoint.IsSet);
    EXPECT_EQ(f.State.Waypoint.X, 5.0);

    f.State.QuestLog.Move(-1);
    f.Flow.QuestLogActivateSelected();
    EXPECT_EQ(f.Saved.back(), 3);
    EXPECT_EQ(f.State.Waypoint.X, 400.0);
    EXPECT_TRUE(f.Flow.WaypointOwned());
    EXPECT_EQ(f.Clicks, 3);

    // Without a row (an empty log) nothing happens.
    f.State.QuestLog.Rows.clear();
    f.Flow.QuestLogActivateSelected();
    EXPECT_EQ(f.Clicks, 3);
}

} // namespace
} // namespace Kestrelmoor::Client
