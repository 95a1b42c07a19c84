/*
 * Drives quest handling through a real QuestFlow and checks its effect on the application state,
 * the toasts, the saved picks and the messages sent. Tests set State directly or hand in quest
 * messages, call the flow, then read State back along with what the fixture's callbacks recorded.
 * The flow remembers whether the current waypoint is its own, which decides if it may clear it.
 * Steps within a test build on the state left by earlier ones, so their order matters.
 */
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
        // A constant time keeps the results independent of the real clock.
        Flow.UseNow([] { return 1.0; });
        Flow.UseReleaseMouse([this] { ++Released; });
        // An empty choice is recorded as -99, so a save without a choice still shows up in the
        // list.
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
    // Declared last because it refers to the members above and its sender writes into Interacts
    // and Accepts: they are built before it and destroyed after it.
    QuestFlow Flow{Clock, State, Toasts, [this](const Protocol::INetMessage& m) {
                       // Messages arrive as their base type, so the cast sorts them; kinds other
                       // than these two are accepted without being recorded.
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
    // Exactly 20 still counts and 20.5 does not. The second case is about 27.6 voxels away in a
    // straight line yet in reach, because only the larger of the two offsets, 20, is compared.
    const Case cases[] = {{20.0f, 0.0f, true}, {-20.0f, 19.0f, true}, {20.5f, 0.0f, false}, {3.0f, -20.5f, false}};
    for (const Case& c : cases) {
        QuestFixture f;
        f.State.Player.TeleportTo({100.0f, 10.0f, 100.0f});
        f.State.Quests.MarksByActor[55] = QuestMarkKind::Collect;
        auto& actor = f.State.Scene.GetOrAddActor(55, 0);
        // Snapshot positions are in 1/256 voxel, so x 120.5 is passed as 30848. The actor stands
        // at height 40 and the player at 10, which shows that height plays no part in the reach.
        actor.PushSnapshot(0.0, 0, static_cast<std::int64_t>((100.0f + c.Dx) * 256), 40 * 256,
                           static_cast<std::int64_t>((100.0f + c.Dz) * 256), 0, 0);
        EXPECT_EQ(f.Flow.QuestInteractTarget(1.0), c.Offered ? 55 : 0) << c.Dx << "," << c.Dz;
    }
    // An actor without a quest mark is no target, and the answer is then 0. Sending skips that 0
    // but does not check the mark itself, so 55 goes out.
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
    // Copies the tracked quest's target into the waypoint and marks it as owned by the flow.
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
    // The none row is still chosen, but the flow gave up ownership when it cleared its own
    // waypoint, so this one is not its to remove.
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
    // The flag is already used up when OnQuestState returns, the toast having been queued in the
    // same call.
    EXPECT_FALSE(f.State.Quests.JustCompleted);
    ASSERT_EQ(f.Toasts.Shown().size(), 1u);
    EXPECT_EQ(f.Toasts.Shown()[0].Text, "QUEST COMPLETE - THE NEIGHBOURS KNOW YOUR NAME NOW");
    // A completed quest no longer leads anywhere.
    EXPECT_FALSE(f.State.Waypoint.IsSet);
    // The same completed state again is no new completion, so the count stays at one.
    f.Flow.OnQuestState(state);
    EXPECT_EQ(f.Toasts.Shown().size(), 1u);
    QuestOfferMsg offer;
    offer.QuestId = 4;
    f.Flow.OnQuestOffer(offer);
    EXPECT_EQ(f.Released, 1);
    // The next quest, accepted and ready to be handed in.
    state.QuestId = 4;
    state.Completed = false;
    f.Flow.OnQuestState(state);
    QuestTurnInMsg turnIn;
    turnIn.QuestId = 4;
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
    // Drawing lays out the row rectangles. QuestLogMouseDown is given no screen size, so the draw
    // has to come before the first press.
    f.Flow.LogView().Draw(batch, 1280, 720, f.State.QuestLog);
    ASSERT_EQ(f.Flow.LogView().RowRects().size(), 2u);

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
    // The bottom right corner of the none row, its last point that still counts.
    f.Flow.QuestLogMouseDown(984.0f, 427.0f);
    EXPECT_EQ(f.Saved, (std::vector<std::int32_t>{Scene::QuestActiveSelection::NoQuest}));
    EXPECT_EQ(f.State.QuestSelection.Choice, Scene::QuestActiveSelection::NoQuest);
    EXPECT_FALSE(f.State.Waypoint.IsSet) << "the quest's waypoint goes with the none row";
    EXPECT_TRUE(f.State.QuestLog.Rows[1].IsActive) << "the log was rebuilt";
    EXPECT_EQ(f.Clicks, 1);

    // A waypoint the player set survives choosing the none row again, by key this time.
    f.State.Waypoint.Set(5.0, 6.0);
    // The pointer pick left the none row selected, so the key activates it again.
    f.Flow.QuestLogActivateSelected();
    EXPECT_TRUE(f.State.Waypoint.IsSet);
    EXPECT_EQ(f.State.Waypoint.X, 5.0);

    // One row up, from the none row back to quest 3, whose target then replaces the player's
    // waypoint.
    f.State.QuestLog.Move(-1);
    f.Flow.QuestLogActivateSelected();
    EXPECT_EQ(f.Saved.back(), 3);
    EXPECT_EQ(f.State.Waypoint.X, 400.0);
    EXPECT_TRUE(f.Flow.WaypointOwned());
    // One click for each pick, including the repeated none row that changed nothing; the misses
    // made no sound.
    EXPECT_EQ(f.Clicks, 3);

    // Without a row (an empty log) nothing happens.
    f.State.QuestLog.Rows.clear();
    f.Flow.QuestLogActivateSelected();
    EXPECT_EQ(f.Clicks, 3);
}

// Offers and turn-ins that name no quest the player could answer are dropped: nothing opens, the
// mouse stays captured, and each kind of fault is logged once however often it comes.
TEST(QuestFlowTest, OffersAndTurnInsWithoutAQuestToAnswerAreLoggedOnceAndIgnored)
{
    struct Case {
        const char* Name;
        std::uint8_t KnownQuest;
        bool Completed;
        bool Offer; // else a turn-in
        std::uint8_t MessageQuest;
        bool Applied;
        const char* Logged; // empty: nothing logged
    };
    const Case cases[] = {
        {"an offer of quest 0", 0, false, true, 0, false, "ignored a quest offer for quest 0"},
        {"an offer of a new quest", 0, false, true, 7, true, ""},
        {"a turn-in without a known quest", 0, false, false, 7, false,
         "ignored a turn-in for quest 7, which is not the known quest 0"},
        {"a turn-in of another quest", 3, false, false, 7, false,
         "ignored a turn-in for quest 7, which is not the known quest 3"},
        {"a turn-in of quest 0", 3, false, false, 0, false,
         "ignored a turn-in for quest 0, which is not the known quest 3"},
        {"a turn-in of the completed quest", 3, true, false, 3, false,
         "ignored a turn-in for quest 3, which is complete: nothing to hand in"},
        {"a turn-in of the active quest", 3, false, false, 3, true, ""},
    };
    for (const Case& c : cases) {
        // A new flow for each case, because the flow itself remembers what it has logged: three
        // cases share the unknown-quest fault, and each expects its own line.
        QuestFixture f;
        f.State.Quests.QuestId = c.KnownQuest;
        f.State.Quests.Completed = c.Completed;
        testing::internal::CaptureStdout();
        // Three repeats tell the two outcomes apart: an applied message releases the mouse each
        // time, while an ignored one counts three times but logs once.
        for (int repeat = 0; repeat < 3; ++repeat) {
            if (c.Offer) {
                QuestOfferMsg offer;
                offer.QuestId = c.MessageQuest;
                f.Flow.OnQuestOffer(offer);
            } else {
                QuestTurnInMsg turnIn;
                turnIn.QuestId = c.MessageQuest;
                f.Flow.OnQuestTurnIn(turnIn);
            }
        }
        const std::string out = testing::internal::GetCapturedStdout();
        const bool pending =
            c.Offer ? f.State.Quests.PendingOffer.has_value() : f.State.Quests.PendingTurnIn.has_value();
        EXPECT_EQ(pending, c.Applied) << c.Name;
        EXPECT_EQ(f.Released, c.Applied ? 3 : 0) << c.Name;
        EXPECT_EQ(f.Flow.IgnoredMessages(), c.Applied ? 0 : 3) << c.Name;
        if (*c.Logged == '\0') {
            EXPECT_EQ(out, "") << c.Name;
            continue;
        }
        // The whole output is compared, so a second line would fail the case as surely as a
        // missing one.
        const std::string line = std::string("[quest] ") + c.Logged + " (further ones are ignored silently)\n";
        EXPECT_EQ(out, line) << c.Name;
    }
}

} // namespace
} // namespace Kestrelmoor::Client
