/*
 * Feeds hand-built server messages to the WorldEvents handlers and checks what they leave behind
 * in the shared application state, the toast queue, standard output and the recorded talk
 * requests. Its static helpers for chunk order, division, ground height and phase words are called
 * directly. The handlers read state and time when a message arrives, so each scenario sets the
 * clock, the transit anchor and the player first, sends the message, then inspects the result.
 * Table-driven scenarios that need a fixture build a new one per row unless the rows form one
 * timeline, so nothing carries over between cases.
 */
#include "client/app/WorldEvents.hpp"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/app/AppClock.hpp"
#include "client/app/AppState.hpp"
#include "client/app/TalkRequests.hpp"
#include "client/app/ToastQueue.hpp"
#include "client/app/joining/WorldConstruction.hpp"
#include "client/config/AppEnvironment.hpp"
#include "client/config/ClientOptions.hpp"
#include "client/menu/MenuLogo.hpp"
#include "client/probes/ProbeStatus.hpp"

namespace Kestrelmoor::Client {
namespace {

using namespace Protocol::Messages;

// The handlers over a bare application state, with time driven by the test and the talk requests
// recorded.
struct EventsFixture : TalkRequests {
    // The default arguments make an online client; passing others, as the follow tests do,
    // replaces them entirely, so an argument list without --connect gives an offline one.
    explicit EventsFixture(std::vector<std::string> args = {"--connect", "127.0.0.1:1"})
        : Options(ClientOptions::Parse(args))
    {
        // The callback reads the member at every call, so assigning Now moves the handlers' time.
        // It holds this, so a copied or moved fixture would still read the original's clock.
        Events.UseNow([this] { return Now; });
        // Actor 7 stands for the player in all the tests below: a snapshot or path entry with this
        // id must not end up in the scene.
        State.OwnActorId = 7;
    }

    // Matches the whole text exactly, and looks at the toasts shown at this moment rather than at
    // a history.
    bool HasToast(std::string_view text) const
    {
        for (const auto& toast : Toasts.Shown())
            if (toast.Text == text)
                return true;
        return false;
    }

    ActorSnapshotMsg Snapshot(std::int32_t tick, std::vector<ActorState> actors) const
    {
        ActorSnapshotMsg m;
        m.Tick = tick;
        m.Actors = std::move(actors);
        return m;
    }

    double Now = 1.0;
    ClientOptions Options;
    AppClock Clock;
    AppEnvironment Environment;
    AppState State;
    ToastQueue Toasts;
    // Members are initialised in declaration order, so the options, clock and state must stay
    // above this line, and everything handed to Events must stay above Events.
    WorldConstruction Construction{Options, Clock, State};
    std::vector<std::pair<std::int64_t, std::uint8_t>> Talks;
    WorldEvents Events{Options, Clock, Environment, State, Toasts, Construction, *this};

    // Stands in for the network: each request is appended, so tests can check both the number of
    // requests and their arguments.
    void SendTalkRequest(std::int64_t actorId, std::uint8_t quiet) override { Talks.push_back({actorId, quiet}); }
};

// Builds an actor from raw fixed-point coordinates, 256 to one world unit, so 40 * 256 means 40
// units. Fields not set here, such as the animation, keep their defaults.
ActorState Actor(std::int64_t id, std::uint8_t kind, std::int64_t x, std::int64_t y, std::int64_t z)
{
    ActorState a;
    a.ActorId = id;
    a.Kind = kind;
    a.X = x;
    a.Y = y;
    a.Z = z;
    return a;
}

// The chunk itself comes first, then the plus and minus neighbour on X, Y and Z in turn. Callers
// can rely on the position in the array, not just on the set of chunks.
TEST(WorldEventsTest, CorrectionRemeshesTheChunkThenItsFaceNeighboursInOrder)
{
    using C = Core::Worlds::ChunkCoord;
    const auto order = WorldEvents::RemeshOrder(C(0, 0, 0));
    const std::array<C, 7> expected{C(0, 0, 0),  C(1, 0, 0), C(-1, 0, 0), C(0, 1, 0),
                                    C(0, -1, 0), C(0, 0, 1), C(0, 0, -1)};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(order[i].X, expected[i].X) << i;
        EXPECT_EQ(order[i].Y, expected[i].Y) << i;
        EXPECT_EQ(order[i].Z, expected[i].Z) << i;
    }
    // A second origin with a negative coordinate shows the offsets are relative: index 4 is the
    // minus Y neighbour, -3 - 1 = -4, and index 6 the minus Z one, 9 - 1 = 8.
    const auto shifted = WorldEvents::RemeshOrder(C(5, -3, 9));
    EXPECT_EQ(shifted[4].X, 5);
    EXPECT_EQ(shifted[4].Y, -4);
    EXPECT_EQ(shifted[6].Z, 8);
}

TEST(WorldEventsTest, FloorDivLongRoundsDownWithoutOverflowingAtTheMinimum)
{
    constexpr std::int64_t Min = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t Max = std::numeric_limits<std::int64_t>::max();
    struct Case {
        std::int64_t A, B, Expected;
    };
    // For a negative dividend the usual formula is (a - b + 1) / b: -33 over 32 becomes -64 / 32 =
    // -2, where plain division would give -1. Min is a multiple of 32, so Min to Min + 31 share
    // one quotient and Min + 32 starts the next. A positive dividend truncates, 7 over -2 giving
    // -3, and a zero divisor returns 0 instead of trapping.
    const Case cases[] = {
        {-1, 32, -1},
        {-32, 32, -1},
        {-33, 32, -2},
        {31, 32, 0},
        {32, 32, 1},
        {0, 256, 0},
        {-256, 256, -1},
        {-257, 256, -2},
        // (a − b + 1) would wrap here; the quotient must still be the floor.
        {Min, 32, Min / 32},
        {Min + 1, 32, Min / 32},
        {Min + 31, 32, Min / 32},
        {Min + 32, 32, Min / 32 + 1},
        {Min, 1, Min},
        {Min, 256, -(std::int64_t{1} << 55)},
        {Max, 256, Max / 256},
        // Other divisors keep (a − b + 1) / b for a negative dividend.
        {-7, -2, (-7 + 2 + 1) / -2},
        {7, -2, -3},
        {5, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WorldEvents::FloorDivLong(c.A, c.B), c.Expected) << c.A << " / " << c.B;
}

// With no generated world to ask, the height falls back to the Y of the position passed in. The
// fixture never builds a world, so the member overload takes the same path as the null pointer.
TEST(WorldEventsTest, GroundUnitsWithoutAGeneratedWorldKeepTheOwnHeight)
{
    EXPECT_EQ(WorldEvents::GroundYUnits(nullptr, {100, -2345, 7}), -2345);
    EventsFixture f;
    EXPECT_EQ(f.Events.GroundYUnits(Simulation::FixedPos{1, 512, 3}), 512);
}

// The rows put the server's position 63 or 65 units from the target, on either side of the
// acceptance radius. Being near enough wins even after the deadline, as at 11 s. Being too far
// stays pending until the deadline, and 10.0 itself already counts as expired.
TEST(WorldEventsTest, TeleportVerdictByDistanceFromTheTarget)
{
    struct Case {
        double ServerX;
        double Now;
        bool StillPending;
        const char* Toast;
        bool WaypointSet;
    };
    // Target (1000, 2000), deadline 10 s.
    const Case cases[] = {
        {1063.0, 2.0, false, "TELEPORT ACCEPTED", false},
        {1063.0, 11.0, false, "TELEPORT ACCEPTED", false},
        {1065.0, 2.0, true, nullptr, false},
        {1065.0, 10.0, false, "TOO FAR FOR ONLINE TELEPORT (SERVER)", true},
    };
    for (const Case& c : cases) {
        EventsFixture f;
        f.State.PendingTeleport = Physics::TeleportMonitor{10.0, 1000.0f, 2000.0f};
        // The player has already moved to the target locally, so finding the feet at 1065 and
        // height 40 afterwards proves that the rejection pulled them back to the server's
        // position.
        f.State.Player.TeleportTo({1000.0f, 50.0f, 2000.0f});
        f.Now = c.Now;
        // The snapshot holds the player's own actor, which is how the server's view of the
        // teleport arrives. X is scaled by 256, so 1065 is sent as 272640.
        f.Events.ApplyRemoteSnapshot(
            f.Snapshot(100, {Actor(7, 1, static_cast<std::int64_t>(c.ServerX * 256), 40 * 256, 2000 * 256)}));
        EXPECT_EQ(f.State.PendingTeleport.has_value(), c.StillPending) << c.ServerX << " at " << c.Now;
        if (c.Toast)
            EXPECT_TRUE(f.HasToast(c.Toast)) << c.Toast;
        else
            EXPECT_TRUE(f.Toasts.Shown().empty());
        EXPECT_EQ(f.State.Waypoint.IsSet, c.WaypointSet);
        if (c.WaypointSet) {
            // Put where the server has the player.
            EXPECT_FLOAT_EQ(f.State.Player.Feet.x, 1065.0f);
            EXPECT_FLOAT_EQ(f.State.Player.Feet.y, 40.0f);
        }
        // The own actor never becomes a scene actor.
        EXPECT_EQ(f.State.Scene.Find(7), nullptr);
    }
}

// The path message is stamped with tick 1000. A snapshot from tick 990 is older and must not move
// the NPC from 10 units, while one from tick 1010 is newer, so it drops the predicted path and
// puts the NPC at 99 units.
TEST(WorldEventsTest, NpcPathStaysAuthoritativeAgainstOlderSnapshotsOnly)
{
    struct Case {
        std::int32_t SnapshotTick;
        bool PathKept;
        std::int64_t SceneX;
    };
    const Case cases[] = {{990, true, 10 * 256}, {1010, false, 99 * 256}};
    for (const Case& c : cases) {
        EventsFixture f;
        // Anchors the transit clock to the path's own tick at the current time, so the path starts
        // at its first position and no motion has elapsed when the scene is checked.
        f.State.TransitClock.Anchor(1000, f.Now);
        NpcMotionMsg motion;
        motion.Tick = 1000;
        NpcMotionEntry npc;
        npc.NpcId = 42;
        npc.X = 10 * 256;
        npc.Y = 5 * 256;
        npc.Z = 3 * 256;
        npc.Anim = 9;
        motion.Npcs.push_back(npc);
        // The same path under the player's id must be skipped, or the player would appear as an
        // NPC in their own scene.
        NpcMotionEntry own = npc;
        own.NpcId = 7;
        motion.Npcs.push_back(own);
        f.Events.ApplyNpcMotion(motion);
        ASSERT_NE(f.State.Scene.Find(42), nullptr);
        EXPECT_EQ(f.State.Scene.Find(42)->X(), 10 * 256);
        EXPECT_EQ(f.State.Scene.Find(7), nullptr);

        f.Events.ApplyRemoteSnapshot(f.Snapshot(c.SnapshotTick, {Actor(42, 0, 99 * 256, 5 * 256, 3 * 256)}));
        EXPECT_EQ(f.State.NpcPredictor.Find(42) != nullptr, c.PathKept) << c.SnapshotTick;
        EXPECT_EQ(f.State.Scene.Find(42)->X(), c.SceneX) << c.SnapshotTick;
    }
}

// The rows try a very short duration, a change of zero ticks and a negative start tick. A refused
// message must leave the transit clock without a sweep, besides being logged.
TEST(WorldEventsTest, ImplausibleTimeChangesAreLoggedAndIgnored)
{
    struct Case {
        std::int64_t From, To;
        std::int32_t Ms;
        const char* Line;
    };
    const Case cases[] = {
        {1000, 100000, 150, "[time] ignored implausible TimeChangeMsg (1000 -> 100000 over 150 ms)"},
        {0, 0, 1000, "[time] ignored implausible TimeChangeMsg (0 -> 0 over 1000 ms)"},
        {-5, 100000, 1000, "[time] ignored implausible TimeChangeMsg (-5 -> 100000 over 1000 ms)"},
    };
    for (const Case& c : cases) {
        EventsFixture f;
        f.State.TransitClock.Anchor(1000, f.Now);
        TimeChangeMsg m;
        m.FromTick = c.From;
        m.ToTick = c.To;
        m.DurationMs = c.Ms;
        testing::internal::CaptureStdout();
        f.Events.OnTimeChange(m);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find(c.Line), std::string::npos) << out;
        EXPECT_FALSE(f.State.TransitClock.Sweep().has_value());
    }
    // The accepted counterpart: a long jump over 3000 ms starts a sweep, and the log gives the
    // duration in seconds. The start tick printed before the arrow is left unchecked.
    EventsFixture f;
    f.State.TransitClock.Anchor(1000, f.Now);
    TimeChangeMsg m;
    m.FromTick = 1000;
    m.ToTick = 200000;
    m.DurationMs = 3000;
    testing::internal::CaptureStdout();
    f.Events.OnTimeChange(m);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[time] server time sweep: "), std::string::npos) << out;
    EXPECT_NE(out.find(" -> tick 200000 over 3.0s"), std::string::npos) << out;
    EXPECT_TRUE(f.State.TransitClock.Sweep().has_value());
}

// The steps run in order against one fixture, since the stall is state that carries over from one
// snapshot to the next. Ticks are the time multiplied by 240, for example 15.2 * 240 = 3648, so
// every beacon agrees with the clock anchored at tick 0.
TEST(WorldEventsTest, InjectedStallDropsSnapshotsForItsWindowOnly)
{
    EventsFixture f;
    f.Environment.ClockStallSeconds = 5.0;
    f.Environment.ClockLog = true;
    f.State.WorldBuilt = true;
    f.State.TransitClock.Anchor(0, 0.0);
    struct Step {
        double Now;
        std::int32_t Tick;
        bool Applied;
    };
    // The stall starts at the first snapshot after 15 s (15.2) and lasts until 20.2.
    const Step steps[] = {{14.0, 3360, true},  {15.0, 3600, true},  {15.2, 3648, false},
                          {18.0, 4320, false}, {20.1, 4824, false}, {20.3, 4872, true}};
    testing::internal::CaptureStdout();
    for (const Step& s : steps) {
        f.Now = s.Now;
        // Read before the snapshot, so a change afterwards shows that the beacon got through to
        // the transit clock.
        const std::int64_t before = f.State.TransitClock.LastBeaconTick();
        // The tick doubles as the actor's X, so the scene position tells which snapshot was
        // applied last; during the stall it stays at 3600.
        f.Events.ApplyRemoteSnapshot(f.Snapshot(s.Tick, {Actor(50, 1, s.Tick, 0, 0)}));
        EXPECT_EQ(f.State.TransitClock.LastBeaconTick() != before, s.Applied) << s.Now;
        EXPECT_EQ(f.State.Scene.Find(50) != nullptr && f.State.Scene.Find(50)->X() == s.Tick, s.Applied) << s.Now;
    }
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_DOUBLE_EQ(f.Events.StallStart(), 15.2);
    const std::string line = "[clocklog] INJECT stall: dropping beacons for 5.0s from t=15.200";
    EXPECT_NE(out.find(line), std::string::npos) << out;
    // The first and last occurrence coincide, so the line was printed once and not for each
    // dropped snapshot. The count checked below is 6, so dropped snapshots are still counted.
    EXPECT_EQ(out.find(line), out.rfind(line));
    // The transit clock runs on its own through the stall.
    EXPECT_EQ(f.Events.SnapshotCount(), 6);
}

// The stall is configured and the time is past 15 s, but WorldBuilt is unset, so the snapshot goes
// through. A negative StallStart means that no stall has begun.
TEST(WorldEventsTest, NoStallOfflineOrWithoutAWorld)
{
    EventsFixture f;
    f.Environment.ClockStallSeconds = 5.0;
    f.Now = 16.0;
    f.Events.ApplyRemoteSnapshot(f.Snapshot(10, {Actor(50, 1, 1, 0, 0)}));
    EXPECT_LT(f.Events.StallStart(), 0.0);
    EXPECT_NE(f.State.Scene.Find(50), nullptr);
}

TEST(WorldEventsTest, ForceTeleportGodRevocationAndLogo)
{
    EventsFixture f;
    f.State.PendingTeleport = Physics::TeleportMonitor{10.0, 0.0f, 0.0f};
    ForceTeleportMsg teleport;
    // These coordinates are whole world units, unlike the actors' 1/256 steps: -120 arrives in the
    // player's feet as -120.
    teleport.X = -120;
    teleport.Y = 64;
    teleport.Z = 300;
    f.Events.OnForceTeleport(teleport);
    EXPECT_FLOAT_EQ(f.State.Player.Feet.x, -120.0f);
    EXPECT_FLOAT_EQ(f.State.Player.Feet.z, 300.0f);
    // A teleport ordered by the server replaces the one awaiting its verdict; left pending, that
    // one could later be judged against a target that no longer applies.
    EXPECT_FALSE(f.State.PendingTeleport);
    EXPECT_TRUE(f.State.CameraTargetReset);
    EXPECT_TRUE(f.HasToast("TELEPORTED TO (-120,300)"));

    GodGrantMsg grant;
    grant.Granted = true;
    f.Events.OnGodGrant(grant);
    EXPECT_TRUE(f.Events.GodGranted());
    // Flying and no-clip are switched on by hand so that the revocation has something to undo.
    f.State.Player.FlyMode = 2;
    f.State.Player.NoClip = true;
    grant.Granted = false;
    f.Events.OnGodGrant(grant);
    EXPECT_FALSE(f.Events.GodGranted());
    EXPECT_EQ(f.State.Player.FlyMode, 0);
    EXPECT_FALSE(f.State.Player.NoClip);
    EXPECT_TRUE(f.HasToast("GOD MODE REVOKED BY SERVER"));
    // A revocation while walking says nothing.
    const auto shown = f.Toasts.Shown().size();
    // Earlier toasts are still in the queue, so silence is checked by comparing counts rather than
    // by looking for the text.
    f.Events.OnGodGrant(grant);
    EXPECT_EQ(f.Toasts.Shown().size(), shown);
}

TEST(WorldEventsTest, TheLogoSwitchForcesThePlacedMenuLogoAndIsIgnoredOnceBeforeTheMenu)
{
    EventsFixture f;
    MenuLogo logo;
    // Captures the output of one handler call at a time, so each expectation compares the complete
    // text, and an empty string proves that nothing was logged.
    const auto send = [&](bool visible) {
        LogoVisibilityMsg message;
        message.Visible = visible;
        testing::internal::CaptureStdout();
        f.Events.OnLogoVisibility(message);
        return testing::internal::GetCapturedStdout();
    };

    // No menu handed over, then a menu whose sign was never placed: the switch is ignored, and
    // said only the first time.
    EXPECT_EQ(send(false), "[logo] admin world logo OFF ignored - no title menu yet\n");
    // The handler works on this very object through the pointer, so later changes to its fields
    // are seen without handing it over again.
    f.Events.UseMenuLogo(&logo);
    EXPECT_EQ(send(true), "");
    EXPECT_FALSE(logo.ForcedVisible.has_value());

    // Once the title menu has placed its sign, the switch forces it both ways and the sign's
    // opacity follows, fade or no fade.
    logo.Placed = true;
    logo.Visible = true;
    logo.FadeStartedAt = 0.0;
    EXPECT_EQ(send(false), "[logo] admin forced world logo OFF\n");
    ASSERT_TRUE(logo.ForcedVisible.has_value());
    EXPECT_FALSE(*logo.ForcedVisible);
    // Forced off yields no opacity at all, even at 0.1 s, soon after the fade started. Forced on
    // yields full opacity at 100 s, long after it.
    EXPECT_FALSE(logo.Opacity(0.1).has_value());
    EXPECT_EQ(send(true), "[logo] admin forced world logo ON\n");
    EXPECT_TRUE(*logo.ForcedVisible);
    EXPECT_EQ(logo.Opacity(100.0), 1.0f);
}

// Walking outranks the animation: code 11 reads as a journey leg while walking and as riding
// transit otherwise.
TEST(WorldEventsTest, FollowPhaseWords)
{
    struct Case {
        bool Walking;
        std::uint8_t Anim;
        const char* Phase;
    };
    const Case cases[] = {{true, 11, "WALKING A JOURNEY LEG"},
                          {false, 11, "RIDING TRANSIT"},
                          {false, 9, "WAITING AT A STOP (WAIT ZONE)"},
                          {false, 31, "AT DESTINATION / PARKED"},
                          {false, 32, "PAUSED (POSE)"}};
    for (const Case& c : cases)
        EXPECT_EQ(WorldEvents::FollowPhase(c.Walking, c.Anim), c.Phase);
}

TEST(WorldEventsTest, FollowPicksTheNearestNpcAndAsksForDetailsEveryFiveSeconds)
{
    EventsFixture f({"--connect", "127.0.0.1:1", "--follow", "auto"});
    Probes::ProbeStatus status;
    status.Begin("FOLLOW", "never", 3, 0.0, 100.0);
    f.Events.UseProbeStatus(&status);
    glm::vec3 target;
    // With no world built and no actor in the scene there is nobody to follow, so the call returns
    // false.
    EXPECT_FALSE(f.Events.TryFollowTarget(f.Now, target));

    f.State.WorldBuilt = true;
    f.State.Player.TeleportTo({0.0f, 0.0f, 0.0f});
    // Actors 0x32 and 0x33 are nearer, at 1 and 2 units, but are not of kind 0. Of the two that
    // are, 0x31 at 20 units beats 0x30 at 40.
    f.Events.ApplyRemoteSnapshot(f.Snapshot(10, {Actor(0x30, 0, 40 * 256, 0, 0), Actor(0x31, 0, 20 * 256, 0, 0),
                                                 Actor(0x32, 1, 256, 0, 0), Actor(0x33, 3, 512, 0, 0)}));
    f.Now = 2.0;
    ASSERT_TRUE(f.Events.TryFollowTarget(f.Now, target));
    EXPECT_EQ(f.Events.FollowTargetId(), 0x31);
    EXPECT_FLOAT_EQ(target.x, 20.0f);
    EXPECT_TRUE(f.HasToast("FOLLOWING NPC 0X31"));
    // The part after the separator is empty because no details have arrived yet.
    EXPECT_EQ(status.Detail(), "PHASE: AT DESTINATION / PARKED  |  ");
    ASSERT_EQ(f.Talks.size(), 1u);
    EXPECT_EQ(f.Talks[0], (std::pair<std::int64_t, std::uint8_t>{0x31, 1}));

    // The followed actor's summary joins the panel; another actor's, or an empty one, leaves it.
    Protocol::Messages::NpcDetailsMsg details;
    details.ActorId = 0x31;
    details.Line3 = "heading to the docks";
    f.Events.OnFollowDetails(details);
    details.Line3.clear();
    f.Events.OnFollowDetails(details);
    details.ActorId = 0x30;
    details.Line3 = "fishing";
    f.Events.OnFollowDetails(details);
    EXPECT_EQ(f.Events.FollowDetailsText(), "HEADING TO THE DOCKS");

    // The details were asked for at 2.0, so 4.9 s later no new request goes out, and at 7.0,
    // exactly five seconds on, the second one does. The panel text is refreshed by the call
    // itself.
    f.Now = 6.9;
    ASSERT_TRUE(f.Events.TryFollowTarget(f.Now, target));
    EXPECT_EQ(status.Detail(), "PHASE: AT DESTINATION / PARKED  |  HEADING TO THE DOCKS");
    EXPECT_EQ(f.Talks.size(), 1u);
    f.Now = 7.0;
    ASSERT_TRUE(f.Events.TryFollowTarget(f.Now, target));
    EXPECT_EQ(f.Talks.size(), 2u);
}

// A hexadecimal id on the command line overrides distance: 0x30 is followed at 40 units although
// 0x31 stands 1 unit away.
TEST(WorldEventsTest, FollowOptionNamesTheActor)
{
    EventsFixture f({"--follow", "0x30"});
    f.Events.ApplyRemoteSnapshot(f.Snapshot(10, {Actor(0x30, 0, 40 * 256, 0, 0), Actor(0x31, 0, 256, 0, 0)}));
    glm::vec3 target;
    ASSERT_TRUE(f.Events.TryFollowTarget(f.Now, target));
    EXPECT_EQ(f.Events.FollowTargetId(), 0x30);
    // Offline: no details are asked for.
    EXPECT_TRUE(f.Talks.empty());
}

} // namespace
} // namespace Kestrelmoor::Client
