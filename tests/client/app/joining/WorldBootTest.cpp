#include "client/app/joining/WorldBoot.hpp"
#include "client/world/GeneratedChunkSource.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <glm/mat4x4.hpp>
#include <gtest/gtest.h>

#include "ScriptFile.hpp"
#include "TestServer.hpp"
#include "client/app/AppClock.hpp"
#include "client/app/AppState.hpp"
#include "client/config/ClientOptions.hpp"
#include "client/app/DevFeeds.hpp"
#include "client/app/FixedStep.hpp"
#include "client/app/frame/FrameProfiler.hpp"
#include "client/app/MainThreadWatchdog.hpp"
#include "client/app/ToastQueue.hpp"
#include "client/config/ViewScaling.hpp"
#include "client/world/WalkGraphOverlay.hpp"
#include "client/app/joining/WorldConstruction.hpp"
#include "client/map/MapTileRasterizer.hpp"
#include "client/map/MapTileSources.hpp"
#include "client/rendering/DepartureBoardSystem.hpp"
#include "core/Voxels/MaterialIds.hpp"
#include "client/scene/DoorAnimator.hpp"
#include "client/scene/LiftWorld.hpp"
#include "client/world/ChunkPrefetcher.hpp"
#include "client/world/DevPatternWorld.hpp"
#include "client/world/ParkedCarField.hpp"
#include "client/world/TransitIndex.hpp"
#include "client/world/TransitPredictor.hpp"
#include "client/world/VerifiedWorld.hpp"
#include "fixtures/StateDirectory.hpp"
#include "fixtures/TempDirectory.hpp"
#include "fixtures/TerrainChunk.hpp"
#include "fixtures/WaitUntil.hpp"
#include "protocol/MessageTypes.hpp"

namespace Kestrelmoor::Client {
namespace {

using namespace Protocol::Messages;

// The shell's world parts over a temporary state directory, with the fixture terrain as the
// world generator; the update loop is driven step by step.
struct BootFixture {
    explicit BootFixture(std::vector<std::string> args, bool withGenerator = true) : Options(ClientOptions::Parse(args))
    {
        if (withGenerator)
            Boot.UseGenerator([](std::uint64_t seed) {
                return [seed](const Core::Worlds::ChunkCoord& c) { return TestFixtures::MakeTerrainChunk(seed, c); };
            });
        Boot.UseLookup([this](std::string_view name) -> std::optional<std::string> {
            if (name == "KESTRELMOOR_ADMIN_LOGIN")
                return AdminLogin;
            return std::nullopt;
        });
    }

    // Runs fixed steps (and the server) until the condition holds; the wall-time guard only stops
    // a hang (the background builders may take long on a busy machine or under a sanitizer).
    testing::AssertionResult StepUntil(const std::function<bool()>& condition,
                                       std::string_view what = "the condition of the fixed steps")
    {
        return TestFixtures::WaitUntil(
            [&] {
                if (Server)
                    Server->Pump(std::chrono::milliseconds(2));
                Step.FixedUpdate(FixedStep::Step);
                return condition();
            },
            what, TestFixtures::NoPause);
    }
    // Lets the server take in what was sent, without stepping the client.
    testing::AssertionResult ServeUntil(const std::function<bool()>& condition,
                                        std::string_view what = "the server to receive it")
    {
        return TestFixtures::WaitUntil(condition, what, [&] { Server->Pump(std::chrono::milliseconds(2)); });
    }

    bool HasToast(std::string_view text) const
    {
        for (const auto& toast : Toasts.Shown())
            if (toast.Text == text)
                return true;
        return false;
    }

    TestFixtures::StateDirectory Data;
    std::optional<std::string> AdminLogin;
    ClientOptions Options;
    AppClock Clock;
    AppState State;
    ToastQueue Toasts;
    FrameProfiler Profiler{false, [] { return 0.0; }, [](std::string_view) {}};
    MainThreadWatchdog Watchdog{[] { return std::int64_t{0}; }, [](std::string_view) {}};
    WorldConstruction Construction{Options, Clock, State};
    AppEnvironment Environment;
    WorldBoot Boot{Options, Clock, Environment, State, Toasts, Construction};
    FixedStep Step{Options, Clock, Watchdog, Profiler, State, Construction, Boot, {}};
    std::unique_ptr<TestServer::TestServer> Server;
};

// A server that welcomes to seed 99 at (5, 60, -7).
TestServer::TestServerConfig Welcoming()
{
    TestServer::TestServerConfig config;
    config.Seed = 99;
    config.SpawnX = 5;
    config.SpawnY = 60;
    config.SpawnZ = -7;
    return config;
}

std::vector<std::string> Connect(const TestServer::TestServer& server, std::vector<std::string> more = {})
{
    std::vector<std::string> args = {"--connect", "127.0.0.1:" + std::to_string(server.Port())};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// The player's feet as the handlers' points are written.
AppState::Vec3 FeetOf(const AppState& state)
{
    return {state.Player.Feet.x, state.Player.Feet.y, state.Player.Feet.z};
}

TEST(WorldBootTest, OfflineWithoutASeedBuildsThePatternWorldAtTheDefaultSpawn)
{
    BootFixture f({});
    EXPECT_FALSE(f.State.WorldBuilt);
    f.Boot.StartWorldBoot();
    ASSERT_TRUE(f.State.WorldBuilt);
    const auto& world = f.Construction.Current();
    EXPECT_NE(dynamic_cast<World::DevPatternWorld*>(world->Source.get()), nullptr);
    EXPECT_EQ(world->Generated, nullptr);
    EXPECT_EQ(world->WalkGraph, nullptr);
    EXPECT_EQ(WorldConstruction::GenSeedOf(world->Source.get()), std::nullopt);
    EXPECT_EQ(FeetOf(f.State), (AppState::Vec3{8.0f, 20.0f, 8.0f}));
    EXPECT_NE(f.Construction.Prefetcher(), nullptr);
    EXPECT_EQ(f.State.Border, MapBorder{});
    EXPECT_EQ(f.State.Scene.TimeScale(), 24);
    EXPECT_EQ(f.Boot.Client(), nullptr);
}

TEST(WorldBootTest, OfflineWithASeedSpawnsAtThePoseOrTheDefaultAndAutoFlyRaisesIt)
{
    const struct {
        std::vector<std::string> Args;
        AppState::Vec3 Spawn;
        std::int32_t GodModeLevel;
    } cases[] = {
        {{"--world-seed", "7"}, {8, 20, 8}, 0},
        {{"--world-seed", "7", "--auto-fly"}, {8, 140, 8}, 2},
        {{"--world-seed", "7", "--pose", "100,30,200,0,0"}, {100, 30, 200}, 0},
        {{"--world-seed", "7", "--pose", "100,30,200,0,0", "--auto-fly"}, {100, 140, 200}, 2},
        {{"--world-seed", "7", "--god"}, {8, 20, 8}, 1},
    };
    for (const auto& c : cases) {
        BootFixture f(c.Args);
        f.Boot.StartWorldBoot();
        ASSERT_TRUE(f.State.WorldBuilt) << ::testing::PrintToString(c.Args);
        EXPECT_EQ(FeetOf(f.State), c.Spawn) << ::testing::PrintToString(c.Args);
        EXPECT_EQ(f.Construction.Spawn(), c.Spawn);
        EXPECT_EQ(f.State.Player.FlyMode, c.GodModeLevel);
        EXPECT_EQ(f.State.Player.NoClip, c.GodModeLevel == 2);
        EXPECT_EQ(f.State.WorldSeed, 7);
        const auto& world = f.Construction.Current();
        EXPECT_EQ(world->Generated.get(), world->Source.get());
        EXPECT_EQ(world->WalkGraph, nullptr) << "a plugged generator composes no world to walk";
        EXPECT_EQ(WorldConstruction::GenSeedOf(world->Source.get()), 7);
        // The generated source serves the seed's chunks.
        EXPECT_EQ(world->Source->TryGetChunk({0, 0, 0})->ComputeChecksum(),
                  TestFixtures::MakeTerrainChunk(7, {0, 0, 0})->ComputeChecksum());
    }
}

TEST(WorldBootTest, FogFollowsTheViewDistance)
{
    BootFixture f({"--view-distance", "12"});
    EXPECT_EQ(f.Construction.Fog().End, 4200.0f); // until a world is built
    f.Boot.StartWorldBoot();
    const float end = ViewScaling::FogEnd(12);
    EXPECT_EQ(f.Construction.Fog().End, end);
    EXPECT_EQ(f.Construction.Fog().Start, end * 0.62f);
    EXPECT_EQ(f.Construction.Fog().Far, end * 1.43f);
}

TEST(WorldBootTest, ASeedWithoutAPluggedGeneratorComposesTheStandardWorld)
{
    BootFixture f({"--world-seed", "7"}, false);
    f.Boot.StartWorldBoot();
    ASSERT_TRUE(f.State.WorldBuilt);
    const std::shared_ptr<const BuiltWorld> world = f.Construction.Current();
    ASSERT_NE(world, nullptr);
    ASSERT_NE(world->Generated, nullptr);
    EXPECT_EQ(world->Generated->Seed(), 7u);
    EXPECT_NE(world->Generated->Outdoor(), nullptr);
    // The composed pipeline generates: the spawn's chunk holds ground.
    const auto chunk = world->Source->TryGetChunk({0, 0, 0});
    ASSERT_NE(chunk, nullptr);
    EXPECT_FALSE(chunk->IsEmpty);
    // One walk-graph overlay per composed world, over its streets.
    ASSERT_NE(world->WalkGraph, nullptr);
    world->WalkGraph->EnsureFresh({8.0f, 20.0f, 8.0f});
    world->WalkGraph->WaitForBuild();
    ASSERT_NE(world->WalkGraph->Latest(), nullptr);
    EXPECT_GT(world->WalkGraph->Latest()->VertexCount, 0);
}

// Mend: whatever still reads the old world (a background task holding its record) keeps it alive
// across a rebuild; the world goes with the last holder, and the old prefetch thread has let it go.
TEST(WorldBootTest, ARebuildFreesTheOldWorldOnlyWhenItsLastReaderLetsItGo)
{
    BootFixture f({"--world-seed", "7"});
    f.Boot.StartWorldBoot();
    std::shared_ptr<const BuiltWorld> task = f.Construction.Current();
    const std::weak_ptr<World::IChunkSource> oldSource = task->Source;

    f.Construction.BuildWorld(std::make_shared<World::DevPatternWorld>(World::DevPatternWorld::DefaultSeed), {1, 2, 3},
                              nullptr);
    EXPECT_NE(f.Construction.Current(), task);
    EXPECT_FALSE(oldSource.expired());
    EXPECT_NE(task->Source->TryGetChunk({1, 0, 1}), nullptr); // still readable
    task.reset();
    EXPECT_TRUE(oldSource.expired());
}

TEST(WorldBootTest, EachWorldGetsItsMapsAndAFreshWaypoint)
{
    BootFixture f({"--world-seed", "7", "--waypoint", "120.5,-40.25"});
    f.State.Waypoint.Set(1.0, 2.0);
    // A composed world (the boot's test generator composes none).
    f.Construction.BuildWorld(std::make_shared<World::GeneratedChunkSource>(
                                  7, 4, 256, 1 << 26, Core::Worlds::GenChunkCacheOptions{.Enabled = false}),
                              {0, 20, 0}, nullptr);
    ASSERT_TRUE(f.State.WorldBuilt);
    EXPECT_EQ(f.State.Waypoint.Position(), (std::pair{120.5, -40.25}));
    const WorldMaps& maps = f.Construction.Maps();
    ASSERT_NE(maps.DataLayer(), nullptr);
    ASSERT_TRUE(maps.TileSource());
    const auto& parts = f.Construction.Current()->Generated->Parts();
    EXPECT_EQ(maps.TileSource()(1, -2), MapTileSources::ForStandardWorld(parts)(1, -2));

    // The pattern world has no map data; its tiles are its ground surface.
    f.State.Waypoint.Set(1.0, 2.0);
    auto pattern = std::make_shared<World::DevPatternWorld>(World::DevPatternWorld::DefaultSeed);
    f.Construction.BuildWorld(pattern, {0, 20, 0}, nullptr);
    EXPECT_EQ(f.Construction.Maps().DataLayer(), nullptr);
    EXPECT_EQ(f.State.Waypoint.Position(), (std::pair{120.5, -40.25}));
    const MapTileImage tile = f.Construction.Maps().TileSource()(0, 0);
    EXPECT_EQ(MapTileRasterizer::PixelAt(tile, 3, 5),
              MapTileRasterizer::SurfaceColorOf(pattern->MaterialAt(14, 8, 22)));

    BootFixture plain({"--world-seed", "7"});
    // A tracked quest puts its target on the map as the quest's own waypoint.
    plain.State.Quests.QuestId = 3;
    plain.State.Quests.TargetX = 400;
    plain.State.Quests.TargetZ = -250;
    plain.State.QuestSelection.Choice = 3;
    plain.Boot.Quests().SyncQuestWaypoint();
    ASSERT_TRUE(plain.Boot.Quests().WaypointOwned());
    plain.Boot.StartWorldBoot();
    EXPECT_FALSE(plain.State.Waypoint.IsSet);
    EXPECT_FALSE(plain.Boot.Quests().WaypointOwned()) << "the quest flow owns no waypoint of the new world";
    // A generated source without a composed world: no map data, stone tiles.
    EXPECT_EQ(plain.Construction.Maps().DataLayer(), nullptr);
    EXPECT_EQ(MapTileRasterizer::PixelAt(plain.Construction.Maps().TileSource()(4, 4), 10, 10),
              MapTileRasterizer::SurfaceColorOf(Core::Voxels::MaterialIds::Stone));
}

// The departure boards' names and keys, once the system has discovered and taken in the boards
// around (0, 0) of a world.
std::vector<std::string> BoardsOf(Rendering::DepartureBoardSystem& boards, const World::GeneratedChunkSource& world)
{
    const auto frame = [&] {
        boards.UpdateAndDraw(world, nullptr, glm::mat4(1.0f), glm::vec3(0.0f, 60.0f, 0.0f), 0.0, -1, {});
    };
    frame();
    EXPECT_TRUE(TestFixtures::WaitUntil([&] { return boards.JobsInFlight() == 0; }, "the discovery job to end"));
    frame();
    std::vector<std::string> shown;
    for (const auto& [key, board] : boards.Boards())
        shown.push_back(key + " " + board->Name);
    return shown;
}

// A world of another seed (the title backdrop, then a server of another seed) shows only its own
// boards: the build makes the boards forget the old world's.
TEST(WorldBootThreadsTest, TheDepartureBoardsFollowTheWorld)
{
    BootFixture f({"--world-seed", "7"});
    Rendering::DepartureBoardSystem boards{Rendering::DepartureBoardSystem::WithoutGl{}};
    f.Construction.UseBoards(&boards);
    const auto composed = [](std::uint64_t seed) {
        return std::make_shared<World::GeneratedChunkSource>(seed, 4, 256, 1 << 26,
                                                             Core::Worlds::GenChunkCacheOptions{.Enabled = false});
    };
    const auto backdrop = composed(7);
    f.Construction.BuildWorld(backdrop, {0, 20, 0}, nullptr);
    const std::vector<std::string> first = BoardsOf(boards, *backdrop);
    ASSERT_FALSE(first.empty());

    const auto joined = composed(8);
    f.Construction.BuildWorld(joined, {0, 20, 0}, nullptr);
    EXPECT_TRUE(boards.Boards().empty());
    const std::vector<std::string> second = BoardsOf(boards, *joined);
    Rendering::DepartureBoardSystem fresh{Rendering::DepartureBoardSystem::WithoutGl{}};
    EXPECT_EQ(second, BoardsOf(fresh, *joined));
    EXPECT_NE(second, first);
}

TEST(WorldBootTest, OnlineJoinBuildsTheWelcomesVerifiedWorldAndRemembersTheServer)
{
    auto server = std::make_unique<TestServer::TestServer>(Welcoming());
    BootFixture f(Connect(*server));
    f.Server = std::move(server);
    testing::internal::CaptureStdout();
    f.Boot.StartWorldBoot();
    ASSERT_NE(f.Boot.Client(), nullptr);
    EXPECT_FALSE(f.State.WorldBuilt);
    const testing::AssertionResult built = f.StepUntil([&] { return f.State.WorldBuilt; });
    const std::string log = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(built);

    EXPECT_EQ(f.Boot.Client()->State, Net::GameClientState::Joined);
    EXPECT_EQ(f.State.WorldSeed, 99);
    EXPECT_EQ(f.State.OwnActorId, f.Boot.Client()->Welcome->ActorId);
    EXPECT_EQ(FeetOf(f.State), (AppState::Vec3{5, 61, -7}));
    const auto& world = f.Construction.Current();
    ASSERT_NE(world->Verified, nullptr);
    EXPECT_EQ(world->Source, world->Verified);
    EXPECT_EQ(WorldConstruction::GenSeedOf(world->Source.get()), 99);
    EXPECT_TRUE(f.HasToast("WELCOME TO KESTRELMOOR - SEED 99"));

    const std::string servers = TestFixtures::StateDirectory::Read(f.Data.Root() / "servers.json");
    EXPECT_NE(servers.find("127.0.0.1:" + std::to_string(f.Server->Port())), std::string::npos) << servers;
    EXPECT_NE(servers.find("99"), std::string::npos);

    // The greeting carries the stored identity; the log has only a prefix of its UUID.
    const auto greetings = f.Server->ReceivedOf<HelloMsg>();
    ASSERT_EQ(greetings.size(), 1U);
    EXPECT_EQ(greetings[0].ClientUuid, f.Boot.Identity().PlayerUuid);
    EXPECT_FALSE(f.Boot.Identity().PlayerUuid.IsNil());
    const std::string uuid = f.Boot.Identity().PlayerUuid.ToString();
    EXPECT_NE(log.find("(uuid " + uuid.substr(0, 8) + "...)"), std::string::npos) << log;
    EXPECT_EQ(log.find(uuid), std::string::npos);
    EXPECT_EQ(log.find(uuid.substr(9)), std::string::npos);
}

// Movement intents go out on every third fixed step with a world, numbered from 1, with the
// player's position in 1/256 voxel; chunk checks of the verified world follow in batches.
TEST(WorldBootTest, JoinedStepsSendAMovementIntentEveryThirdStepAndTheChunkChecks)
{
    auto server = std::make_unique<TestServer::TestServer>(Welcoming());
    BootFixture f(Connect(*server, {"--god"}));
    f.Server = std::move(server);
    f.Boot.StartWorldBoot();
    ASSERT_TRUE(f.StepUntil([&] { return f.State.WorldBuilt; }));
    while (f.Step.StepCount() < 30)
        f.Step.FixedUpdate(FixedStep::Step);
    ASSERT_EQ(f.Step.StepCount(), 30);
    EXPECT_EQ(f.Step.MovementSequence(), 10);
    ASSERT_TRUE(f.ServeUntil([&] { return f.Server->ReceivedOf<MoveIntentMsg>().size() >= 10; }));
    const auto intents = f.Server->ReceivedOf<MoveIntentMsg>();
    ASSERT_EQ(intents.size(), 10U);
    for (std::size_t i = 0; i < intents.size(); ++i) {
        EXPECT_EQ(intents[i].Seq, static_cast<std::int32_t>(i + 1));
        EXPECT_EQ(intents[i].X, 5 * 256);
        EXPECT_EQ(intents[i].Y, 61 * 256);
        EXPECT_EQ(intents[i].Z, -7 * 256);
        EXPECT_EQ(intents[i].Flags, 8 | 4); // flying (--god), so in the air, and not moving
    }

    // A chunk read through the verified world is checked with the server at the next step (with
    // whatever the prefetcher has read around the player meanwhile).
    ASSERT_NE(f.Construction.Current()->Source->TryGetChunk({0, 1, 0}), nullptr);
    f.Step.FixedUpdate(FixedStep::Step);
    const auto checked = [&] {
        for (const ChunkCheckMsg& check : f.Server->ReceivedOf<ChunkCheckMsg>())
            for (const auto& entry : check.Entries)
                if (entry.Coord == Core::Worlds::ChunkCoord{0, 1, 0})
                    return true;
        return false;
    };
    ASSERT_TRUE(f.ServeUntil(checked));
    for (const ChunkCheckMsg& check : f.Server->ReceivedOf<ChunkCheckMsg>())
        EXPECT_LE(check.Entries.size(), static_cast<std::size_t>(FixedStep::MaxChunkChecksPerStep));
}

// The server welcomes again to the same seed (after a time sweep, or a re-join) while the old
// world is still held (a background task reads it): the rebuilt world keeps the generation cache
// open and finds in it what the old one generated.
TEST(WorldBootTest, ASecondWelcomeOfTheSeedRebuildsOverTheSameGenerationCache)
{
    auto server = std::make_unique<TestServer::TestServer>(Welcoming());
    auto script = TestServer::ParseScript("400 WelcomeMsg Seed=99 ActorId=1 SpawnX=5 SpawnY=60 SpawnZ=-7\n");
    ASSERT_TRUE(std::holds_alternative<std::vector<TestServer::ScriptedMessage>>(script));
    server->SetScript(std::get<std::vector<TestServer::ScriptedMessage>>(std::move(script)));
    BootFixture f(Connect(*server));
    f.Server = std::move(server);
    // A chunk far from the spawn, which nothing but this test asks for.
    const Core::Worlds::ChunkCoord far{60, 1, 60};
    auto farGenerated = std::make_shared<std::atomic<int>>(0);
    f.Boot.UseGenerator([farGenerated, far](std::uint64_t seed) {
        return [farGenerated, far, seed](const Core::Worlds::ChunkCoord& c) {
            if (c == far)
                ++*farGenerated;
            return TestFixtures::MakeTerrainChunk(seed, c);
        };
    });
    testing::internal::CaptureStdout();
    f.Boot.StartWorldBoot();
    const testing::AssertionResult built = f.StepUntil([&] { return f.State.WorldBuilt; });
    const std::shared_ptr<const BuiltWorld> first = built ? f.Construction.Current() : nullptr;
    const auto farChunk = first ? first->Source->TryGetChunk(far) : nullptr;
    const testing::AssertionResult rebuilt =
        first ? f.StepUntil([&] { return f.Construction.Current() != first; }) : testing::AssertionFailure();
    const std::string log = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(built) << log;
    ASSERT_TRUE(rebuilt) << log;

    EXPECT_EQ(log.find("[gencache] disabled"), std::string::npos) << log;
    const auto& second = f.Construction.Current();
    ASSERT_NE(second->Generated, nullptr);
    ASSERT_NE(first->Generated->DiskCache(), nullptr);
    EXPECT_EQ(second->Generated->DiskCache(), first->Generated->DiskCache());
    ASSERT_NE(farChunk, nullptr);
    EXPECT_EQ(second->Source->TryGetChunk(far)->ComputeChecksum(), farChunk->ComputeChecksum());
    EXPECT_EQ(farGenerated->load(), 1) << "the rebuilt world read it from the cache";
}

// A reject is followed by the server closing: the client stays rejected, shows the disconnect,
// builds no world and sends nothing more.
TEST(WorldBootTest, ARejectedJoinShowsTheDisconnectAndBuildsNoWorld)
{
    TestServer::TestServerConfig config = Welcoming();
    config.RejectReason = "server full";
    auto server = std::make_unique<TestServer::TestServer>(config);
    BootFixture f(Connect(*server));
    f.Server = std::move(server);
    f.Boot.StartWorldBoot();
    ASSERT_TRUE(f.StepUntil([&] { return !f.Toasts.Shown().empty(); }));
    EXPECT_EQ(f.Boot.Client()->State, Net::GameClientState::Rejected);
    EXPECT_EQ(f.Boot.Client()->RejectReason, std::optional<std::string>("server full"));
    EXPECT_EQ(f.Toasts.Shown().back().Text.rfind("DISCONNECTED: ", 0), 0U) << f.Toasts.Shown().back().Text;
    for (int i = 0; i < 30; ++i)
        f.Step.FixedUpdate(FixedStep::Step);
    EXPECT_FALSE(f.State.WorldBuilt);
    EXPECT_EQ(f.Step.StepCount(), 0);
    EXPECT_TRUE(f.Server->ReceivedOf<MoveIntentMsg>().empty());
}

// Mend: the administrator login is sent after every welcome as "/admin ..." and appears in no
// log line and no toast.
TEST(WorldBootTest, TheAdminLoginIsSentAfterTheWelcomeAndShownNowhere)
{
    auto server = std::make_unique<TestServer::TestServer>(Welcoming());
    BootFixture f(Connect(*server));
    f.Server = std::move(server);
    f.AdminLogin = "hunter2-secret";
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    f.Boot.StartWorldBoot();
    const testing::AssertionResult built = f.StepUntil([&] { return f.State.WorldBuilt; });
    const testing::AssertionResult sent =
        built ? f.ServeUntil([&] { return !f.Server->ReceivedOf<ChatMsg>().empty(); }) : built;
    const std::string log = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    ASSERT_TRUE(sent);
    const auto chats = f.Server->ReceivedOf<ChatMsg>();
    ASSERT_EQ(chats.size(), 1U);
    EXPECT_EQ(chats[0].Text, "/admin hunter2-secret");
    EXPECT_EQ(chats[0].ActorId, 0);
    EXPECT_EQ(chats[0].Sender, "");
    EXPECT_EQ(log.find("hunter2"), std::string::npos) << log;
    for (const auto& toast : f.Toasts.Shown())
        EXPECT_EQ(toast.Text.find("HUNTER2"), std::string::npos) << toast.Text;

    // Empty: nothing is sent. Chat is reliable and ordered, so a later line arriving next shows it.
    f.AdminLogin = "";
    f.Boot.CompleteWelcome(*f.Boot.Client()->Welcome);
    f.Boot.SendChat("after");
    ASSERT_TRUE(f.ServeUntil([&] { return f.Server->ReceivedOf<ChatMsg>().size() >= 2; }));
    const auto later = f.Server->ReceivedOf<ChatMsg>();
    ASSERT_EQ(later.size(), 2U);
    EXPECT_EQ(later[1].Text, "after");
}

// The ride and lift events file the ride into the state; an alighting point within 3 voxels
// leaves the player where it is, and a ridden player's movement intent carries its seat offset
// with the attached bit.
TEST(WorldBootTest, RideAndLiftEventsMoveThePlayerOnlyWhenFarAndAttachTheMovement)
{
    auto server = std::make_unique<TestServer::TestServer>(Welcoming());
    // A start pose holds the player still between the events, so only the handlers move it.
    BootFixture f(Connect(*server, {"--pose", "0,0,0,0,0"}));
    f.Server = std::move(server);
    f.Boot.StartWorldBoot();
    ASSERT_TRUE(f.StepUntil([&] { return f.State.WorldBuilt; }));

    RideStateMsg board;
    board.VehicleId = 77;
    board.X = 256;
    board.Y = 512;
    board.Z = -768;
    f.Server->Broadcast(board);
    ASSERT_TRUE(f.StepUntil([&] { return f.State.RiddenVehicleId == 77; }));
    EXPECT_EQ(f.State.RideOffset, (AppState::Vec3{1, 2, -3}));
    const std::int32_t sentBefore = f.Step.MovementSequence();
    ASSERT_TRUE(f.StepUntil([&] { return f.Step.MovementSequence() > sentBefore; }));
    ASSERT_TRUE(f.ServeUntil([&] {
        const auto intents = f.Server->ReceivedOf<MoveIntentMsg>();
        return !intents.empty() && intents.back().Seq == f.Step.MovementSequence();
    }));
    const auto ridden = f.Server->ReceivedOf<MoveIntentMsg>().back();
    EXPECT_EQ(ridden.Flags, 16);
    EXPECT_EQ(ridden.X, 256);
    EXPECT_EQ(ridden.Z, -768);

    const struct {
        AppState::Vec3 Point;
        AppState::Vec3 FeetAfter;
    } alights[] = {
        {{7, 61, -7}, {5, 61, -7}}, // 2 voxels away: stays
        {{9, 61, -7}, {9, 61, -7}}, // 4 voxels away: moved there
        {{0, 0, 0}, {9, 61, -7}},   // no point given: stays
    };
    for (const auto& a : alights) {
        RideStateMsg alight;
        alight.X = static_cast<std::int64_t>(a.Point[0] * 256);
        alight.Y = static_cast<std::int64_t>(a.Point[1] * 256);
        alight.Z = static_cast<std::int64_t>(a.Point[2] * 256);
        f.State.RiddenVehicleId = 1;
        f.Server->Broadcast(alight);
        ASSERT_TRUE(f.StepUntil([&] { return f.State.RiddenVehicleId == 0; }));
        EXPECT_EQ(FeetOf(f.State), a.FeetAfter);
    }
    EXPECT_TRUE(f.HasToast("ALIGHTED"));

    LiftRideMsg enter;
    enter.LiftId = 21;
    enter.X = 128;
    enter.Y = 256;
    enter.Z = 384;
    f.Server->Broadcast(enter);
    ASSERT_TRUE(f.StepUntil([&] { return f.State.RiddenLiftId == 21; }));
    EXPECT_EQ(f.State.LiftOffset, (AppState::Vec3{0.5f, 1.0f, 1.5f}));
    LiftRideMsg leave;
    leave.X = 2560;
    leave.Y = 256 * 70;
    leave.Z = 0;
    f.Server->Broadcast(leave);
    ASSERT_TRUE(f.StepUntil([&] { return f.State.RiddenLiftId == 0; }));
    EXPECT_EQ(FeetOf(f.State), (AppState::Vec3{10, 70, 0}));
    EXPECT_TRUE(f.HasToast("STEPPED OUT OF THE LIFT"));
}

TEST(WorldBootTest, SchedulesAndLiftStatesBeforeAWorldWaitAndTheBuildTakesThem)
{
    auto server = std::make_unique<TestServer::TestServer>(Welcoming());
    BootFixture f(Connect(*server));
    f.Server = std::move(server);
    // A schedule before any world waits for the first build, which takes it.
    f.Construction.TakeSchedule(TransitScheduleMsg{}, f.Clock.Seconds());
    EXPECT_EQ(f.Construction.PendingSchedules().size(), 1u);
    f.Boot.StartWorldBoot();
    ASSERT_TRUE(f.StepUntil([&] { return f.State.WorldBuilt; }));
    EXPECT_TRUE(f.Construction.PendingSchedules().empty());
    // The online world predicts its transit: schedules go to the predictor at once; lift states
    // wait, as a world generated without the composed parts has no lift world to take them.
    ASSERT_NE(f.Construction.Predictor(), nullptr);
    EXPECT_EQ(f.Construction.Current()->Lifts, nullptr);
    f.Server->Broadcast(TransitScheduleMsg{});
    f.Server->Broadcast(LiftStateMsg{});
    ASSERT_TRUE(f.StepUntil([&] { return !f.Construction.PendingLiftStates().empty(); }));
    EXPECT_TRUE(f.Construction.PendingSchedules().empty());
    // What waited is taken (or dropped) by the next build.
    f.Boot.CompleteWelcome(*f.Boot.Client()->Welcome);
    EXPECT_TRUE(f.Construction.PendingLiftStates().empty());
    // Offline there is no predictor, and waiting schedules are dropped.
    BootFixture offline({});
    offline.Construction.TakeSchedule(TransitScheduleMsg{}, offline.Clock.Seconds());
    offline.Construction.BuildWorld(std::make_shared<World::DevPatternWorld>(World::DevPatternWorld::DefaultSeed),
                                    {0, 0, 0}, nullptr);
    EXPECT_EQ(offline.Construction.Predictor(), nullptr);
    EXPECT_TRUE(offline.Construction.PendingSchedules().empty());
}

// A composed world has lifts and doors: lift states go to its lift world as they arrive, and
// those that waited for a build are applied by it in arrival order.
TEST(WorldBootTest, AComposedWorldTakesLiftStates)
{
    auto server = std::make_unique<TestServer::TestServer>(Welcoming());
    BootFixture f(Connect(*server), false);
    f.Server = std::move(server);
    LiftStateMsg trips;
    trips.Entries.push_back({41, 0, 2, 1000});
    LiftStateMsg later;
    later.Entries.push_back({41, 2, 5, 9000});
    later.Entries.push_back({42, 1, 0, 10});
    f.Construction.TakeLiftState(trips);
    f.Construction.TakeLiftState(later);
    EXPECT_EQ(f.Construction.PendingLiftStates().size(), 2u) << "no world yet";
    f.Boot.StartWorldBoot();
    ASSERT_TRUE(f.StepUntil([&] { return f.State.WorldBuilt; }));
    ASSERT_NE(f.Construction.Current()->Lifts, nullptr);
    ASSERT_NE(f.Construction.Current()->Doors, nullptr);
    EXPECT_TRUE(f.Construction.PendingLiftStates().empty());
    const Scene::LiftWorld& lifts = *f.Construction.Current()->Lifts;
    EXPECT_EQ(lifts.TripCount(), 2u);
    const WorldGen::Structures::LiftLayout lift(41, 0, 0, 5, 0, 5, 10, 20, 6, 0, 0, true, 5, 10, 0, 1);
    EXPECT_EQ(lifts.SampleOf(lift, 9000.0).Floor, 2);

    LiftStateMsg another;
    another.Entries.push_back({43, 0, 1, 500});
    f.Server->Broadcast(another);
    ASSERT_TRUE(f.StepUntil([&] { return f.Construction.Current()->Lifts->TripCount() == 3; }));
    EXPECT_TRUE(f.Construction.PendingLiftStates().empty());
}

// Seed 4242 has the city Galton on block (0, 0); its bus loop 2 is line 1. A schedule for a bus on
// it reaches the predictor of the joined world, and snapshots that put the bus far from where it
// is predicted are written to the ride log's divergence file and turn it stale.
TEST(WorldBootTest, SnapshotsFarFromThePredictedBusAreWrittenAndTurnItStale)
{
    auto config = Welcoming();
    config.Seed = 4242;
    auto server = std::make_unique<TestServer::TestServer>(config);
    TestFixtures::TempDirectory logs;
    BootFixture f(Connect(*server, {"--ride-log", (logs.Path() / "ride.csv").string()}), false);
    f.Server = std::move(server);
    f.Boot.StartWorldBoot();
    ASSERT_TRUE(f.StepUntil([&] { return f.State.WorldBuilt; }));
    EXPECT_TRUE(f.State.TransitClock.IsSynced());
    EXPECT_EQ(f.State.TransitClock.LastBeaconTick(), 0);
    World::TransitPredictor* predictor = f.Construction.Predictor();
    ASSERT_NE(predictor, nullptr);

    TransitScheduleMsg schedule;
    schedule.Reset = true;
    TransitScheduleEntry bus;
    bus.VehicleId = 0x77;
    bus.Kind = 3;
    bus.LineId = 1;
    schedule.Entries = {bus};
    f.Server->Broadcast(schedule);
    ASSERT_TRUE(f.StepUntil([&] { return predictor->VehicleCount() == 1; }));

    ActorSnapshotMsg snapshot;
    snapshot.Tick = 600;
    snapshot.Actors = {ActorState{0x77, 0, 0, 0, 0, 0, 3}, ActorState{f.State.OwnActorId, 0, 0, 0, 0, 0, 3}};
    testing::internal::CaptureStdout();
    f.Server->Broadcast(snapshot);
    const testing::AssertionResult stale = f.StepUntil([&] { return predictor->StaleCount() == 1; });
    const std::string log = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(stale);
    EXPECT_EQ(f.Boot.Events().SnapshotCount(), 1);
    EXPECT_EQ(f.State.TransitClock.LastBeaconTick(), 600);
    EXPECT_NE(log.find("[predict] 0x0000000000000077 STALE ("), std::string::npos) << log;
    EXPECT_NE(log.find("[predict] divergence "), std::string::npos) << log;
    // The own actor is never compared: one comparison.
    EXPECT_EQ(predictor->StatsLine().rfind("cmp 1 ", 0), 0u) << predictor->StatsLine();

    f.Construction.Dispose();
    const std::string rows = TestFixtures::StateDirectory::Read(logs.Path() / "ride.div.csv");
    EXPECT_EQ(rows.rfind("t,actor,kind,tick,dxUnits,dyUnits,dzUnits,voxels\n", 0), 0u) << rows;
    EXPECT_NE(rows.find(",0000000000000077,3,600,"), std::string::npos) << rows;
}

// The inventory and balance messages reach the quest state through the boot's subscriptions, as
// the client decodes them; the quest itself is not touched.
TEST(WorldBootTest, InventoryAndCurrencyEventsFillTheQuestState)
{
    auto server = std::make_unique<TestServer::TestServer>(Welcoming());
    BootFixture f(Connect(*server));
    f.Server = std::move(server);
    f.Boot.StartWorldBoot();
    ASSERT_TRUE(f.StepUntil([&] { return f.State.WorldBuilt; }));
    EXPECT_FALSE(f.State.Quests.HasBalance);

    InventorySyncMsg inventory;
    inventory.Entries = {{0x9001, 1}, {26, 4}};
    CurrencyMsg currency;
    currency.Cents = 123456;
    f.Server->Broadcast(inventory);
    f.Server->Broadcast(currency);
    ASSERT_TRUE(f.StepUntil([&] { return f.State.Quests.HasBalance && f.State.Quests.InventoryVersion == 1; }));
    EXPECT_EQ(f.State.Quests.Inventory, inventory.Entries);
    EXPECT_EQ(f.State.Quests.BalanceCents, 123456);
    EXPECT_EQ(f.State.Quests.QuestId, 0);

    f.Server->Broadcast(InventorySyncMsg{});
    ASSERT_TRUE(f.StepUntil([&] { return f.State.Quests.InventoryVersion == 2; }));
    EXPECT_TRUE(f.State.Quests.Inventory.empty());
}

TEST(WorldBootTest, TheWelcomesBorderAndTimeScaleReachTheWorld)
{
    BootFixture f({});
    WelcomeMsg welcome;
    welcome.Extra1 = -500;
    welcome.Extra2 = 600;
    welcome.Extra3 = 2000;
    welcome.TimeScale = 48;
    f.Construction.BuildWorld(std::make_shared<World::DevPatternWorld>(World::DevPatternWorld::DefaultSeed), {0, 0, 0},
                              &welcome);
    EXPECT_EQ(f.State.Border, (MapBorder{-500, 600, 2000}));
    EXPECT_EQ(f.State.Scene.TimeScale(), 48);
    welcome.TimeScale = 0;
    f.Construction.BuildWorld(std::make_shared<World::DevPatternWorld>(World::DevPatternWorld::DefaultSeed), {0, 0, 0},
                              &welcome);
    EXPECT_EQ(f.State.Scene.TimeScale(), 24);
    f.Construction.BuildWorld(std::make_shared<World::DevPatternWorld>(World::DevPatternWorld::DefaultSeed), {0, 0, 0},
                              nullptr);
    EXPECT_EQ(f.State.Border, MapBorder{});
}

TEST(WorldBootTest, OfflineStepsRunTheSceneClockAndFeedThePatternWorldsActors)
{
    BootFixture f({});
    f.Boot.StartWorldBoot();
    ASSERT_TRUE(f.State.WorldBuilt);
    const std::int64_t before = f.State.Scene.SimTimeTicks();
    f.Step.FixedUpdate(FixedStep::Step);
    f.Step.FixedUpdate(FixedStep::Step);
    EXPECT_EQ(f.State.Scene.SimTimeTicks(), before + 8);
    ASSERT_EQ(f.State.Scene.Actors().size(), 4u);
    const auto* npc = f.State.Scene.Find(DevFeeds::NpcId);
    ASSERT_NE(npc, nullptr);
    EXPECT_EQ(npc->SnapshotCount(), 2);
    for (std::int64_t i = 0; i < 3; ++i)
        EXPECT_EQ(f.State.Scene.Find(DevFeeds::FirstVehicleId + i)->Kind(), 2 + i);
}

TEST(WorldBootTest, ASeededOfflineWorldHasNoDevelopmentActors)
{
    BootFixture f({"--world-seed", "5"});
    f.Boot.StartWorldBoot();
    ASSERT_TRUE(f.State.WorldBuilt);
    f.Step.FixedUpdate(FixedStep::Step);
    EXPECT_TRUE(f.State.Scene.Actors().empty());
}

// The transit index of a composed world is built around the player by the fixed step; the
// pattern world has neither the index nor parked cars.
TEST(WorldBootThreadsTest, AComposedWorldGetsATransitIndexFreshenedEachStepAndParkedCars)
{
    BootFixture pattern({});
    pattern.Boot.StartWorldBoot();
    ASSERT_TRUE(pattern.State.WorldBuilt);
    EXPECT_EQ(pattern.Construction.Current()->Transit, nullptr);
    EXPECT_EQ(pattern.Construction.Current()->ParkedCars, nullptr);

    BootFixture f({"--world-seed", "77"}, false);
    f.Boot.StartWorldBoot();
    ASSERT_TRUE(f.State.WorldBuilt);
    const std::shared_ptr<const BuiltWorld> world = f.Construction.Current();
    ASSERT_NE(world->Transit, nullptr);
    ASSERT_NE(world->ParkedCars, nullptr);
    EXPECT_EQ(world->Transit->Latest(), nullptr);
    ASSERT_TRUE(f.StepUntil([&] { return world->Transit->Latest() != nullptr; }));
    const glm::vec3 centre = world->Transit->Latest()->Center;
    EXPECT_LT(std::abs(centre.x - f.State.Player.Feet.x), 256.0f);
    EXPECT_LT(std::abs(centre.z - f.State.Player.Feet.z), 256.0f);

    // The cars are those of a field over the same world.
    World::ParkedCarField same(world->Generated->Outdoor(), world->Generated->Parts().Structures);
    std::vector<World::ParkedCarField::ParkedCar> expected, cars;
    same.Collect(glm::vec3(-1792.0f, 0.0f, -2688.0f), expected);
    world->ParkedCars->Collect(glm::vec3(-1792.0f, 0.0f, -2688.0f), cars);
    EXPECT_FALSE(cars.empty());
    EXPECT_EQ(cars, expected);
}

TEST(WorldBootTest, TheWelcomeTickStartsTheSceneClock)
{
    BootFixture f({});
    WelcomeMsg welcome;
    welcome.ServerTick = 1'000'000;
    const double now = f.Clock.Seconds();
    f.Boot.ApplyWelcomeClock(welcome, now - 0.5);
    // Half a second waited is 120 ticks (a tick more when the clock moved meanwhile).
    EXPECT_GE(f.State.Scene.SimTimeTicks(), 1'000'120);
    EXPECT_LE(f.State.Scene.SimTimeTicks(), 1'000'240);
    EXPECT_TRUE(f.State.TransitClock.IsSynced());
}

TEST(WorldBootTest, DespawnsFadeTheirActorsAndDropTheirPlansButTheRiddenVehicleWaitsForTheAlighting)
{
    auto server = std::make_unique<TestServer::TestServer>(Welcoming());
    BootFixture f(Connect(*server, {"--pose", "0,0,0,0,0"}));
    f.Server = std::move(server);
    f.Boot.StartWorldBoot();
    ASSERT_TRUE(f.StepUntil([&] { return f.State.WorldBuilt; }));

    for (const std::int64_t id : {5, 6, 77})
        f.State.Scene.GetOrAddActor(id, id == 77 ? 2 : 0).PushSnapshot(0.0, 0, 0, 0, 0, 0, 0);
    NpcMotionMsg plans;
    plans.Npcs.resize(2);
    plans.Npcs[0].NpcId = 5;
    plans.Npcs[1].NpcId = 6;
    f.State.NpcPredictor.Apply(plans, 0);
    f.State.RiddenVehicleId = 77;

    ActorDespawnMsg despawn;
    despawn.ActorIds = {5, 77, 404};
    f.Server->Broadcast(despawn);
    ASSERT_TRUE(f.StepUntil([&] { return f.State.Scene.Find(5)->IsDespawning(); }));
    EXPECT_EQ(f.State.NpcPredictor.Find(5), nullptr);
    EXPECT_NE(f.State.NpcPredictor.Find(6), nullptr);
    EXPECT_FALSE(f.State.Scene.Find(6)->IsDespawning());
    EXPECT_FALSE(f.State.Scene.Find(77)->IsDespawning());
    EXPECT_TRUE(f.State.Scene.IsRideDespawnHeld(77));

    f.Server->Broadcast(RideStateMsg{});
    ASSERT_TRUE(f.StepUntil([&] { return f.State.RiddenVehicleId == 0; }));
    EXPECT_TRUE(f.State.Scene.Find(77)->IsDespawning());
    EXPECT_FALSE(f.State.Scene.IsRideDespawnHeld(77));
}

// With the clock log's hop test on, an auto-flying player online hops once the clock is synced,
// every 2.5 s of steps, by the golden-angle offset; offline it never hops.
TEST(WorldBootTest, TheClockHopTestMovesAnAutoFlyingPlayerOnlineEveryTwoAndAHalfSeconds)
{
    auto server = std::make_unique<TestServer::TestServer>(Welcoming());
    BootFixture f(Connect(*server, {"--auto-fly"}));
    f.Server = std::move(server);
    f.Step.UseClockHop(true);
    f.Boot.StartWorldBoot();
    ASSERT_TRUE(f.StepUntil([&] { return f.State.WorldBuilt; }));
    ASSERT_TRUE(f.State.TransitClock.IsSynced());
    testing::internal::CaptureStdout();
    glm::vec3 before = f.State.Player.Feet;
    int steps = 0;
    while (f.Step.Hops().Count() == 0 && steps < 400) {
        before = f.State.Player.Feet;
        f.Step.FixedUpdate(FixedStep::Step);
        ++steps;
    }
    const std::string log = testing::internal::GetCapturedStdout();
    ASSERT_EQ(f.Step.Hops().Count(), 1) << log;
    EXPECT_LE(steps, 150) << "the steps until the world was built count too";
    const glm::vec3 moved = f.State.Player.Feet - before;
    const glm::vec3 hop = ClockHop::OffsetOf(1);
    // The hop, and one step of flying.
    EXPECT_NEAR(moved.x, hop.x, 8.0f);
    EXPECT_NEAR(moved.y, hop.y, 8.0f);
    EXPECT_NEAR(moved.z, hop.z, 8.0f);
    EXPECT_NE(log.find("[clocklog] HOP #1 +3002vox\n"), std::string::npos) << log;

    BootFixture offline({"--world-seed", "5", "--auto-fly"});
    offline.Step.UseClockHop(true);
    offline.Boot.StartWorldBoot();
    for (int i = 0; i < 200; ++i)
        offline.Step.FixedUpdate(FixedStep::Step);
    EXPECT_EQ(offline.Step.Hops().Count(), 0);
}

TEST(WorldBootTest, KeysGiveANormalisedMovementSprintJumpAndDescend)
{
    const auto held = [](std::vector<int> keys) {
        return [keys](int key) { return std::find(keys.begin(), keys.end(), key) != keys.end(); };
    };
    auto input = FixedStep::ReadKeys(held({'W', 'D'}));
    EXPECT_NEAR(input.Movement[0], 0.7071f, 1e-4f);
    EXPECT_NEAR(input.Movement[1], 0.7071f, 1e-4f);
    input = FixedStep::ReadKeys(held({'W', 'S', 'A', 340, 32, 345}));
    EXPECT_EQ(input.Movement, (std::array<float, 2>{-1.0f, 0.0f}));
    EXPECT_TRUE(input.Sprint);
    EXPECT_TRUE(input.Jump);
    EXPECT_TRUE(input.Descend);
    input = FixedStep::ReadKeys({});
    EXPECT_EQ(input.Movement, (std::array<float, 2>{0.0f, 0.0f}));
    EXPECT_FALSE(input.Sprint || input.Jump || input.Descend);
}

TEST(WorldBootTest, ToastsAreUpperCasedExpireAfterSixSecondsAndKeepTheNewestEight)
{
    ToastQueue toasts;
    for (int i = 0; i < 9; ++i)
        toasts.Push("toast " + std::to_string(i) + " é", 10.0 + i);
    ASSERT_EQ(toasts.Shown().size(), 8U);
    EXPECT_EQ(toasts.Shown().front().Text, "TOAST 1 é");
    EXPECT_EQ(toasts.Shown().back().ExpiresAt, 24.0);
    toasts.Expire(17.0);
    EXPECT_EQ(toasts.Shown().front().Text, "TOAST 2 é");
    toasts.Expire(100.0);
    EXPECT_TRUE(toasts.Shown().empty());
}

} // namespace
} // namespace Kestrelmoor::Client
