/*
 * Drives the chat and talk logic over a bare client state, with a scripted link that captures
 * outgoing detail requests and a clock the test sets by hand. Each test places actors in the
 * scene, feeds in a message or a tick, and then checks the chat lines, bubbles, card or captured
 * requests. Together they cover which chat lines become bubbles, how a person is picked by
 * distance, and when ambient chatter may ask again.
 */
#include "client/app/ChatAndTalk.hpp"

#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/app/AppClock.hpp"
#include "client/app/AppState.hpp"
#include "client/config/ClientOptions.hpp"
#include "fixtures/ScriptedShell.hpp"
#include "protocol/Messages/NpcDetailsRequestMsg.hpp"

namespace Kestrelmoor::Client {
namespace {

using namespace Protocol::Messages;

// The talk side over a bare state, with the requests it sends recorded and time driven by the
// test.
struct TalkFixture {
    // The default arguments name a server to connect to; a test passes an empty list to get an
    // offline client.
    explicit TalkFixture(std::vector<std::string> args = {"--connect", "127.0.0.1:1"})
        : Options(ClientOptions::Parse(args))
    {
        Link.Connected = true;
        // Only detail requests are kept; the cast drops messages of other types, so an empty Sent
        // does not prove that nothing was sent.
        Link.OnSend = [this](const Protocol::INetMessage& m) {
            if (const auto* request = dynamic_cast<const NpcDetailsRequestMsg*>(&m))
                Sent.push_back(*request);
        };
        Talk.UseNow([this] { return Now; });
        // Actor 7 is the player in these tests, so an actor placed under that id stands for the
        // player's own body.
        State.OwnActorId = 7;
        State.WorldBuilt = true;
    }

    // A person (or vehicle) standing at (x, y, z) voxels from time 0.
    void Place(std::int64_t id, std::uint8_t kind, float x, float y, float z)
    {
        auto& actor = State.Scene.GetOrAddActor(id, kind);
        // Snapshots carry positions in 1/256 voxel: 15.5 voxels becomes 3968 units.
        const auto units = [](float v) { return static_cast<std::int64_t>(v * 256.0f); };
        actor.PushSnapshot(0.0, 0, units(x), units(y), units(z), 0, 0);
    }

    double Now = 1.0;
    ClientOptions Options;
    AppClock Clock;
    AppState State;
    std::vector<NpcDetailsRequestMsg> Sent;
    TestFixtures::ScriptedLink Link;
    // Talk is declared last because it is built from the four members passed to it, and members
    // are initialised in declaration order.
    ChatAndTalk Talk{Options, Clock, State, Link};
};

TEST(ChatAndTalkTest, SystemLinesAreNeverBubbles)
{
    struct Case {
        std::int64_t Sender;
        std::uint8_t Channel;
        bool System;
        bool Bubble;
    };
    const Case cases[] = {
        {0, 0, true, false},   // no sender
        {5, 255, true, false}, // the system channel
        {5, 0, false, true},   // a present player
        {6, 0, false, false},  // not in the scene
        {7, 0, false, false},  // the own line
    };
    // A fresh fixture per case keeps lines and bubbles from piling up, so the counts below belong
    // to one message.
    for (const Case& c : cases) {
        TalkFixture f;
        f.Place(5, 1, 3, 0, 3);
        // The own actor is put in the scene as well, so the last case gets no bubble because the
        // line is the player's own, not because its sender is absent.
        f.Place(7, 1, 0, 0, 0);
        ChatMsg m;
        m.ActorId = c.Sender;
        m.Channel = c.Channel;
        m.Sender = "ada";
        m.Text = "hello there";
        f.Talk.OnChat(m);
        // Stops the test here if the line is missing, since the next checks index into the list.
        ASSERT_EQ(f.State.Chat.Lines().size(), 1u);
        EXPECT_EQ(f.State.Chat.Lines()[0].System, c.System) << c.Sender << "/" << int(c.Channel);
        EXPECT_EQ(f.State.Chat.Lines()[0].Text, "hello there");
        EXPECT_EQ(f.Talk.TalkUi().Bubbles().size(), c.Bubble ? 1u : 0u) << c.Sender << "/" << int(c.Channel);
        if (c.Bubble) {
            EXPECT_EQ(f.Talk.TalkUi().Bubbles()[0].Kind, NpcTalkUi::BubbleKind::Player);
            EXPECT_EQ(f.Talk.TalkUi().Bubbles()[0].ActorId, 5);
        }
    }
}

TEST(ChatAndTalkTest, DetailsOpenTheCardOrOnlyABubble)
{
    TalkFixture f;
    NpcDetailsMsg details;
    details.ActorId = 40;
    details.Name = "Mara";
    details.Line3 = "heading to the docks";
    details.Greeting = "Lovely weather.";
    details.Ambient = true;
    f.Talk.OnNpcDetails(details);
    EXPECT_FALSE(f.Talk.TalkUi().CardOpen());
    ASSERT_EQ(f.Talk.TalkUi().Bubbles().size(), 1u);
    EXPECT_EQ(f.Talk.TalkUi().Bubbles()[0].Kind, NpcTalkUi::BubbleKind::Npc);
    EXPECT_EQ(f.Talk.TalkUi().Bubbles()[0].Line, "Lovely weather.");
    // An ambient answer leaves no talk target, so overheard chatter does not start a conversation.
    EXPECT_EQ(f.Talk.TalkTarget(), 0);

    // The same details without the ambient flag open the card and make actor 40 the talk target,
    // even with the third line empty.
    details.Ambient = false;
    details.Line3.clear();
    f.Talk.OnNpcDetails(details);
    EXPECT_TRUE(f.Talk.TalkUi().CardOpen());
    EXPECT_EQ(f.Talk.TalkTarget(), 40);
}

TEST(ChatAndTalkTest, NearestPersonWithinSixteenVoxels)
{
    TalkFixture f;
    EXPECT_FALSE(f.Talk.NearestActor(f.Now));
    // The closest actor of all, so choosing by distance alone would pick it.
    f.Place(10, 3, 1, 0, 0);  // a bus: never a person
    f.Place(11, 0, 16, 0, 0); // exactly 16: outside
    EXPECT_FALSE(f.Talk.NearestActor(f.Now));
    f.Place(12, 0, 0, 0, 15.5f);
    // Its distance is the square root of 162, about 12.7, which beats 15.5. Adding up the axes
    // would give 18 and wrongly favour actor 12.
    f.Place(13, 1, 9, 0, 9);
    EXPECT_EQ(f.Talk.NearestActor(f.Now), 13);
}

TEST(ChatAndTalkTest, AmbientWaitIsFixedPerActorAndNeverBelowFortyFive)
{
    struct Case {
        std::int64_t Id;
        double Wait;
    };
    // The expected values fit 45 plus the id modulo 46, with the remainder floored. Id 47 leaves 1
    // and waits 46 s; id -1 leaves 45 and waits 90 s, where a truncated remainder of -1 would give
    // 44 s and break the lower bound.
    const Case cases[] = {
        {0, 45.0},
        {45, 90.0},
        {46, 45.0},
        {47, 46.0},
        {-1, 90.0},
        {-46, 45.0},
        {static_cast<std::int64_t>(0xD0D0000000000001ull), 45.0 + 13.0},
        {std::numeric_limits<std::int64_t>::min(), 45.0 + 20.0},
    };
    for (const Case& c : cases) {
        const double wait = ChatAndTalk::AmbientWaitSeconds(c.Id);
        EXPECT_DOUBLE_EQ(wait, c.Wait) << c.Id;
        EXPECT_GE(wait, 45.0);
        EXPECT_LE(wait, 90.0);
    }
}

TEST(ChatAndTalkTest, AmbientChatterAsksEachNearbyPersonAgainOnlyAfterItsWait)
{
    TalkFixture f;
    f.Place(47, 0, 5, 0, 0);  // waits 46 s
    f.Place(48, 0, 0, 0, 10); // waits 47 s
    f.Place(49, 0, 30, 0, 0); // out of reach
    f.Place(50, 5, 2, 0, 0);  // a freight truck
    f.Place(7, 1, 0, 0, 0);   // the own actor
    std::vector<std::int64_t> asked;
    std::vector<double> at;
    // 600 ticks of 0.1 s run from 1.0 to 60.9 s: long enough for both people to be asked a second
    // time, too short for a third.
    for (int step = 0; step < 600; ++step) {
        // Computed from the step number rather than summed up, so rounding errors do not
        // accumulate over the run.
        const double t = 1.0 + step * 0.1;
        f.Now = t;
        const auto before = f.Sent.size();
        f.Talk.AmbientSpeechTick(t);
        // Notes one request per tick, the last one sent, along with the time of that tick.
        if (f.Sent.size() > before) {
            asked.push_back(f.Sent.back().ActorId);
            at.push_back(t);
            EXPECT_TRUE(f.Sent.back().Ambient);
        }
    }
    // Both in turn (0.7 s apart; the first in the scene's order), then each again once its own
    // wait (46 s for 47, 47 s for 48) has passed.
    ASSERT_EQ(asked.size(), 4u);
    EXPECT_NEAR(at[1] - at[0], 0.7, 1e-6);
    // Grouped by actor because the scene's order, not the test, decides who is asked first.
    std::map<std::int64_t, std::vector<double>> times;
    for (std::size_t i = 0; i < asked.size(); ++i)
        times[asked[i]].push_back(at[i]);
    ASSERT_EQ(times[47].size(), 2u);
    ASSERT_EQ(times[48].size(), 2u);
    EXPECT_GE(times[47][1] - times[47][0], 46.0 - 1e-6);
    // The 0.8 s of slack covers a request that falls due but must first sit out the 0.7 s gap
    // after the other person's, plus one 0.1 s tick.
    EXPECT_LT(times[47][1] - times[47][0], 46.0 + 0.8);
    EXPECT_GE(times[48][1] - times[48][0], 47.0 - 1e-6);
    EXPECT_LT(times[48][1] - times[48][0], 47.0 + 0.8);
}

TEST(ChatAndTalkTest, AmbientChatterNeedsAServerAndAWorld)
{
    // The fixture still marks the link as connected, so it is the missing connect argument that
    // keeps this client silent.
    TalkFixture offline(std::vector<std::string>{});
    offline.Place(47, 0, 5, 0, 0);
    offline.Talk.AmbientSpeechTick(1.0);
    EXPECT_TRUE(offline.Sent.empty());
    // The counterpart: a server is named and a person is in reach, and only the unbuilt world
    // holds the request back.
    TalkFixture noWorld;
    noWorld.State.WorldBuilt = false;
    noWorld.Place(47, 0, 5, 0, 0);
    noWorld.Talk.AmbientSpeechTick(1.0);
    EXPECT_TRUE(noWorld.Sent.empty());
}

TEST(ChatAndTalkTest, TalkRequestsCarryTheFeetInWholeVoxelsTowardZero)
{
    TalkFixture f;
    f.State.Player.TeleportTo({-3.7f, 12.9f, 4.2f});
    // Actor id 0 stands for nobody, so no request goes out.
    f.Talk.SendTalkRequest(0, 0);
    EXPECT_TRUE(f.Sent.empty());
    f.Talk.SendTalkRequest(99, 0);
    ASSERT_EQ(f.Sent.size(), 1u);
    EXPECT_EQ(f.Sent[0].ActorId, 99);
    // Truncation turns -3.7 into -3; flooring would give -4. The positive coordinates come out the
    // same either way, so only this one tells the two apart.
    EXPECT_EQ(f.Sent[0].X, -3);
    EXPECT_EQ(f.Sent[0].Y, 12);
    EXPECT_EQ(f.Sent[0].Z, 4);
    EXPECT_FALSE(f.Sent[0].Ambient);
}

} // namespace
} // namespace Kestrelmoor::Client
