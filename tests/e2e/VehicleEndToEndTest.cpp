// The client joined to the loopback test server, which keeps a bus standing under the spawn: the
// player lands on its roof and rides it by prediction (claiming the contact), the interact key
// pressed there asks to board it (the roof lies outside the bus's boarding envelope, so the key
// falls through to boarding the nearest vehicle), and the server answers that request with the
// ride state that seats the player in the drawn bus.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestServer.hpp"
#include "client/app/ClientMain.hpp"
#include "client/app/GameApp.hpp"
#include "client/physics/VehicleHulls.hpp"
#include "fixtures/ServedTestServer.hpp"
#include "fixtures/StateDirectory.hpp"
#include "protocol/Messages/ActorSnapshotMsg.hpp"
#include "protocol/Messages/ContactRideMsg.hpp"
#include "protocol/Messages/InteractMsg.hpp"
#include "protocol/Messages/MoveIntentMsg.hpp"
#include "protocol/Messages/RideStateMsg.hpp"

namespace Kestrelmoor::Client {
namespace {

using namespace Protocol::Messages;

constexpr std::int64_t BusId = 0x0B05000000000042;
constexpr std::int64_t SpawnX = 8;
constexpr std::int64_t SpawnY = 40;
constexpr std::int64_t SpawnZ = 8;

// Snapshots of the bus standing with its roof at the player's feet (the spawn's y + 1), ten a
// second for a minute.
std::vector<TestServer::ScriptedMessage> VehicleBusScript(float roof)
{
    std::vector<TestServer::ScriptedMessage> script;
    const auto busY = static_cast<std::int64_t>((static_cast<float>(SpawnY + 1) - roof) * 256.0f);
    for (std::int32_t i = 0; i < 600; ++i) {
        auto snapshot = std::make_shared<ActorSnapshotMsg>();
        snapshot->Tick = 24 * i;
        ActorState bus;
        bus.ActorId = BusId;
        bus.X = SpawnX * 256 + 128;
        bus.Y = busY;
        bus.Z = SpawnZ * 256 + 128;
        bus.Kind = 3;
        snapshot->Actors.push_back(bus);
        script.push_back({std::chrono::milliseconds(100 * i), snapshot});
    }
    return script;
}

struct VehicleSeen {
    bool Pressed = false;
    bool OnRoof = false;
    // On the client's own clock, the one its claims are spaced by.
    std::optional<double> FirstWorldFrame;
    double Closed = 0.0;
    std::int64_t Ridden = 0;
    glm::vec3 Feet{0.0f};
    std::optional<glm::vec3> Bus;
};

TEST(VehicleEndToEndTest, ABusUnderTheSpawnIsRiddenClaimedBoardedAndSeatedIn)
{
    float halfWidth = 0.0f;
    float halfLength = 0.0f;
    float roof = 0.0f;
    std::optional<Simulation::VehicleInterior> interior;
    ASSERT_TRUE(Physics::VehicleHulls::TryGetDims(3, halfWidth, halfLength, roof, interior));

    TestFixtures::StateDirectory data;
    TestServer::TestServerConfig config;
    config.Seed = 4242;
    config.SpawnX = SpawnX;
    config.SpawnY = SpawnY;
    config.SpawnZ = SpawnZ;
    TestFixtures::ServedTestServer served(config, std::chrono::milliseconds(300));
    served.Server().SetScript(VehicleBusScript(roof));
    // The server's side of boarding: the first Board request for the bus seats the player in it.
    std::size_t looked = 0;
    bool seatSent = false;
    served.OnPumped([&](TestServer::TestServer& server) {
        for (; looked < server.Received.size(); ++looked) {
            const auto* interact = dynamic_cast<const InteractMsg*>(server.Received[looked].get());
            if (interact == nullptr || seatSent || interact->Verb != InteractVerb::Board || interact->TargetId != BusId)
                continue;
            seatSent = true;
            RideStateMsg seat;
            seat.VehicleId = BusId;
            server.Broadcast(seat);
        }
    });
    served.Start();

    VehicleSeen seen;
    testing::internal::CaptureStdout();
    // The run ends a second of frames after the player is seated, however fast the machine renders
    // (the smoke run's frame count, far beyond that, only bounds it; it also makes the run scripted,
    // so it joins at once instead of opening the title menu).
    const std::vector<std::string> args = {"--connect", served.Address(),  "--smoke", "5000", "--window-size",
                                           "320,200",   "--view-distance", "8",       "--god"};
    const int code = ClientMain::Run(args, [&](GameApp& app) {
        app.Window().Render.push_back([&app, &seen, seatedFrames = 0](double) mutable {
            const AppState& state = app.State();
            if (!state.WorldBuilt)
                return;
            if (state.RiddenVehicleId == BusId)
                ++seatedFrames;
            if (seatedFrames > 60) {
                app.Window().Close();
                return;
            }
            if (!seen.FirstWorldFrame)
                seen.FirstWorldFrame = app.ClockSeconds();
            seen.OnRoof = seen.OnRoof || state.ContactVehicleId == BusId;
            // The interact key, once the player stands on the bus and its last snapshot is under a
            // second old: the key boards the nearest vehicle seen in the last 2 s, and a frame
            // just after the world build can hold the network polls back longer than that.
            const Scene::ActorVisual* bus = state.Scene.Find(BusId);
            const bool fresh = bus != nullptr && app.ClockSeconds() - bus->LastTime() < 1.0;
            if (!seen.Pressed && state.ContactVehicleId == BusId && fresh) {
                seen.Pressed = true;
                app.Input().OnKeyDown('E');
            }
        });
        app.Window().Closing.push_back([&app, &seen] {
            seen.Closed = app.ClockSeconds();
            const AppState& state = app.State();
            seen.Ridden = state.RiddenVehicleId;
            seen.Feet = state.Player.Feet;
            if (const Scene::ActorVisual* bus = state.Scene.Find(BusId))
                seen.Bus = bus->SampleAt(app.ClockSeconds() - 0.1).Position;
        });
    });
    const std::string out = testing::internal::GetCapturedStdout();
    served.Stop();
    ASSERT_EQ(code, 0) << out;
    ASSERT_TRUE(seen.FirstWorldFrame.has_value()) << out;

    // On the roof the client claimed the contact and said so.
    EXPECT_TRUE(seen.OnRoof) << out;
    EXPECT_NE(out.find("[ride] roof contact with 0x0B05000000000042 kind 3"), std::string::npos) << out;
    const std::vector<ContactRideMsg> contacts = served.Server().ReceivedOf<ContactRideMsg>();
    std::size_t claims = 0;
    for (const ContactRideMsg& c : contacts)
        if (c.VehicleId == BusId) {
            ++claims;
            EXPECT_TRUE(c.Flag);
        }
    EXPECT_GE(claims, 1u);
    // At most two claims a second over the whole time a world was shown.
    const double seconds = seen.Closed - *seen.FirstWorldFrame;
    EXPECT_LE(static_cast<double>(claims), 2.0 * seconds + 1.0) << claims << " claims in " << seconds << " s";

    // The interact key asked to board the bus.
    bool boarded = false;
    for (const InteractMsg& m : served.Server().ReceivedOf<InteractMsg>())
        boarded = boarded || (m.Verb == InteractVerb::Board && m.TargetId == BusId);
    EXPECT_TRUE(seen.Pressed) << out;
    EXPECT_TRUE(boarded) << out;

    // The ride state seated the player in the bus as it is drawn, and movement went out attached.
    EXPECT_NE(out.find("[ride] BOARDED vehicle 0x0B05000000000042"), std::string::npos) << out;
    EXPECT_EQ(seen.Ridden, BusId) << out;
    ASSERT_TRUE(seen.Bus.has_value());
    EXPECT_LE(std::abs(seen.Feet.x - seen.Bus->x), halfWidth) << out;
    EXPECT_LE(std::abs(seen.Feet.z - seen.Bus->z), halfLength) << out;
    EXPECT_NEAR(seen.Feet.y, seen.Bus->y + static_cast<float>(interior->FloorUnits) / 256.0f, 1.5f) << out;
    bool attached = false;
    for (const MoveIntentMsg& m : served.Server().ReceivedOf<MoveIntentMsg>())
        attached = attached || (m.Flags & 16) != 0;
    EXPECT_TRUE(attached);
}

} // namespace
} // namespace Kestrelmoor::Client
