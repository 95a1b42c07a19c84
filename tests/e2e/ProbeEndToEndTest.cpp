// Probe runs of the real client in this process on the virtual display: a seeded smoke run whose
// status panel is stopped by the scripted stop, by two clicks on "NOT PROGRESSING", and by the
// keyboard in the panel opened at start. Each run must end by itself with exit code 4, the report
// and the UI-free screenshot in the artefact directory. Input goes in through xdotool like a
// player's; every wait is for a condition checked once a frame, never for wall-clock time.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <glm/geometric.hpp>
#include <stb_image.h>

#include "client/config/AppEnvironment.hpp"
#include "client/config/WireUnits.hpp"
#include "client/app/ClientMain.hpp"
#include "client/app/GameApp.hpp"
#include "client/physics/PlayerController.hpp"
#include "client/probes/BoardProbe.hpp"
#include "client/world/RiderMotion.hpp"
#include "client/world/TransitPredictor.hpp"
#include "fixtures/ScopedEnv.hpp"
#include "fixtures/ServedTestServer.hpp"
#include "fixtures/StateDirectory.hpp"
#include "fixtures/TempDirectory.hpp"
#include "client/app/joining/WorldConstruction.hpp"
#include "client/scene/DoorAnimator.hpp"
#include "client/scene/LiftWorld.hpp"
#include "protocol/Messages/ActorSnapshotMsg.hpp"
#include "protocol/Messages/ContactRideMsg.hpp"
#include "protocol/Messages/InteractMsg.hpp"
#include "protocol/Messages/LiftRideMsg.hpp"
#include "protocol/Messages/LiftStateMsg.hpp"
#include "protocol/Messages/RideStateMsg.hpp"
#include "protocol/Messages/TaxiHailMsg.hpp"
#include "protocol/Messages/TeleportRequestMsg.hpp"
#include "protocol/Messages/TransitScheduleMsg.hpp"
#include "simulation/LoopKinematics.hpp"
#include "simulation/RailLineKind.hpp"
#include "simulation/RailStation.hpp"
#include "simulation/TrainKinematics.hpp"
#include "simulation/VehicleProfile.hpp"
#include "simulation/LiftKinematics.hpp"
#include "worldgen/generation/StandardWorld.hpp"
#include "worldgen/outdoor/OutdoorWorld.hpp"

namespace Kestrelmoor::Client {
namespace {

constexpr int KeyLeftControl = 341;
// A frame budget well beyond any of these runs; a run that stops progressing ends there.
constexpr int FrameBudget = 500;

struct ProbeStep {
    std::string Name;
    std::string Xdotool;
    std::function<bool(GameApp&)> Done;
};

struct ProbeRun {
    int ExitCode = -1;
    std::vector<std::string> Reached;
    std::string Err;
};

// The seeded smoke run of the probe tests, with its artefacts in `dir`, driven by the steps.
ProbeRun RunProbe(const std::filesystem::path& dir, const std::vector<std::string>& extra, std::vector<ProbeStep> steps)
{
    std::vector<std::string> args = {
        "--smoke",       "600",     "--world-seed", "7",   "--view-distance", "10",
        "--window-size", "640,360", "--fx",         "off", "--screenshot",    (dir / "s.bmp").string()};
    args.insert(args.end(), extra.begin(), extra.end());
    ProbeRun run;
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    run.ExitCode = ClientMain::Run(args, [&](GameApp& app) {
        app.Window().Render.push_back([&, index = std::size_t{0}, sent = false, frames = 0](double) mutable {
            if (++frames > FrameBudget) {
                ADD_FAILURE() << "the run did not end within " << FrameBudget << " frames";
                app.Window().Close();
                return;
            }
            if (index >= steps.size())
                return; // the probe ends the run by itself
            ProbeStep& step = steps[index];
            if (!sent) {
                sent = true;
                if (!step.Xdotool.empty() &&
                    std::system(("xdotool " + step.Xdotool + " >/dev/null 2>&1").c_str()) != 0) {
                    ADD_FAILURE() << "xdotool " << step.Xdotool << " failed";
                    app.Window().Close();
                    return;
                }
            }
            if (step.Done(app)) {
                run.Reached.push_back(step.Name);
                ++index;
                sent = false;
            }
        });
    });
    testing::internal::GetCapturedStdout();
    run.Err = testing::internal::GetCapturedStderr();
    return run;
}

std::vector<std::string> NamesOf(const std::vector<ProbeStep>& steps)
{
    std::vector<std::string> names;
    for (const ProbeStep& step : steps)
        names.push_back(step.Name);
    return names;
}

// Pixels of the right end of "NOT PROGRESSING" (beside the reason panel at 640 × 360) whose red
// stands out from green and blue the way the button's fill does.
int RedButtonPixels(const std::filesystem::path& bmp)
{
    int width = 0, height = 0, channels = 0;
    stbi_uc* data = stbi_load(bmp.string().c_str(), &width, &height, &channels, 3);
    if (data == nullptr || width != 640 || height != 360) {
        stbi_image_free(data);
        return -1;
    }
    int red = 0;
    for (int y = 166; y < 194; ++y)
        for (int x = 570; x < 622; ++x) {
            const stbi_uc* p = data + (y * width + x) * 3;
            if (p[0] > p[1] + 30 && p[0] > p[2] + 30)
                ++red;
        }
    stbi_image_free(data);
    return red;
}

// The world is there and the panel has begun: the first 20 frames with the world built.
std::function<bool(GameApp&)> WorldShown()
{
    return [frames = 0](GameApp& app) mutable {
        if (app.State().WorldBuilt && app.Probes().Status().Active())
            ++frames;
        return frames >= 20;
    };
}

void ExpectStopArtefacts(const std::filesystem::path& dir, const ProbeRun& run)
{
    EXPECT_TRUE(std::filesystem::exists(dir / "probe-feedback.txt")) << run.Err;
    EXPECT_NE(run.Err.find("[probe] UI-free stop screenshot saved: " + (dir / "probe-feedback.bmp").string()),
              std::string::npos)
        << run.Err;
    EXPECT_EQ(RedButtonPixels(dir / "probe-feedback.bmp"), 0) << "the stop screenshot shows the panel";
}

TEST(ProbeEndToEndTest, TheScriptedStopEndsTheRunWithTheReportAndAPanelFreeScreenshot)
{
    TestFixtures::StateDirectory data;
    TestFixtures::TempDirectory dir;
    TestFixtures::ScopedEnv stop("KESTRELMOOR_PROBE_STOP_TEST", "5");
    const ProbeRun run = RunProbe(dir.Path(), {}, {});
    EXPECT_EQ(run.ExitCode, 4) << run.Err;
    EXPECT_NE(
        run.Err.find("[probe] ABORT - user flagged no-progress via scripted-test at step 1/1 ('RENDERING FRAMES')"),
        std::string::npos)
        << run.Err;
    ExpectStopArtefacts(dir.Path(), run);
    const std::string text = TestFixtures::StateDirectory::Read(dir.Path() / "probe-feedback.txt");
    EXPECT_EQ(
        text.rfind("PROBE FEEDBACK: WRONG PLACE | line one: the harness stopped me here to prove the box.\r\n", 0), 0u)
        << text;
    EXPECT_NE(text.find("user note      :\r\n"
                        "    line one: the harness stopped me here to prove the box.\r\n"
                        "    line two: this message spans several lines"),
              std::string::npos);
    EXPECT_NE(text.find("    line three: submitting now via the scripted Ctrl+Enter path.\r\n"), std::string::npos);
    EXPECT_NE(text.find("stopped via    : scripted-test\r\n"), std::string::npos);
    EXPECT_NE(text.find("\"Reason\": \"WRONG PLACE\""), std::string::npos);
}

TEST(ProbeEndToEndTest, TwoClicksOnNotProgressingStopTheRunUnspecifiedViaMouse)
{
    TestFixtures::StateDirectory data;
    TestFixtures::TempDirectory dir;
    std::vector<ProbeStep> steps = {
        {"the world is shown under the panel", "", WorldShown()},
        // The right end of the button, clear of the reason buttons that overlap it at 640 × 360.
        {"the first click arms the panel",
         "search --sync --name '^Kestrelmoor$' windowfocus --sync mousemove --sync --window %1 600 179 click 1",
         [](GameApp& app) {
             if (app.Probes().Status().FeedbackState != Probes::ProbeStatus::FeedbackArmed)
                 return false;
             app.Probes().RequestProbeShot();
             return true;
         }},
        {"a screenshot shows the reason panel and the button", "",
         [&](GameApp&) { return std::filesystem::exists(dir.Path() / "s.bmp"); }},
        {"the second click aborts", "click 1", [](GameApp& app) { return app.Probes().Stop().Aborted(); }},
    };
    const std::vector<std::string> names = NamesOf(steps);
    const ProbeRun run = RunProbe(dir.Path(), {}, std::move(steps));
    EXPECT_EQ(run.Reached, names);
    EXPECT_EQ(run.ExitCode, 4) << run.Err;
    EXPECT_GT(RedButtonPixels(dir.Path() / "s.bmp"), 100) << "the screenshot with the HUD lacks the button";
    ExpectStopArtefacts(dir.Path(), run);
    const std::string text = TestFixtures::StateDirectory::Read(dir.Path() / "probe-feedback.txt");
    EXPECT_EQ(text.rfind("PROBE FEEDBACK: UNSPECIFIED\r\n", 0), 0u) << text;
    EXPECT_NE(text.find("stopped via    : mouse\r\n"), std::string::npos);
    EXPECT_EQ(text.find("user note"), std::string::npos);
}

TEST(ProbeEndToEndTest, TheKeyboardPicksAReasonWritesANoteAndSendsItWithControlEnter)
{
    TestFixtures::StateDirectory data;
    TestFixtures::TempDirectory dir;
    std::vector<ProbeStep> steps = {
        {"the panel is open at start", "",
         [shown = WorldShown()](GameApp& app) mutable {
             return shown(app) && app.Probes().Status().FeedbackState == Probes::ProbeStatus::FeedbackArmed;
         }},
        {"key 2 picks WRONG PLACE", "search --sync --name '^Kestrelmoor$' windowfocus --sync key 2",
         [](GameApp& app) { return app.Probes().Status().ReasonIndex == 2; }},
        {"typed characters make the note", "type 'stuck at the fence'",
         [](GameApp& app) { return app.Probes().Stop().NoteInput() == "stuck at the fence"; }},
        {"Control is held", "keydown ctrl", [](GameApp& app) { return app.Window().IsKeyDown(KeyLeftControl); }},
        // The window closes one frame later; the virtual display goes with the test, Control with it.
        {"Enter with Control sends it", "key Return", [](GameApp& app) { return app.Probes().Stop().Aborted(); }},
    };
    const std::vector<std::string> names = NamesOf(steps);
    const ProbeRun run = RunProbe(dir.Path(), {"--open-probe-panel"}, std::move(steps));
    EXPECT_EQ(run.Reached, names);
    EXPECT_EQ(run.ExitCode, 4) << run.Err;
    ExpectStopArtefacts(dir.Path(), run);
    const std::string text = TestFixtures::StateDirectory::Read(dir.Path() / "probe-feedback.txt");
    EXPECT_EQ(text.rfind("PROBE FEEDBACK: WRONG PLACE | stuck at the fence\r\n", 0), 0u) << text;
    EXPECT_NE(text.find("stopped via    : keyboard\r\n"), std::string::npos);
    EXPECT_NE(text.find("user note      :\r\n    stuck at the fence\r\n"), std::string::npos);
}

// The swim probe joined to the loopback server, which puts the player 1,100 voxels inland of the
// east coast of seed 7's island (no spawn of any seed has deep water within the probe's reach, so
// the run goes online, where the server chooses the spawn). The probe finds the coast, asks the
// server for the drop point and places the player there, waits for the chunks, drops it into the
// sea and judges the sink. The 12-voxel fall brings the player into the water at about 48 voxels a
// second, the water brakes it to 5 voxels a second only 12 voxels under the surface, and five
// seconds after the drop it would be 24 under. The coast's water is 10 deep (the sea floor lies 10
// under the surface, and no column of the 260 seeds searched holds more than 14 voxels of water),
// so the player lies on the sea bed, swimming, when the sink is judged: the stage fails
// with a velocity of 0, on standard error, exit code 3. The 50 ms ring has measured the fall by
// then: 2.40 voxels over the last three steps before the water, beyond the server's 1.60.
TEST(ProbeEndToEndTest, TheSwimProbeFindsTheCoastDropsThePlayerIntoTheSeaAndJudgesTheSink)
{
    TestFixtures::StateDirectory data;
    TestFixtures::TempDirectory dir;
    TestServer::TestServerConfig config;
    config.Seed = 7;
    config.SpawnX = 2200;
    config.SpawnY = 40;
    config.SpawnZ = 8;
    TestFixtures::ServedTestServer served(config);
    served.Start();
    const std::vector<std::string> args = {"--connect",
                                           served.Address(),
                                           "--swim-probe",
                                           "--view-distance",
                                           "10",
                                           "--window-size",
                                           "640,360",
                                           "--fx",
                                           "off",
                                           "--screenshot",
                                           (dir.Path() / "s.bmp").string()};
    bool swam = false;
    // The feet while the player swims standing on something during the sink stage: the sea bed.
    std::optional<float> bedFeetY;
    float maxStep = 0.0f;
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    const int code = ClientMain::Run(args, [&](GameApp& app) {
        app.Window().Render.push_back([&](double) {
            const Physics::PlayerController& player = app.State().Player;
            swam = swam || player.Swimming;
            if (app.Probes().Swim().Phase() == 2 && player.Swimming && player.Grounded)
                bedFeetY = player.Feet.y;
            maxStep = app.Probes().Swim().MaxStep();
        });
    });
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    served.Stop();

    EXPECT_NE(out.find("[swimprobe] site: entry (3302,9) water Y 0, shore (3297,1,9)\n"), std::string::npos) << out;
    EXPECT_NE(out.find("[probe] step 3/5: DROPPED IN - VERIFYING BUOYANT SLOW SINK (NO INPUT)"), std::string::npos)
        << out;
    // The drop point, 12 voxels above the surface, in 1/256 voxels with the teleport code.
    const auto requests = served.Server().ReceivedOf<Protocol::Messages::TeleportRequestMsg>();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].X, 3301 * 256 + 128);
    EXPECT_EQ(requests[0].Y, 13 * 256);
    EXPECT_EQ(requests[0].Z, 8 * 256 + 128);
    EXPECT_EQ(requests[0].Code, 8);
    EXPECT_TRUE(swam);
    // On the bed: the top of the sea floor at -9 (ground -10), 10 under the surface at 1.
    ASSERT_TRUE(bedFeetY.has_value());
    EXPECT_NEAR(*bedFeetY, -9.0f, 0.01f);
    EXPECT_NEAR(maxStep, 2.40f, 0.01f);
    EXPECT_EQ(err.find("never entered swim mode"), std::string::npos) << err;
    EXPECT_NE(err.find("[swimprobe] FAIL - sink velocity 0.00 vox/s, expected a gentle buoyant sink near -3\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(code, 3);
}

// The auto-roof probe joined to the loopback server, which drives one bus north to south along
// the avenue east of seed 4242's spawn at 2 voxels a second and confirms the first roof contact the
// client claims with a ride state, as a server does. The probe walks the player into the bus's
// side (the hull holds it), lowers it onto the roof, is carried 20 voxels, walks off the edge and
// lands: a pass, exit code 0.
TEST(ProbeEndToEndTest, TheRoofProbeIsHeldByTheHullRidesTheRoofAndStepsOff)
{
    using namespace Protocol::Messages;
    constexpr std::int64_t BusId = 0x0B05000000000077;
    constexpr std::int64_t Seed = 4242;
    // The avenue's western lane (x 104 to 154 is road) and where the bus starts along it.
    constexpr float LaneX = 120.5f;
    constexpr float StartZ = -40.0f;
    constexpr float Speed = 2.0f;
    const auto outdoor = WorldGen::Generation::StandardWorld::Compose(Seed).Outdoor;
    const std::int64_t road = outdoor->SampleColumn(120, 8).Ground + 1;

    TestFixtures::StateDirectory data;
    TestServer::TestServerConfig config;
    config.Seed = Seed;
    config.SpawnX = 8;
    config.SpawnY = 12;
    config.SpawnZ = 8;
    TestFixtures::ServedTestServer served(config, std::chrono::milliseconds(300));
    std::vector<TestServer::ScriptedMessage> script;
    for (std::int32_t i = 0; i < 3000; ++i) {
        auto snapshot = std::make_shared<ActorSnapshotMsg>();
        snapshot->Tick = 24 * i;
        ActorState bus;
        bus.ActorId = BusId;
        bus.X = static_cast<std::int64_t>(LaneX * 256.0f);
        bus.Y = road * 256;
        bus.Z = static_cast<std::int64_t>((StartZ + Speed * 0.1f * static_cast<float>(i)) * 256.0f);
        bus.Kind = 3;
        snapshot->Actors.push_back(bus);
        script.push_back({std::chrono::milliseconds(100 * i), snapshot});
    }
    served.Server().SetScript(std::move(script));
    std::size_t looked = 0;
    bool confirmed = false;
    served.OnPumped([&](TestServer::TestServer& server) {
        // The server's side of the roof ride: the first claim on the bus is confirmed.
        for (; looked < server.Received.size(); ++looked) {
            const auto* claim = dynamic_cast<const ContactRideMsg*>(server.Received[looked].get());
            if (confirmed || claim == nullptr || claim->VehicleId != BusId || !claim->Flag)
                continue;
            confirmed = true;
            RideStateMsg ride;
            ride.VehicleId = BusId;
            ride.X = claim->LocalX;
            ride.Y = claim->LocalY;
            ride.Z = claim->LocalZ;
            server.Broadcast(ride);
        }
    });
    served.Start();
    // The phase screenshots go to a directory of the test's own.
    TestFixtures::TempDirectory dir;
    const std::vector<std::string> args = {
        "--connect", served.Address(), "--auto-roof",  "--view-distance",
        "6",         "--window-size",  "320,180",      "--fx",
        "off",       "--no-hud",       "--screenshot", (dir.Path() / "r.bmp").string()};
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    const int code = ClientMain::Run(args, [](GameApp&) {});
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    served.Stop();

    EXPECT_EQ(code, 0) << out << err;
    EXPECT_TRUE(confirmed);
    std::size_t at = 0;
    for (const std::string line : {"[autoroof] bus acquired 0x0B05000000000077", "[autoroof] hull BLOCKS (lateral ",
                                   "[autoroof] LANDED - contact parenting engaged (predicted)", "[autoroof] DRAGGED ",
                                   "[autoroof] stepped off - falling",
                                   "[autoroof] PASS - blocked by hull, rode the roof, carried, stepped off"}) {
        const std::size_t found = out.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << out << err;
        at = found;
    }
    // The one placement the server was told of lies beside the bus, on its +x side.
    const auto requests = served.Server().ReceivedOf<TeleportRequestMsg>();
    ASSERT_FALSE(requests.empty());
    EXPECT_GT(requests[0].X, static_cast<std::int64_t>((LaneX + 6.0f) * 256.0f));
    EXPECT_EQ(requests[0].Code, 8);
}

// The auto-taxi probe joined to the loopback server, which keeps a cab standing at the kerb 22
// voxels east of seed 4242's spawn and plays the taxi service: the hail is noted, the player's
// first claim on the cab is confirmed with a ride state, and three seconds into the ride the
// player is set down beside the cab. The probe hails, walks in, rides and passes: exit code 0.
TEST(ProbeEndToEndTest, TheTaxiProbeHailsWalksIntoTheCabRidesAndIsDroppedOff)
{
    using namespace Protocol::Messages;
    constexpr std::int64_t CabId = 0x0C08000000000031;
    constexpr std::int64_t Seed = 4242;
    const auto outdoor = WorldGen::Generation::StandardWorld::Compose(Seed).Outdoor;
    const std::int64_t kerb = outdoor->SampleColumn(30, 8).Ground + 1;

    TestFixtures::StateDirectory data;
    TestServer::TestServerConfig config;
    config.Seed = Seed;
    config.SpawnX = 8;
    config.SpawnY = 12;
    config.SpawnZ = 8;
    TestFixtures::ServedTestServer served(config, std::chrono::milliseconds(300));
    std::vector<TestServer::ScriptedMessage> script;
    for (std::int32_t i = 0; i < 3000; ++i) {
        auto snapshot = std::make_shared<ActorSnapshotMsg>();
        snapshot->Tick = 24 * i;
        ActorState cab;
        cab.ActorId = CabId;
        cab.X = 30 * 256 + 128;
        cab.Y = kerb * 256;
        cab.Z = 8 * 256 + 128;
        cab.Kind = 8;
        snapshot->Actors.push_back(cab);
        script.push_back({std::chrono::milliseconds(100 * i), snapshot});
    }
    served.Server().SetScript(std::move(script));
    std::size_t looked = 0;
    bool hailed = false;
    std::optional<std::chrono::steady_clock::time_point> rideStarted;
    bool droppedOff = false;
    served.OnPumped([&](TestServer::TestServer& server) {
        for (; looked < server.Received.size(); ++looked) {
            const Protocol::INetMessage* message = server.Received[looked].get();
            hailed = hailed || dynamic_cast<const TaxiHailMsg*>(message) != nullptr;
            const auto* claim = dynamic_cast<const ContactRideMsg*>(message);
            // A cab is boarded through its floor: the claim is not a roof claim.
            if (!hailed || rideStarted || claim == nullptr || claim->VehicleId != CabId)
                continue;
            rideStarted = std::chrono::steady_clock::now();
            RideStateMsg ride;
            ride.VehicleId = CabId;
            ride.X = claim->LocalX;
            ride.Y = claim->LocalY;
            ride.Z = claim->LocalZ;
            server.Broadcast(ride);
        }
        if (rideStarted && !droppedOff && std::chrono::steady_clock::now() - *rideStarted > std::chrono::seconds(3)) {
            droppedOff = true;
            RideStateMsg off;
            off.X = 30 * 256 + 128;
            off.Y = kerb * 256;
            off.Z = 12 * 256 + 128;
            server.Broadcast(off);
        }
    });
    served.Start();
    TestFixtures::TempDirectory dir;
    const std::vector<std::string> args = {"--connect",
                                           served.Address(),
                                           "--auto-taxi",
                                           "--waypoint",
                                           "200,8",
                                           "--view-distance",
                                           "6",
                                           "--window-size",
                                           "320,180",
                                           "--fx",
                                           "off",
                                           "--no-hud",
                                           "--screenshot",
                                           (dir.Path() / "t.bmp").string()};
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    const int code = ClientMain::Run(args, [](GameApp&) {});
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    served.Stop();

    EXPECT_EQ(code, 0) << out << err;
    EXPECT_TRUE(hailed);
    EXPECT_TRUE(droppedOff);
    std::size_t at = 0;
    for (const std::string line : {"[autotaxi] walking to cab 0x0C08000000000031 at <30.5, ",
                                   "[autotaxi] aboard the cab - RideStateMsg confirms the walk-in",
                                   "[autotaxi] PASS - hailed, walked in, rode, dropped at the kerb"}) {
        const std::size_t found = out.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << out << err;
        at = found;
    }
    // The hail names the waypoint.
    const auto hails = served.Server().ReceivedOf<TaxiHailMsg>();
    ASSERT_FALSE(hails.empty());
    EXPECT_TRUE(hails[0].HasDestination);
    EXPECT_EQ(hails[0].DestX, 200);
    EXPECT_EQ(hails[0].DestZ, 8);
}

// The loopback server's side of one loop line (a bus or a metro line): the line's whole fleet
// scheduled as the server spreads it over the loop (vehicle k a k-th of the period ahead), and
// snapshots of every vehicle ten a second, posed by a transit predictor of the seed's own networks
// at the snapshot's tick, so that what the client predicts and what the server reports agree.
struct LoopService {
    Protocol::Messages::TransitScheduleMsg Schedule;
    std::vector<std::int64_t> Fleet;
    std::vector<TestServer::ScriptedMessage> Script;
};

LoopService ServeLoopLine(const WorldGen::Generation::StandardWorld::Parts& parts, const Simulation::TransitLine& line,
                          const Simulation::VehicleProfile& profile, std::int32_t seconds)
{
    using namespace Protocol::Messages;
    LoopService service;
    const Simulation::LoopKinematics loop(line, profile);
    service.Schedule.Reset = true;
    for (std::int32_t k = 0; k < loop.FleetUnits(); ++k) {
        TransitScheduleEntry entry;
        entry.VehicleId = (std::int64_t{profile.Kind} << 56) + 0x100 + k;
        entry.Kind = profile.Kind;
        entry.LineId = line.Id;
        entry.PhaseOffsetTicks = loop.CycleTicks() * k / loop.FleetUnits();
        entry.HoldStartedTicks = -1;
        service.Schedule.Entries.push_back(entry);
        service.Fleet.push_back(entry.VehicleId);
    }
    World::TransitPredictor predictor(parts.RailNetwork, parts.BusNetwork, parts.MetroNetwork);
    predictor.Apply(service.Schedule, 0.0);
    service.Script.push_back({std::chrono::milliseconds(0), std::make_shared<TransitScheduleMsg>(service.Schedule)});
    for (std::int32_t i = 0; i < seconds * 10; ++i) {
        auto snapshot = std::make_shared<ActorSnapshotMsg>();
        snapshot->Tick = 24 * i;
        for (const std::int64_t id : service.Fleet) {
            std::array<float, 3> at{};
            float yaw = 0.0f;
            float pitch = 0.0f;
            if (!predictor.TryGetPose(id, static_cast<double>(snapshot->Tick), at, yaw, pitch))
                continue;
            ActorState vehicle;
            vehicle.ActorId = id;
            vehicle.X = static_cast<std::int64_t>(std::lround(at[0] * 256.0f));
            vehicle.Y = static_cast<std::int64_t>(std::lround(at[1] * 256.0f));
            vehicle.Z = static_cast<std::int64_t>(std::lround(at[2] * 256.0f));
            vehicle.YawMr = World::TransitBoarding::ToYawMr(yaw);
            vehicle.Kind = profile.Kind;
            snapshot->Actors.push_back(vehicle);
        }
        service.Script.push_back({std::chrono::milliseconds(100 * i), snapshot});
    }
    return service;
}

// The rail routes serving one station, played as the server runs them from its clock's start
// tick: every route's fleet spread evenly over its cycle, all of it shifted so that the first
// train calls at the station's platform one minute after the start, and snapshots of every car ten
// a second, posed by a transit predictor of the seed's own rail network at the snapshot's tick.
struct RailService {
    Protocol::Messages::TransitScheduleMsg Schedule;
    // The trains and their cars: the ids a claim on a cabin floor may name.
    std::vector<std::int64_t> Fleet;
    std::vector<TestServer::ScriptedMessage> Script;
    // The first call of a train at the station's platform.
    std::int64_t FirstArrivalTick = 0;
};

RailService ServeStationRoutes(const WorldGen::Generation::StandardWorld::Parts& parts,
                               const Simulation::RailStation& station, std::int64_t startTick, std::int32_t seconds)
{
    using namespace Protocol::Messages;
    constexpr std::int64_t Minute = 60 * 240;
    RailService service;
    service.Schedule.Reset = true;
    const WorldGen::Seams::RailRouteList routes = parts.RailNetwork->RoutesFrom(station.Id);
    std::int64_t next = 0x100;
    for (const Simulation::RailRoute& route : *routes) {
        if (!route.Waypoints || route.Waypoints->size() < 2)
            continue;
        const bool cross = route.Kind == Simulation::RailLineKind::CrossCountry;
        const std::int64_t dwell = Simulation::TrainKinematics::DwellTicksForClass(cross);
        const std::span<const std::int32_t> stops =
            route.Stops ? std::span<const std::int32_t>(*route.Stops) : std::span<const std::int32_t>();
        const Simulation::TrainKinematics train(*route.Waypoints, dwell, stops, route.Circular, cross);
        for (std::int32_t k = 0; k < train.FleetUnits(); ++k) {
            TransitScheduleEntry entry;
            entry.VehicleId = (std::int64_t{Probes::BoardProbe::TrainKind} << 56) + next++;
            entry.Kind = Probes::BoardProbe::TrainKind;
            entry.LineId = route.Id;
            entry.StationA = route.StationA;
            entry.PhaseOffsetTicks = train.CycleTicks() * k / train.FleetUnits();
            entry.DwellTicks = dwell;
            entry.HoldStartedTicks = -1;
            service.Schedule.Entries.push_back(entry);
        }
    }
    const auto firstArrival = [&] {
        World::TransitPredictor predictor(parts.RailNetwork, nullptr, nullptr);
        predictor.Apply(service.Schedule, 0.0);
        std::vector<World::TransitPredictor::RailUnit> units;
        predictor.CollectRailUnits(units);
        std::int64_t arrival = 0;
        std::string reason;
        EXPECT_TRUE(
            Probes::BoardProbe::TryComputeNextArrival(*parts.RailNetwork, units, station, startTick, arrival, reason))
            << reason;
        return arrival;
    };
    // A phase a tick later brings every call a tick earlier.
    const std::int64_t shift = firstArrival() - startTick - Minute;
    for (TransitScheduleEntry& entry : service.Schedule.Entries)
        entry.PhaseOffsetTicks += shift;
    service.FirstArrivalTick = firstArrival();

    World::TransitPredictor predictor(parts.RailNetwork, nullptr, nullptr);
    predictor.Apply(service.Schedule, 0.0);
    std::vector<std::int64_t> cars;
    for (const TransitScheduleEntry& entry : service.Schedule.Entries) {
        const World::TransitPredictor::Predicted* vehicle = predictor.FindVehicle(entry.VehicleId);
        if (vehicle == nullptr)
            continue;
        service.Fleet.push_back(entry.VehicleId);
        for (std::int32_t car = 0; car < (vehicle->CrossCountry ? 4 : 2); ++car) {
            cars.push_back(World::TransitPredictor::CarActorId(entry.VehicleId, car));
            service.Fleet.push_back(cars.back());
        }
    }
    service.Script.push_back({std::chrono::milliseconds(0), std::make_shared<TransitScheduleMsg>(service.Schedule)});
    for (std::int32_t i = 0; i < seconds * 10; ++i) {
        auto snapshot = std::make_shared<ActorSnapshotMsg>();
        const std::int64_t tick = startTick + 24 * i;
        snapshot->Tick = static_cast<std::int32_t>(static_cast<std::uint32_t>(tick));
        for (const std::int64_t carId : cars) {
            std::array<float, 3> at{};
            float yaw = 0.0f;
            float pitch = 0.0f;
            if (!predictor.TryGetPose(carId, static_cast<double>(tick), at, yaw, pitch))
                continue;
            ActorState car;
            car.ActorId = carId;
            car.X = static_cast<std::int64_t>(std::lround(at[0] * 256.0f));
            car.Y = static_cast<std::int64_t>(std::lround(at[1] * 256.0f));
            car.Z = static_cast<std::int64_t>(std::lround(at[2] * 256.0f));
            car.YawMr = World::TransitBoarding::ToYawMr(yaw);
            car.Kind = Probes::BoardProbe::TrainKind;
            snapshot->Actors.push_back(car);
        }
        service.Script.push_back({std::chrono::milliseconds(100 * i), snapshot});
    }
    return service;
}

// What one boarding run is served and what it is expected to do.
struct BoardingRun {
    std::string Mode;
    std::vector<std::int64_t> Fleet;
    std::vector<TestServer::ScriptedMessage> Script;
    // The server's tick at the welcome.
    std::int64_t ServerTick = 0;
    // The stop's or station's name in the probe's lines, and where the probe places the player.
    std::string StopName;
    Core::Worlds::VoxelCoord Spot;
};

// The auto-board probe joined to the loopback server, which plays the run's script (the fleet that
// serves the stop nearest seed 4242's spawn) and the server's side of boarding: the player's first
// claim on the cabin floor of one of its vehicles is confirmed with a ride state, and the release
// when the rider walks out through the doors is answered with the ride's end. The probe places the
// player at the stop, walks aboard through a door bay, rides to a stop at least 200 voxels on,
// walks off and passes: exit code 0, with its approach and ride captures.
void ExpectBoardingServicePasses(BoardingRun run)
{
    using namespace Protocol::Messages;
    TestFixtures::StateDirectory data;
    TestServer::TestServerConfig config;
    config.Seed = 4242;
    config.SpawnX = 8;
    config.SpawnY = 12;
    config.SpawnZ = 8;
    config.ServerTick = run.ServerTick;
    TestFixtures::ServedTestServer served(config, std::chrono::milliseconds(300));
    served.Server().SetScript(std::move(run.Script));
    const auto inFleet = [&](std::int64_t id) {
        return std::find(run.Fleet.begin(), run.Fleet.end(), id) != run.Fleet.end();
    };
    std::size_t looked = 0;
    std::int64_t ridden = 0;
    bool released = false;
    served.OnPumped([&](TestServer::TestServer& server) {
        for (; looked < server.Received.size(); ++looked) {
            const auto* claim = dynamic_cast<const ContactRideMsg*>(server.Received[looked].get());
            if (claim == nullptr)
                continue;
            // A claim names the vehicle (its flag is set for a roof, clear for a cabin floor); a
            // release names none.
            if (inFleet(claim->VehicleId) && !claim->Flag && ridden == 0 && !released) {
                // Walked on through the doors: seated where the client stands in the vehicle.
                ridden = claim->VehicleId;
                RideStateMsg ride;
                ride.VehicleId = ridden;
                ride.X = claim->LocalX;
                ride.Y = claim->LocalY;
                ride.Z = claim->LocalZ;
                server.Broadcast(ride);
            } else if (claim->VehicleId == 0 && ridden != 0 && !released) {
                // Walked out: the ride ends where the client put the player.
                released = true;
                server.Broadcast(RideStateMsg{});
            }
        }
    });
    served.Start();
    TestFixtures::TempDirectory dir;
    const std::vector<std::string> args = {"--connect",
                                           served.Address(),
                                           "--auto-board",
                                           run.Mode,
                                           "--view-distance",
                                           "6",
                                           "--window-size",
                                           "320,180",
                                           "--fx",
                                           "off",
                                           "--no-hud",
                                           "--screenshot",
                                           (dir.Path() / "r.bmp").string()};
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    const int code = ClientMain::Run(args, [](GameApp&) {});
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    served.Stop();

    EXPECT_EQ(code, 0) << out << err;
    EXPECT_NE(ridden, 0);
    EXPECT_TRUE(released);
    std::size_t at = 0;
    for (const std::string& line :
         {"[autoboard] precondition OK - next arrival at '" + run.StopName + "' in ",
          "[autoboard] placing at '" + run.StopName + "'", std::string("[autoboard] position verified - "),
          std::string("[client] approach capture saved: "), std::string("[client] ride capture saved: "),
          std::string("[autoboard] PASS - walked on, rode "),
          std::string("[autoboard] result: PASS - walked on, rode, alighted (")}) {
        const std::size_t found = out.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << out << err;
        at = found;
    }
    // The boarding comes between the verified position and the first ride capture. The approach
    // capture, requested as the doors open, is saved at the end of the frame: when frames are slow
    // the walk-on and the server's ride state can come within that frame's steps, before it.
    const std::size_t verified = out.find("[autoboard] position verified - ");
    const std::size_t rideCapture = out.find("[client] ride capture saved: ", verified);
    const std::size_t boarded = out.find("[autoboard] boarded - RideStateMsg confirms the walk-on/alias", verified);
    EXPECT_LT(boarded, rideCapture) << "the boarding before the first ride capture\n" << out;
    EXPECT_TRUE(std::filesystem::exists(dir.Path() / "r-a00.bmp"));
    EXPECT_TRUE(std::filesystem::exists(dir.Path() / "r-00.bmp"));
    EXPECT_TRUE(std::filesystem::exists(dir.Path() / "r.bmp"));
    // The placement the server was told of: the boarding spot, two voxels up at least.
    const auto requests = served.Server().ReceivedOf<TeleportRequestMsg>();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0].X, run.Spot.X * 256);
    EXPECT_EQ(requests[0].Z, run.Spot.Z * 256);
    EXPECT_GE(requests[0].Y, (run.Spot.Y + 2) * 256);
}

// A loop-line mode: the fleet of the line whose stop is nearest the spawn, from tick 0.
void ExpectBoardingRunPasses(const std::string& mode, const Simulation::VehicleProfile& profile)
{
    const auto parts = WorldGen::Generation::StandardWorld::Compose(4242);
    // The stop the probe takes from the spawn (8, 8).
    const auto won =
        Probes::BoardProbe::FindCandidate(8, 8, Probes::BoardProbe::NetworksFor(mode), std::nullopt,
                                          parts.RailNetwork.get(), parts.BusNetwork.get(), parts.MetroNetwork.get());
    ASSERT_TRUE(won && won->Line);
    LoopService service = ServeLoopLine(parts, *won->Line, profile, 320);
    ExpectBoardingServicePasses({mode, std::move(service.Fleet), std::move(service.Script), 0,
                                 won->Line->Name + " stop " + std::to_string(won->StopIndex), won->Point});
}

TEST(ProbeEndToEndTest, TheBoardProbeWalksOntoABusRidesItToAStopAndWalksOff)
{
    ExpectBoardingRunPasses("bus", Simulation::VehicleProfile::Bus);
}

// The metro line's platform lies under the street: the probe sinks through the ground to it, lands
// on the platform and walks through the car's door bay onto its floor.
TEST(ProbeEndToEndTest, TheBoardProbeWalksOntoAMetroCarRidesItToAStopAndWalksOff)
{
    ExpectBoardingRunPasses("metro", Simulation::VehicleProfile::Subway);
}

// The rail mode: the trains of the routes serving the station nearest the spawn, the first of them
// due a minute after the welcome, whose clock starts at 08:00 (outside the night's freight window).
// The probe stands on the platform 20 voxels along the track from the stop and walks through the
// nearest door bay of the docked car.
TEST(ProbeEndToEndTest, TheBoardProbeWalksOntoATrainRidesItToAStationAndWalksOff)
{
    constexpr std::int64_t EightInTheMorning = 8 * 60 * 14400 / 24;
    const auto parts = WorldGen::Generation::StandardWorld::Compose(4242);
    const auto won = Probes::BoardProbe::FindCandidate(8, 8, Probes::BoardProbe::NetworksFor("rail"), std::nullopt,
                                                       parts.RailNetwork.get(), nullptr, nullptr);
    ASSERT_TRUE(won && won->Station);
    ASSERT_EQ(Probes::BoardProbe::MinuteOfDay(EightInTheMorning, 24), 480);
    RailService service = ServeStationRoutes(parts, *won->Station, EightInTheMorning, 600);
    ASSERT_FALSE(service.Fleet.empty());
    ASSERT_GT(service.FirstArrivalTick, EightInTheMorning);
    ASSERT_LE(service.FirstArrivalTick, EightInTheMorning + 60 * 240);
    ExpectBoardingServicePasses({"rail", std::move(service.Fleet), std::move(service.Script), EightInTheMorning,
                                 won->Station->Name,
                                 Probes::BoardProbe::RailBoardingSpot(*parts.RailNetwork, *won->Station)});
}

// With a deadline of 60 s no arrival can come 60 s before it: the probe refuses the placement with
// exit code 5 as soon as the world is there, and says so at close.
TEST(ProbeEndToEndTest, TheBoardProbeRefusesAnArrivalBeyondTheRemainingBudget)
{
    TestFixtures::ScopedEnv deadline("KESTRELMOOR_AUTOBOARD_DEADLINE", "60");
    TestFixtures::StateDirectory data;
    TestServer::TestServerConfig config;
    config.Seed = 4242;
    config.SpawnX = 8;
    config.SpawnY = 12;
    config.SpawnZ = 8;
    TestFixtures::ServedTestServer served(config, std::chrono::milliseconds(300));
    served.Start();
    TestFixtures::TempDirectory dir;
    const std::vector<std::string> args = {"--connect",
                                           served.Address(),
                                           "--auto-board",
                                           "bus",
                                           "--view-distance",
                                           "6",
                                           "--window-size",
                                           "320,180",
                                           "--fx",
                                           "off",
                                           "--no-hud",
                                           "--screenshot",
                                           (dir.Path() / "r.bmp").string()};
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    const int code = ClientMain::Run(args, [](GameApp&) {});
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    served.Stop();

    EXPECT_EQ(code, 5) << out << err;
    const std::regex refused(R"(\[autoboard\] PRECONDITION FAIL - next arrival at '[^']+ stop \d+' is T-\d+s, )"
                             R"(beyond the remaining -?\d+s budget)");
    EXPECT_TRUE(std::regex_search(err, refused)) << err;
    EXPECT_NE(out.find("[autoboard] result: FAIL - no board event occurred"), std::string::npos) << out;
    EXPECT_TRUE(served.Server().ReceivedOf<Protocol::Messages::TeleportRequestMsg>().empty());
}

// The lines of a run's standard output that begin with the tag.
std::vector<std::string> TaggedLines(const std::string& out, const std::string& tag)
{
    std::vector<std::string> lines;
    std::istringstream stream(out);
    for (std::string line; std::getline(stream, line);)
        if (line.rfind(tag, 0) == 0)
            lines.push_back(line);
    return lines;
}

// The share of pixels whose colour differs by more than 24 in some channel between two captures
// of one size; -1 when either is missing or they differ in size.
double ChangedShare(const std::filesystem::path& a, const std::filesystem::path& b)
{
    int wa = 0, ha = 0, wb = 0, hb = 0, channels = 0;
    stbi_uc* pa = stbi_load(a.string().c_str(), &wa, &ha, &channels, 3);
    stbi_uc* pb = stbi_load(b.string().c_str(), &wb, &hb, &channels, 3);
    double share = -1.0;
    if (pa != nullptr && pb != nullptr && wa == wb && ha == hb && wa > 0 && ha > 0) {
        int changed = 0;
        for (int i = 0; i < wa * ha; ++i)
            for (int c = 0; c < 3; ++c)
                if (std::abs(pa[i * 3 + c] - pb[i * 3 + c]) > 24) {
                    ++changed;
                    break;
                }
        share = static_cast<double>(changed) / (wa * ha);
    }
    stbi_image_free(pa);
    stbi_image_free(pb);
    return share;
}

// A seeded spin run of 600 frames with the camera statistics on: the spin probe turns the camera
// from frame 180 on, every spin at least 200 frames after the last, and prints what it measured
// in one of its four forms; the camera statistics print their once-a-second line. Neither sets
// an exit code, and the smoke run ends the run.
TEST(ProbeEndToEndTest, TheSpinProbeTurnsTheCameraAndTheCameraStatisticsReportEverySecond)
{
    TestFixtures::StateDirectory data;
    TestFixtures::ScopedEnv camprobe("KESTRELMOOR_CAMPROBE", "1");
    const std::vector<std::string> args = {
        "--spin-probe", "--smoke",       "600",     "--world-seed", "7",  "--view-distance",
        "10",           "--window-size", "320,180", "--fx",         "off"};
    testing::internal::CaptureStdout();
    const int code = ClientMain::Run(args, {});
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 0);

    const std::regex snap(
        R"(\[spin\] snap frame (\d+) (pending \d+ target -?\d+,-?\d+,-?\d+|\xE2\x80\x94 all near-axis )"
        R"(chunks already resident \(0-frame turn response: nothing to wait for\)))");
    const std::regex integrated(R"(\[spin\] first-new-direction integration after (\d+) frame\(s\) \(staged \d+ )"
                                R"(intDrop \d+\))");
    const std::regex miss(R"(\[spin\] MISS: target not processed within 240 frames \(pending \d+ staged \d+\))");
    std::vector<int> snapFrames;
    for (const std::string& line : TaggedLines(out, "[spin] ")) {
        std::smatch match;
        if (std::regex_match(line, match, snap)) {
            snapFrames.push_back(std::stoi(match[1]));
        } else if (std::regex_match(line, match, integrated)) {
            EXPECT_LT(std::stoi(match[1]), 240) << line;
        } else {
            EXPECT_TRUE(std::regex_match(line, miss)) << line;
        }
    }
    ASSERT_FALSE(snapFrames.empty()) << out;
    EXPECT_GE(snapFrames.front(), 180);
    EXPECT_LE(snapFrames.front(), 540);
    for (std::size_t i = 1; i < snapFrames.size(); ++i)
        EXPECT_GE(snapFrames[i] - snapFrames[i - 1], 200);

    const std::regex step(R"(\d+\.\d{3}/\d+\.\d{3}/\d+\.\d{3})");
    const std::regex report(R"(\[camprobe\] target step min/mean/max (\S+) vox, body step (\S+) vox, )"
                            R"(boom (\d+\.\d)-(\d+\.\d) vox, frames (\d+))");
    const std::vector<std::string> reports = TaggedLines(out, "[camprobe] ");
    EXPECT_FALSE(reports.empty()) << out;
    for (const std::string& line : reports) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(line, match, report)) << line;
        EXPECT_TRUE(std::regex_match(match[1].str(), step)) << line;
        EXPECT_TRUE(std::regex_match(match[2].str(), step)) << line;
        EXPECT_LE(std::stod(match[3]), std::stod(match[4])) << line;
        EXPECT_GT(std::stoi(match[5]), 2) << line;
    }
}

// A hop run in seed 7's world with one mesher thread, so that the queue hop A fills stays deep
// for many frames even where software GL draws only a few a second: the spawn settles, hop A
// fills the queue, hop B dumps it and the destination column meshes. The probe leaves the window
// open after its pass; the test closes it then. The four captures show the spawn (hop A's frame)
// and the new place (the pass).
TEST(ProbeEndToEndTest, TheHopProbeSeesTheQueueDumpedAndTheDestinationColumnMeshed)
{
    TestFixtures::StateDirectory data;
    TestFixtures::TempDirectory dir;
    const std::vector<std::string> args = {"--hop-probe",
                                           "--screenshot",
                                           (dir.Path() / "h.bmp").string(),
                                           "--world-seed",
                                           "7",
                                           "--view-distance",
                                           "16",
                                           "--gen-workers",
                                           "1",
                                           "--window-size",
                                           "320,180",
                                           "--fx",
                                           "off",
                                           "--no-hud"};
    constexpr int HopFrameBudget = 6000;
    testing::internal::CaptureStdout();
    const int code = ClientMain::Run(args, [&](GameApp& app) {
        app.Window().Render.push_back([&, frames = 0](double) mutable {
            if (app.Probes().Hop().Passed()) {
                app.Window().Close();
            } else if (app.State().WorldBuilt && ++frames > HopFrameBudget) {
                ADD_FAILURE() << "the hop run did not end within " << HopFrameBudget << " frames";
                app.Window().Close();
            }
        });
    });
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 0) << out;
    const std::vector<std::string> lines = TaggedLines(out, "[hop] ");
    const auto has = [&lines](const std::regex& pattern) {
        for (const std::string& line : lines)
            if (std::regex_match(line, pattern))
                return true;
        return false;
    };
    EXPECT_TRUE(has(std::regex(R"(\[hop\] settled at frame \d+ \(enq/s \d+, visible \d+\) \xE2\x80\x94 hop A: )"
                               R"(teleporting \+512 voxels X)")))
        << out;
    EXPECT_TRUE(has(std::regex(R"(\[hop\] hop B mid-fill at frame \d+ with q \d+ \xE2\x80\x94 teleporting \+512 )"
                               R"(voxels Z; the queue must now be dumped)")))
        << out;
    EXPECT_TRUE(has(std::regex(R"(\[hop\] PASS: queue flushed \([1-9]\d* dumped\), destination column meshed )"
                               R"(\d+ frames after hop B \(visible [1-9]\d*, enq/s \d+\))")))
        << out;
    for (int i = 0; i < 4; ++i) {
        const std::filesystem::path capture = dir.Path() / fmt::format("h-hop{:02}.bmp", i);
        EXPECT_TRUE(std::filesystem::exists(capture)) << capture;
        EXPECT_NE(out.find("[hop] capture saved: " + capture.string()), std::string::npos) << out;
    }
    EXPECT_GT(ChangedShare(dir.Path() / "h-hop00.bmp", dir.Path() / "h-hop03.bmp"), 0.05)
        << "the capture at the pass shows the spawn's view";
}

// A walking probe's run kept cheap for a two-core machine: a small window, a short view, no
// post-processing and no HUD, with its artefacts beside `shot`.
std::vector<std::string> CheapWalkingRun(std::vector<std::string> probe, const std::filesystem::path& shot)
{
    for (const char* arg :
         {"--view-distance", "6", "--window-size", "320,180", "--fx", "off", "--no-hud", "--screenshot"})
        probe.emplace_back(arg);
    probe.push_back(shot.string());
    return probe;
}

// An offline stairs run in seed 7's world from the spawn at (8, 8): the nearest tower of six
// storeys or more is the 21-storey apartment tower at (8, -336), one zone north. The probe walks its
// core stair down from storey 5 (or up to it), crosses the lobby and leaves by the main door, or
// the reverse, with no head contact; it saves a walking capture every 2 s and closes 3 s after the
// pass with exit code 0.
void ExpectStairsRunPasses(const std::string& mode)
{
    TestFixtures::StateDirectory data;
    TestFixtures::TempDirectory dir;
    const std::vector<std::string> args =
        CheapWalkingRun({"--world-seed", "7", "--auto-stairs", mode}, dir.Path() / "s.bmp");
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    const int code = ClientMain::Run(args, {});
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 0) << err;
    EXPECT_NE(out.find("[autostairs] tower: ApartmentTower 21 storeys at (8,-336), core (0,1) mouth East\n"),
              std::string::npos)
        << out;
    const std::string top = "(29.5,110.0,-293.5)";
    const std::string outside = "(43.5,10.0,-339.5)";
    const bool ascend = mode == "ascend";
    EXPECT_NE(out.find("[autostairs] route built: 143 waypoints, start " + (ascend ? outside : top) + ", end " +
                       (ascend ? top : outside) + "\n"),
              std::string::npos)
        << out;
    EXPECT_NE(
        out.find("[autostairs] PASS - walked the full " + mode + " route (143 waypoints) with 0 head-voxel contacts\n"),
        std::string::npos)
        << out << err;
    EXPECT_EQ(err.find("HEAD CONTACT"), std::string::npos) << err;
    // Every walking capture is on disk and counted in the result line.
    int captures = 0;
    while (std::filesystem::exists(dir.Path() / fmt::format("s-s{:02}.bmp", captures)))
        ++captures;
    EXPECT_GE(captures, 2);
    EXPECT_LE(captures, 40);
    EXPECT_NE(out.find(fmt::format("[autostairs] result: PASS - {} complete, 0 head contacts ({} captures)\n", mode,
                                   captures)),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("[client] stairs capture saved: " + (dir.Path() / "s-s00.bmp").string()), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(dir.Path() / "s.bmp"));
}

TEST(ProbeEndToEndTest, TheStairsProbeWalksDownTheCoreStairOfTheNearestTowerAndOut)
{
    ExpectStairsRunPasses("descend");
}

TEST(ProbeEndToEndTest, TheStairsProbeWalksInAndUpTheCoreStairOfTheNearestTower)
{
    ExpectStairsRunPasses("ascend");
}

// What the stairs walk shows of one room door of the tower: closed before the player came within
// reach, wide open while the player stood there, and shut again once the player had walked on.
struct RoomDoorWatch {
    bool SeenClosedAway = false;
    bool OpenedNear = false;
    bool ClosedBehind = false;
};

// The ascending stairs run walks in at the tower's main door, across the lobby and up the core
// stair to storey 5 (the ground floor at y 8, 20 voxels a storey); the room doors on its way open
// as the player comes near and close behind. Watched every update through the door animator: the
// doors of the building holding the feet, their panels' openings and the distance from the feet
// to each door's centre.
TEST(ProbeEndToEndTest, TheStairsWalkOpensTheTowersRoomDoorsOnItsWayAndTheyCloseBehindIt)
{
    TestFixtures::StateDirectory data;
    TestFixtures::TempDirectory dir;
    const std::vector<std::string> args =
        CheapWalkingRun({"--world-seed", "7", "--auto-stairs", "ascend"}, dir.Path() / "s.bmp");
    std::map<std::tuple<float, float, float, bool>, RoomDoorWatch> watched;
    std::set<std::int64_t> occupied;
    std::size_t mostRoomDoors = 0;
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    const int code = ClientMain::Run(args, [&](GameApp& app) {
        app.Window().Update.push_back([&](double) {
            const auto& world = app.Construction().Current();
            if (!world || !world->Doors || !app.State().WorldBuilt)
                return;
            const Scene::DoorAnimator& doors = *world->Doors;
            const glm::vec3 feet = app.State().Player.Feet;
            for (const std::int64_t seed : doors.OccupiedBuildings()) {
                occupied.insert(seed);
                const std::vector<Scene::DoorInstance>* rooms = doors.CachedInteriorDoors(seed);
                if (rooms == nullptr)
                    continue;
                mostRoomDoors = std::max(mostRoomDoors, rooms->size());
                for (const Scene::DoorInstance& door : *rooms) {
                    const auto panel = std::ranges::find_if(doors.Panels(), [&](const Scene::DoorPanel& p) {
                        return p.Base == door.Base && p.AlongZ == door.AlongZ;
                    });
                    if (panel == doors.Panels().end())
                        continue;
                    const glm::vec3 d = Scene::DoorAnimator::CentreOf(door) - feet;
                    const float squared = glm::dot(d, d);
                    RoomDoorWatch& w = watched[{door.Base.x, door.Base.y, door.Base.z, door.AlongZ}];
                    if (squared > 100.0f && panel->Open01 == 0.0f && !w.OpenedNear)
                        w.SeenClosedAway = true;
                    if (w.SeenClosedAway && squared < 64.0f && panel->Open01 == 1.0f)
                        w.OpenedNear = true;
                    if (w.OpenedNear && squared > 100.0f && panel->Open01 == 0.0f)
                        w.ClosedBehind = true;
                }
            }
        });
    });
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 0) << err;
    EXPECT_NE(out.find("[autostairs] PASS - walked the full ascend route (143 waypoints) with 0 head-voxel contacts\n"),
              std::string::npos)
        << out << err;
    // The feet were only ever in the tower, whose 21 storeys have room doors.
    EXPECT_EQ(occupied.size(), 1u);
    EXPECT_GT(mostRoomDoors, 21u);
    // On the ground floor the door from the lobby to the room beside the entrance and the core's
    // door, then the core's door of each storey climbed.
    const auto passedAt = [&](float y) {
        return std::ranges::count_if(watched, [&](const auto& entry) {
            return std::get<1>(entry.first) == y && entry.second.OpenedNear && entry.second.ClosedBehind;
        });
    };
    for (const float z : {-327.0f, -305.0f}) {
        const RoomDoorWatch& door = watched[{32.0f, 10.0f, z, true}];
        EXPECT_TRUE(door.SeenClosedAway && door.OpenedNear && door.ClosedBehind)
            << "the ground floor's door at z " << z << " (" << watched.size() << " room doors drawn)";
    }
    for (const float y : {30.0f, 50.0f, 70.0f, 90.0f})
        EXPECT_GE(passedAt(y), 1) << "storey at " << y;
}

// The lift run joined to the loopback server in seed 7's world, spawned at (3000, -400), where the
// tallest lifted tower within 768 voxels has 18 floors. The test plays the server's lift, pumping
// the server from the client's own frames: when the player stands in the car it sends the lift
// ride; its clock ticks on in an empty actor snapshot every frame; the floor request starts a
// trip whose departure lies back in time, so that the car travels its last 5 s instead of 40; when
// the rider has stepped out of the door at the top it ends the ride with the player on the landing. The probe passes
// there, with lift captures.
TEST(ProbeEndToEndTest, TheLiftProbeRidesTheTallestLiftToTheTopAndWalksOut)
{
    using namespace Protocol::Messages;
    TestFixtures::StateDirectory data;
    TestFixtures::TempDirectory dir;
    TestServer::TestServerConfig config;
    config.Seed = 7;
    config.SpawnX = 3000;
    config.SpawnY = 40;
    config.SpawnZ = -400;
    TestServer::TestServer server(config);
    const std::vector<std::string> args = CheapWalkingRun(
        {"--connect", "127.0.0.1:" + std::to_string(server.Port()), "--auto-lift"}, dir.Path() / "l.bmp");
    std::size_t seen = 0;
    std::optional<double> clockFrom;
    bool entered = false;
    bool released = false;
    int trips = 0;
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    const int code = ClientMain::Run(args, [&](GameApp& app) {
        app.Window().Update.push_back([&](double) {
            server.Pump(std::chrono::milliseconds(0));
            // The server's clock runs on: a snapshot a frame stamped with its tick (240 a second
            // from the join), the beacon the client's transit clock follows.
            if (app.State().WorldBuilt && app.State().TransitClock.IsSynced()) {
                if (!clockFrom)
                    clockFrom = app.ClockSeconds();
                ActorSnapshotMsg beacon;
                beacon.Tick = static_cast<std::int32_t>((app.ClockSeconds() - *clockFrom) * 240.0);
                server.Broadcast(beacon);
            }
            const std::optional<WorldGen::Structures::LiftLayout>& lift = app.Probes().LiftRide().Target();
            if (!lift)
                return;
            const AppState& state = app.State();
            const glm::vec3 feet = state.Player.Feet;
            const double tick = app.Boot().Events().SimTicksNow(app.ClockSeconds());
            // The client asks for a floor: the car departs, as if 5 s before its arrival there.
            for (; seen < server.Received.size(); ++seen) {
                const auto* interact = dynamic_cast<const InteractMsg*>(server.Received[seen].get());
                if (interact == nullptr || interact->Verb != InteractVerb::CallLift ||
                    interact->TargetId != static_cast<std::int64_t>(lift->LiftId))
                    continue;
                const auto to = static_cast<std::int32_t>(interact->Y);
                const std::int64_t travel = Simulation::LiftKinematics::TravelTicks(0, to, lift->StoreyHeight);
                LiftStateMsg trip;
                trip.Entries.push_back({static_cast<std::int64_t>(lift->LiftId), 0, static_cast<std::uint8_t>(to),
                                        static_cast<std::int64_t>(std::floor(tick)) -
                                            Simulation::LiftKinematics::CloseTicks - travel + 5 * 240});
                server.Broadcast(trip);
                ++trips;
            }
            // In the car at the ground floor: the ride begins where the player stands.
            const bool inCar = feet.x >= static_cast<float>(lift->MinX) &&
                               feet.x < static_cast<float>(lift->MaxX + 1) &&
                               feet.z >= static_cast<float>(lift->MinZ) && feet.z < static_cast<float>(lift->MaxZ + 1);
            if (!entered && state.RiddenLiftId == 0 && inCar &&
                std::abs(feet.y - static_cast<float>(lift->BaseY)) < 2.0f) {
                LiftRideMsg ride;
                ride.LiftId = static_cast<std::int64_t>(lift->LiftId);
                ride.X = ToWireUnits(feet.x - static_cast<float>(lift->MinX));
                ride.Z = ToWireUnits(feet.z - static_cast<float>(lift->MinZ));
                server.Broadcast(ride);
                entered = true;
            }
            // Out through the door at the top: the ride ends on the landing.
            const float outside = lift->OutZ < 0 ? -1.0f : static_cast<float>(lift->MaxZ - lift->MinZ + 2);
            const bool stepped =
                lift->DoorAlongX && (lift->OutZ < 0 ? state.LiftOffset[2] < outside : state.LiftOffset[2] > outside);
            if (entered && !released && state.RiddenLiftId != 0 && stepped) {
                LiftRideMsg leave;
                leave.X = ToWireUnits(feet.x);
                leave.Y = ToWireUnits(static_cast<double>(lift->CarFloorTopY(lift->Floors - 1) - 1));
                leave.Z = ToWireUnits(feet.z);
                server.Broadcast(leave);
                released = true;
            }
        });
    });
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 0) << err;
    EXPECT_TRUE(entered);
    EXPECT_TRUE(released);
    EXPECT_EQ(trips, 1);
    const std::regex found(R"(\[autolift\] tower found: lift 0x[0-9A-F]{16}, 18 floors, landing at \(-?\d+,9,-?\d+\))");
    EXPECT_TRUE(std::regex_search(out, found)) << out;
    EXPECT_TRUE(std::regex_search(out, std::regex(R"(\[autolift\] PASS - rode lift 0x[0-9A-F]{16} to floor 17 and )"
                                                  R"(walked out at y 349\n)")))
        << out << err;
    EXPECT_NE(out.find("[autolift] result: PASS ("), std::string::npos) << out;
    EXPECT_TRUE(std::filesystem::exists(dir.Path() / "l-l00.bmp"));
    EXPECT_TRUE(std::filesystem::exists(dir.Path() / "l.bmp"));
}
// The front-end probes run the title menu, so no seed and no automation option; --no-pregen keeps
// the first start short. Each ends the run by itself (its budget is 420 s from the start).
const std::vector<std::string> FrontEndProbeArgs = {"--no-pregen", "--window-size", "320,180", "--view-distance", "8"};

// The switches are read once per process, so a front-end run needs a process of its own (CTest
// runs each case alone); without its switch the title menu would never close.
bool FrontEndSwitchSeen(std::optional<std::string> AppEnvironment::*member)
{
    const bool seen = (AppEnvironment::Process().*member).has_value();
    if (!seen)
        ADD_FAILURE() << "the environment was read before this test set its switch: run it alone";
    return seen;
}

// Distinct colours of a 24-bit reading of a BMP of the given size; -1 when it is not one.
int DistinctColours(const std::filesystem::path& bmp, int expectedWidth, int expectedHeight)
{
    int width = 0, height = 0, channels = 0;
    stbi_uc* data = stbi_load(bmp.string().c_str(), &width, &height, &channels, 3);
    if (data == nullptr || width != expectedWidth || height != expectedHeight) {
        stbi_image_free(data);
        return -1;
    }
    std::set<int> colours;
    for (int i = 0; i < width * height; ++i)
        colours.insert((data[i * 3] << 16) | (data[i * 3 + 1] << 8) | data[i * 3 + 2]);
    stbi_image_free(data);
    return static_cast<int>(colours.size());
}

TEST(ProbeEndToEndTest, TheMenuShotCapturesTheTitleMenuOverItsBackdropAndCloses)
{
    TestFixtures::StateDirectory data;
    const std::filesystem::path shot = data.DataDir() / "shots" / "menu.bmp";
    TestFixtures::ScopedEnv menuShot("KESTRELMOOR_MENU_SHOT", shot.string().c_str());
    ASSERT_TRUE(FrontEndSwitchSeen(&AppEnvironment::MenuShot));
    testing::internal::CaptureStdout();
    const int code = ClientMain::Run(FrontEndProbeArgs, {});
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 0) << out;
    const std::vector<std::string> lines = TaggedLines(out, "[menushot] ");
    ASSERT_EQ(lines.size(), 1u) << out;
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(\[menushot\] hero menu captured at \d\d:\d\d -> )" +
                                                      std::regex_replace(shot.string(), std::regex(R"([.])"), R"(\.)") +
                                                      " - closing")))
        << lines[0];
    // The menu panel over a drawn city, not a blank frame.
    EXPECT_GT(DistinctColours(shot, 320, 180), 200) << shot;
}

TEST(ProbeEndToEndTest, TheAboutProbeShootsTheCreditsAndSoaksTheBackdropAudio)
{
    TestFixtures::StateDirectory data;
    const std::filesystem::path dir = data.DataDir() / "about";
    TestFixtures::ScopedEnv about("KESTRELMOOR_ABOUT_PROBE", dir.string().c_str());
    ASSERT_TRUE(FrontEndSwitchSeen(&AppEnvironment::AboutProbe));
    testing::internal::CaptureStdout();
    const int code = ClientMain::Run(FrontEndProbeArgs, {});
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 0) << out;
    const std::vector<std::string> lines = TaggedLines(out, "[aboutprobe] ");
    ASSERT_EQ(lines.size(), 4u) << out;
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(\[aboutprobe\] about screen open \(screen=About, )"
                                                      R"(audio (OpenAL|SILENT backend), credit lines=[1-9]\d*\))")))
        << lines[0];
    EXPECT_EQ(lines[1], "[aboutprobe] capture: " + (dir / "about-credits.bmp").string());
    EXPECT_EQ(lines[2], "[aboutprobe] audio soak: watching backdrop transit for 100s");
    EXPECT_EQ(lines[3], "[aboutprobe] ABOUT PROBE PASS - credits screen rendered from the sound manifest + audio "
                        "hooks soaked (see [audio] lines)");
    EXPECT_GT(DistinctColours(dir / "about-credits.bmp", 320, 180), 20);
}

TEST(ProbeEndToEndTest, TheMenuFlowProbeWalksTheFrontEndIntoTheLoopbackServerAndBack)
{
    TestFixtures::StateDirectory data;
    TestServer::TestServerConfig config;
    config.Seed = 4242;
    config.SpawnX = 8;
    config.SpawnY = 40;
    config.SpawnZ = 8;
    TestFixtures::ServedTestServer served(config);
    served.Start();
    const std::filesystem::path dir = data.DataDir() / "flow";
    TestFixtures::ScopedEnv probe("KESTRELMOOR_MENU_PROBE", dir.string().c_str());
    TestFixtures::ScopedEnv target("KESTRELMOOR_MENU_PROBE_TARGET", served.Address().c_str());
    ASSERT_TRUE(FrontEndSwitchSeen(&AppEnvironment::MenuProbe));
    testing::internal::CaptureStdout();
    const int code = ClientMain::Run(FrontEndProbeArgs, {});
    const std::string out = testing::internal::GetCapturedStdout();
    served.Stop();
    EXPECT_EQ(code, 0) << out;
    EXPECT_NE(out.find("[menu] connecting to " + served.Address() + "\n"), std::string::npos) << out;
    const std::vector<std::string> lines = TaggedLines(out, "[menuprobe] ");
    ASSERT_FALSE(lines.empty()) << out;
    EXPECT_TRUE(std::regex_match(lines.front(), std::regex(R"(\[menuprobe\] hero menu up: \d+ backdrop hulls, )"
                                                           R"(\d+ meshes, predictor \d+ vehicles)")))
        << lines.front();
    EXPECT_EQ(lines.back(), "[menuprobe] MENU PROBE PASS - full flow verified "
                            "(menu/options/connect/woosh-or-fade/in-game/pause/fade-return)");
    // Seen, not asserted: which way into the world this server's spawn gave.
    for (const std::string& line : lines)
        std::fprintf(stderr, "%s\n", line.c_str());
    for (const char* name :
         {"menu-1-hero", "menu-2-options", "menu-3-connect", "menu-5-ingame", "menu-6-pause", "menu-8-returned"}) {
        const std::filesystem::path shot = dir / (std::string(name) + ".bmp");
        EXPECT_NE(std::find(lines.begin(), lines.end(), "[menuprobe] capture: " + shot.string()), lines.end()) << name;
        EXPECT_GT(DistinctColours(shot, 320, 180), 20) << name;
    }
}
} // namespace
} // namespace Kestrelmoor::Client
