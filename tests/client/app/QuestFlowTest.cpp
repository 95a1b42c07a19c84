#include "client/app/QuestFlow.hpp"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "client/app/AppClock.hpp"
#include "client/app/AppState.hpp"
#include "client/app/ToastQueue.hpp"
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

} // namespace
} // namespace Kestrelmoor::Client
