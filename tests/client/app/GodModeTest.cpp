/*
 * Drives GodMode against a scripted link and world and checks what it leaves behind: the player's
 * flight state and position, the toasts, the messages sent and the pending teleport. Offline the
 * verbs are free and a teleport moves the player directly; online they depend on the link's grant,
 * and a teleport also sends a request and sets a deadline. Waypoint clicks and the border rule are
 * checked at the end. Times are passed in as numbers, so no test waits.
 */
#include "client/app/GodMode.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/app/AppState.hpp"
#include "fixtures/ScriptedShell.hpp"
#include "client/map/WaypointState.hpp"
#include "client/physics/PlayerController.hpp"
#include "protocol/Messages/TeleportRequestMsg.hpp"

namespace Kestrelmoor::Client {
namespace {

using Physics::PlayerController;
using Physics::TeleportMonitor;
using Protocol::Messages::TeleportRequestMsg;

// God is built from State, Link and World, so it has to stay declared after them: members are
// initialised in declaration order.
struct GodModeFixture {
    explicit GodModeFixture(bool online)
        : God(
              online, State, [this](std::string_view text) { Toasts.emplace_back(text); }, Link, World)
    {
        Link.Connected = true;
        Link.OnSend = [this](const Protocol::INetMessage& message) {
            // The cast to a reference throws std::bad_cast for another message type, so Sent can
            // only hold teleport requests.
            Sent.push_back(dynamic_cast<const TeleportRequestMsg&>(message));
        };
        // The ground slopes, so an expected height also shows which spot was queried: (1000 - 400)
        // / 100 + 40 = 46.
        World.Ground = [](double x, double z) { return static_cast<float>(x + z) / 100.0f + 40.0f; };
        State.WorldBuilt = true;
    }

    AppState State;
    std::vector<std::string> Toasts;
    std::vector<TeleportRequestMsg> Sent;
    TestFixtures::ScriptedLink Link;
    TestFixtures::ScriptedWorld World;
    GodMode God;
    PlayerController Player{glm::vec3(10.0f, 9.0f, 20.0f)};
};

TEST(GodModeTest, OfflineTheLevelsCycleWithTheirToastsAndOffEndsNoclip)
{
    GodModeFixture f(false);
    EXPECT_TRUE(f.God.GodVerbsAllowed());
    f.God.ToggleNoclip(f.Player);
    EXPECT_FALSE(f.Player.NoClip);
    EXPECT_EQ(f.Toasts.back(), "noclip needs god mode (f6)");

    const std::pair<std::int32_t, const char*> cycle[] = {
        {1, "god mode: fly (space up, c down, v noclip)"},
        {2, "god mode: fly+fast (20x)"},
        {3, "god mode: fly+super (60x)"},
        {0, "god mode off"},
    };
    for (const auto& [level, toast] : cycle) {
        // The player is still at level 2 here. Noclip goes on before the last two changes, so the
        // check after the loop shows that switching off clears it.
        if (level == 3) {
            f.God.ToggleNoclip(f.Player);
            EXPECT_TRUE(f.Player.NoClip);
            EXPECT_EQ(f.Toasts.back(), "noclip on - collision off");
        }
        f.God.CycleGodMode(f.Player);
        EXPECT_EQ(f.Player.FlyMode, level);
        EXPECT_EQ(f.Toasts.back(), toast);
    }
    EXPECT_FALSE(f.Player.NoClip);

    // Without a world nothing happens.
    f.State.WorldBuilt = false;
    const std::size_t toasts = f.Toasts.size();
    f.God.CycleGodMode(f.Player);
    EXPECT_EQ(f.Player.FlyMode, 0);
    EXPECT_EQ(f.Toasts.size(), toasts);
}

TEST(GodModeTest, OnlineTheVerbsNeedTheServersGrant)
{
    GodModeFixture f(true);
    EXPECT_FALSE(f.God.GodVerbsAllowed());
    f.God.CycleGodMode(f.Player);
    EXPECT_EQ(f.Player.FlyMode, 0);
    EXPECT_EQ(f.Toasts.back(), "god mode requires a server grant");
    // A refused teleport returns true as well, so the result does not say whether the player
    // moved; the toast, Sent and the feet do.
    EXPECT_TRUE(f.God.TeleportTo(f.Player, 500.0, 500.0, 1.0)); // the map closes
    EXPECT_EQ(f.Toasts.back(), "teleport requires a server grant");
    EXPECT_TRUE(f.Sent.empty());
    EXPECT_EQ(f.Player.Feet, glm::vec3(10.0f, 9.0f, 20.0f));

    // The same GodMode accepts the verb now: the grant is read from the link at the call, not
    // fixed at construction.
    f.Link.GodGrant = true;
    f.God.CycleGodMode(f.Player);
    EXPECT_EQ(f.Player.FlyMode, 1);
}

TEST(GodModeTest, OfflineTeleportLandsTwoAboveTheGround)
{
    GodModeFixture f(false);
    // A moving player, so that the zero velocity below proves the teleport stops it.
    f.Player.Velocity = glm::vec3(3.0f, -5.0f, 1.0f);
    EXPECT_TRUE(f.God.TeleportTo(f.Player, 1000.0, -400.0, 7.0));
    // The ground query says 46 at (1000, -400).
    EXPECT_EQ(f.Player.Feet, glm::vec3(1000.0f, 48.0f, -400.0f));
    EXPECT_EQ(f.Player.Velocity, glm::vec3(0.0f));
    EXPECT_EQ(f.Player.FlyMode, 0); // offline the level stays
    EXPECT_EQ(f.Toasts.back(), "teleported");
    EXPECT_TRUE(f.Sent.empty());
    EXPECT_FALSE(f.State.PendingTeleport);
}

TEST(GodModeTest, OnlineTeleportAsksTheServerAndWaitsFourSeconds)
{
    GodModeFixture f(true);
    f.Link.GodGrant = true;
    EXPECT_TRUE(f.God.TeleportTo(f.Player, -100.5, 300.25, 12.0));
    // Ground (-100.5 + 300.25) / 100 + 40 = 41.9975, target 2 above it.
    ASSERT_EQ(f.Sent.size(), 1u);
    EXPECT_EQ(f.Sent[0].X, -25728); // -100.5 × 256, toward zero
    // 43.9975 × 256 is about 11263.4, and the cast drops the fraction: 11263.
    EXPECT_EQ(f.Sent[0].Y, static_cast<std::int64_t>(43.9975f * 256.0f));
    EXPECT_EQ(f.Sent[0].Z, 76864);
    EXPECT_EQ(f.Sent[0].Code, 8);
    EXPECT_EQ(f.Player.FlyMode, 1); // lifted into flight for the teleport
    // The player is already at the target here, before any answer from the server.
    EXPECT_EQ(f.Player.Feet.x, -100.5f);
    EXPECT_EQ(f.Toasts, (std::vector<std::string>{"god mode: fly (auto, for teleport)", "teleporting..."}));

    ASSERT_TRUE(f.State.PendingTeleport);
    const TeleportMonitor& pending = *f.State.PendingTeleport;
    // The request was made at 12.0, plus four seconds.
    EXPECT_DOUBLE_EQ(pending.Deadline, 16.0);
    // Still waiting just before the deadline while away from the target; failed at it.
    EXPECT_EQ(pending.Evaluate(0.0f, 0.0f, 15.999), TeleportMonitor::Pending);
    EXPECT_EQ(pending.Evaluate(0.0f, 0.0f, 16.0), TeleportMonitor::Failed);
    // Being at the target is decided before the deadline, so a late arrival still counts.
    EXPECT_EQ(pending.Evaluate(-100.5f, 300.25f, 16.5), TeleportMonitor::Arrived);

    // Already flying: no second lift toast.
    f.Toasts.clear();
    f.God.TeleportTo(f.Player, 0.0, 0.0, 20.0);
    EXPECT_EQ(f.Toasts, std::vector<std::string>{"teleporting..."});
}

TEST(GodModeTest, WaypointToggleRadiusIsTwelveMapPixels)
{
    // A map pixel spans 8 voxels at zoom 0 and half as many with each further level: 12 × 8 = 96
    // down to 12 × 1 = 12.
    const std::pair<std::int32_t, float> radii[] = {{0, 96.0f}, {1, 48.0f}, {2, 24.0f}, {3, 12.0f}};
    for (const auto& [zoom, radius] : radii)
        EXPECT_FLOAT_EQ(GodMode::WaypointToggleRadius(zoom), radius) << zoom;

    GodModeFixture f(false);
    WaypointState waypoint;
    const glm::vec3 feet(0.0f, 9.0f, 0.0f);
    // 400 and 300 along the axes make 500 voxels from the feet, which the toast shows as 125M, a
    // quarter of that.
    f.God.SetWaypointAt(waypoint, 400.0f, 300.0f, 0, true, feet);
    EXPECT_EQ(f.Toasts.back(), "waypoint set - 125M");
    // At zoom 0 a click 96 voxels away clears it; at zoom 3 a click 13 away moves it.
    f.God.SetWaypointAt(waypoint, 496.0f, 250.0f, 0, true, feet);
    EXPECT_FALSE(waypoint.IsSet);
    EXPECT_EQ(f.Toasts.back(), "waypoint cleared");
    f.God.SetWaypointAt(waypoint, 400.0f, 300.0f, 3, true, feet);
    f.God.SetWaypointAt(waypoint, 413.0f, 300.0f, 3, true, feet);
    EXPECT_EQ(waypoint.Position(), (std::pair{413.0, 300.0}));
    // Outside the border the waypoint stays where it is.
    f.God.SetWaypointAt(waypoint, 9000.0f, 0.0f, 3, false, feet);
    EXPECT_EQ(f.Toasts.back(), "waypoint outside the border");
    EXPECT_EQ(waypoint.Position(), (std::pair{413.0, 300.0}));
}

TEST(GodModeTest, TheBorderHoldsOnlyAWalkingPlayerWithoutTheGrant)
{
    // Online, on foot, without noclip or grant and with a border radius above 0, the player is
    // held. Each check below changes one of these and puts it back before the next, so a false
    // result has a single cause.
    GodModeFixture f(true);
    f.State.Border = MapBorder{0, 0, 2000};
    EXPECT_FALSE(f.God.MapBorderConstrained(nullptr));
    EXPECT_TRUE(f.God.MapBorderConstrained(&f.Player));
    f.Player.FlyMode = 1;
    EXPECT_FALSE(f.God.MapBorderConstrained(&f.Player));
    f.Player.FlyMode = 0;
    f.Player.NoClip = true;
    EXPECT_FALSE(f.God.MapBorderConstrained(&f.Player));
    f.Player.NoClip = false;
    f.Link.GodGrant = true;
    EXPECT_FALSE(f.God.MapBorderConstrained(&f.Player));
    f.Link.GodGrant = false;
    f.State.Border.Radius = 0;
    EXPECT_FALSE(f.God.MapBorderConstrained(&f.Player));
}

} // namespace
} // namespace Kestrelmoor::Client
