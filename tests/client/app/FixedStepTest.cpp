#include "client/app/FixedStep.hpp"

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/app/AppClock.hpp"
#include "client/app/AppState.hpp"
#include "client/config/ClientOptions.hpp"
#include "client/app/frame/FrameProfiler.hpp"
#include "client/app/vehicles/LiftsAndDoors.hpp"
#include "client/app/MainThreadWatchdog.hpp"
#include "client/app/StepSlots.hpp"
#include "client/app/ToastQueue.hpp"
#include "client/app/vehicles/VehicleInterplay.hpp"
#include "client/app/vehicles/VehiclePoses.hpp"
#include "client/app/joining/WorldBoot.hpp"
#include "client/app/joining/WorldConstruction.hpp"
#include "client/physics/VehicleHulls.hpp"
#include "client/world/ChunkPrefetcher.hpp"
#include "simulation/VehicleInterior.hpp"
#include "fixtures/NothingNear.hpp"
#include "fixtures/ScriptedShell.hpp"
#include "fixtures/SolidVoxelWorld.hpp"

namespace Kestrelmoor::Client {
namespace {

// The update loop before any world: the steps only take their time (no client to poll).
struct FixedStepFixture {
    ClientOptions Options;
    AppClock Clock;
    double NowMs = 0.0;
    std::vector<std::string> Lines;
    FrameProfiler Profiler{true, [this] { return NowMs; }, [this](std::string_view text) { Lines.emplace_back(text); }};
    MainThreadWatchdog Watchdog{[] { return std::int64_t{0}; }, [](std::string_view) {}};
    AppState State;
    ToastQueue Toasts;
    AppEnvironment Environment;
    WorldConstruction Construction{Options, Clock, State};
    WorldBoot Boot{Options, Clock, Environment, State, Toasts, Construction};
    FixedStep Step{Options, Clock, Watchdog, Profiler, State, Construction, Boot, {}};
};

TEST(FixedStepTest, RunsWholeStepsOfTheSinglePrecisionSixtiethAndDropsTimeBeyondAQuarterSecond)
{
    EXPECT_EQ(FixedStep::StepSeconds, 0.01666666753590107);

    struct Case {
        std::vector<double> Frames; // elapsed seconds, one Advance each
        std::vector<std::int32_t> Steps;
    };
    const std::vector<Case> cases = {
        // A one-second frame runs 14 steps, and what is left is just below one step.
        {{1.0}, {14}},
        {{0.25}, {14}},
        // Short frames carry their remainder into the next.
        {{0.01, 0.01, 0.01, 0.01}, {0, 1, 0, 1}},
        {{FixedStep::StepSeconds}, {1}},
        {{0.0, -0.0}, {0, 0}},
        // After a long frame the accumulator is capped again, never above a quarter second.
        {{1.0, 1.0}, {14, 14}},
    };
    for (const Case& c : cases) {
        FixedStepFixture f;
        std::vector<std::int32_t> steps;
        for (double elapsed : c.Frames) {
            steps.push_back(f.Step.Advance(elapsed));
            EXPECT_GE(f.Step.Accumulator(), 0.0);
            EXPECT_LT(f.Step.Accumulator(), FixedStep::StepSeconds);
        }
        EXPECT_EQ(steps, c.Steps) << ::testing::PrintToString(c.Frames);
    }

    FixedStepFixture f;
    f.Step.Advance(1.0);
    EXPECT_NEAR(f.Step.Accumulator(), 0.25 - 14 * FixedStep::StepSeconds, 1e-12);
    EXPECT_GT(f.Step.Accumulator(), 0.0166666);
}

TEST(FixedStepTest, EachStepTakesTheApplicationClockAsItsStepTime)
{
    FixedStepFixture f;
    EXPECT_EQ(f.Step.StepTime(), 0.0);
    const double before = f.Clock.Seconds();
    f.Step.Advance(0.05);
    const double after = f.Clock.Seconds();
    EXPECT_GE(f.Step.StepTime(), before);
    EXPECT_LE(f.Step.StepTime(), after);

    // No whole step, no new step time.
    const double last = f.Step.StepTime();
    f.Step.Advance(0.0);
    EXPECT_EQ(f.Step.StepTime(), last);
}

TEST(FixedStepTest, TheUpdateCallbackSendsItsHeartbeatAndFillsTheUpdateSection)
{
    FixedStepFixture f;
    EXPECT_STREQ(f.Watchdog.CurrentPhase(), "boot");
    f.Step.OnUpdate(0.02);
    EXPECT_STREQ(f.Watchdog.CurrentPhase(), "update");
    EXPECT_EQ(f.Step.Accumulator(), 0.02 - FixedStep::StepSeconds);

    // The section ends with the callback: a report shows one update sample.
    f.Profiler.BeginFrame();
    f.NowMs = 5000.0;
    f.Profiler.EndFrame();
    ASSERT_FALSE(f.Lines.empty());
    EXPECT_EQ(f.Lines.back(), "  update     mean 0.00ms  p50 0.00ms  p95 0.00ms  p99 0.00ms  max 0.00ms");
}

// A built world of solid voxels (an endless floor with its top at y = 0, so the ground surface is
// y = 0) with the player standing at (0.5, 0, 0.5), and the step's input set by the test.
struct PlayerStepFixture {
    explicit PlayerStepFixture(const std::vector<std::string>& args) : Options(ClientOptions::Parse(args))
    {
        World->FloorTop = 0;
        Construction.BuildWorld(World, {0.5f, 0.0f, 0.5f}, nullptr);
        Step.UseSlots(&Slots);
    }

    glm::vec3 Feet() const { return State.Player.Feet; }

    void Run(std::int32_t steps)
    {
        for (std::int32_t i = 0; i < steps; ++i)
            Step.FixedUpdate(FixedStep::Step);
    }

    ClientOptions Options;
    AppClock Clock;
    FrameProfiler Profiler{false, [] { return 0.0; }, [](std::string_view) {}};
    MainThreadWatchdog Watchdog{[] { return std::int64_t{0}; }, [](std::string_view) {}};
    AppState State;
    ToastQueue Toasts;
    AppEnvironment Environment;
    std::shared_ptr<TestFixtures::SolidVoxelWorld> World = std::make_shared<TestFixtures::SolidVoxelWorld>();
    WorldConstruction Construction{Options, Clock, State};
    WorldBoot Boot{Options, Clock, Environment, State, Toasts, Construction};
    FixedStep Step{Options, Clock, Watchdog, Profiler, State, Construction, Boot, {}};
    FixedStep::MoveInput Input;
    // The step's slots: the input is the test's, nothing else runs.
    struct InputSlots final : StepSlots {
        explicit InputSlots(const FixedStep::MoveInput& input) : Held(input) {}
        void BeginStep(double, bool) override {}
        void MenuStep() override {}
        void ScreenFade(double) override {}
        void HeldInput(float) override {}
        FixedStep::MoveInput Input(float) override { return Held; }
        void Travel(double, bool) override {}
        const FixedStep::MoveInput& Held;
    } Slots{Input};
};

FixedStep::MoveInput Forward()
{
    FixedStep::MoveInput input;
    input.Movement = {0.0f, 1.0f};
    return input;
}

// Half a second of steps (30): on foot at 16 voxels per second a walker covers 8 voxels.
TEST(FixedStepTest, TheStepMovesThePlayerAlongTheCameraUnlessItsGroundIsMissingOrItIsHeld)
{
    const Core::Worlds::ChunkCoord beside{1, 0, 0}; // in the 3 x 3 x 3 block around the feet
    struct Case {
        const char* Name;
        std::vector<std::string> Args;
        std::function<void(PlayerStepFixture&)> Setup;
        glm::vec3 FeetAfter;
        // The loading flag: set while the ground is missing, unless the player flies through walls
        // or rides; a flyer has it too, though it keeps moving.
        bool LoadingFlag;
    };
    const std::vector<Case> cases = {
        {"walks forward, toward -z at yaw 0", {}, {}, {0.5f, 0.0f, -7.5f}, false},
        {"the camera's yaw turns the walk: a quarter turn walks toward -x",
         {},
         [](PlayerStepFixture& f) { f.State.Camera.SetLookAngles(std::numbers::pi_v<float> / 2.0f, 0.45f); },
         {-7.5f, 0.0f, 0.5f},
         false},
        {"a walker beside a missing chunk is held",
         {},
         [&](PlayerStepFixture& f) { f.World->NotReady.insert(beside); },
         {0.5f, 0.0f, 0.5f},
         true},
        {"a flyer keeps moving beside a missing chunk",
         {"--god"},
         [&](PlayerStepFixture& f) { f.World->NotReady.insert(beside); },
         {0.5f, 0.0f, -7.5f},
         true},
        {"a flyer through walls has no loading flag, and --auto-fly flies it ahead at 320 voxels per second",
         {"--auto-fly"},
         [&](PlayerStepFixture& f) {
             f.World->NotReady.insert(beside);
             f.Input = {};
         },
         {0.5f, 0.0f, 0.5f - 160.0f},
         false},
        {"a rider is held by what carries it",
         {},
         [](PlayerStepFixture& f) { f.State.RiddenVehicleId = 5; },
         {0.5f, 0.0f, 0.5f},
         false},
        {"a lift passenger too", {}, [](PlayerStepFixture& f) { f.State.RiddenLiftId = 9; }, {0.5f, 0.0f, 0.5f}, false},
        {"a start pose keeps the player where the world put it",
         {"--pose", "0.5,0,0.5,0,30"},
         {},
         {0.5f, 0.0f, 0.5f},
         false},
        {"a walker stops at the world's border",
         {},
         [](PlayerStepFixture& f) {
             f.State.Border = {0, 0, 3};
         },
         {0.5f, 0.0f, -3.0f},
         false},
        {"a flyer may leave the border",
         {"--god"},
         [](PlayerStepFixture& f) {
             f.State.Border = {0, 0, 3};
         },
         {0.5f, 0.0f, -7.5f},
         false},
    };
    for (const Case& c : cases) {
        PlayerStepFixture f(c.Args);
        f.Input = Forward();
        if (c.Setup)
            c.Setup(f);
        f.Run(30);
        const glm::vec3 feet = f.Feet();
        EXPECT_NEAR(feet.x, c.FeetAfter.x, 0.05f) << c.Name;
        EXPECT_NEAR(feet.y, c.FeetAfter.y, 0.05f) << c.Name;
        EXPECT_NEAR(feet.z, c.FeetAfter.z, 0.05f) << c.Name;
        EXPECT_EQ(f.Step.LoadingFrozen(), c.LoadingFlag) << c.Name;
        EXPECT_EQ(f.Step.FrozenSince() >= 0.0, c.LoadingFlag) << c.Name;
        EXPECT_EQ(f.Step.StepCount(), 30) << c.Name;
    }
}

TEST(FixedStepTest, WithAWorldTheMenuTheFadeAndTheHeldKeysRunInThatOrderBeforeTheInputIsRead)
{
    // The menu, the fade, the held keys and the input as they run; the probes' and the travel
    // slots are not this test's.
    struct OrderSlots final : StepSlots {
        explicit OrderSlots(std::vector<std::string>& order) : Order(order) {}
        void BeginStep(double, bool) override {}
        void MenuStep() override { Order.push_back("menu"); }
        void ScreenFade(double) override { Order.push_back("fade"); }
        void HeldInput(float dt) override
        {
            EXPECT_EQ(dt, FixedStep::Step);
            Order.push_back("held");
        }
        FixedStep::MoveInput Input(float) override
        {
            Order.push_back("input");
            return FixedStep::MoveInput{};
        }
        void Travel(double, bool) override {}
        std::vector<std::string>& Order;
    };
    std::vector<std::string> order;
    OrderSlots slots{order};
    FixedStepFixture bare;
    bare.Step.UseSlots(&slots);
    bare.Step.FixedUpdate(FixedStep::Step);
    EXPECT_TRUE(order.empty()) << "before the first world the step only polls";

    PlayerStepFixture f({});
    f.Step.UseSlots(&slots);
    f.Run(2);
    EXPECT_EQ(order, (std::vector<std::string>{"menu", "fade", "held", "input", "menu", "fade", "held", "input"}));
}

TEST(FixedStepTest, AHeldWalkerAsksThePrefetcherForItsMissingChunksAndFallsOnlyOnceTheyAreThere)
{
    PlayerStepFixture f({});
    // Standing in the air above the floor, with two chunks of its block missing.
    f.State.Player.TeleportTo({0.5f, 20.0f, 0.5f});
    f.World->NotReady = {{0, 0, 0}, {-1, 1, 1}};
    f.Run(10);
    EXPECT_EQ(f.Feet(), glm::vec3(0.5f, 20.0f, 0.5f));
    EXPECT_TRUE(f.Step.LoadingFrozen());
    ASSERT_NE(f.Construction.Prefetcher(), nullptr);
    EXPECT_GE(f.Construction.Prefetcher()->Scheduler().EnqueuedTotal(), 2);

    // The chunks arrive: gravity takes the player down onto the floor.
    f.World->NotReady.clear();
    f.Run(120);
    EXPECT_FALSE(f.Step.LoadingFrozen());
    EXPECT_EQ(f.Step.FrozenSince(), -1.0);
    EXPECT_NEAR(f.Feet().y, 0.0f, 0.01f);
    EXPECT_TRUE(f.State.Player.Grounded);
}

TEST(FixedStepTest, AJumpAndSprintFromTheInputReachThePlayer)
{
    PlayerStepFixture f({});
    f.Run(2); // lands
    ASSERT_TRUE(f.State.Player.Grounded);
    f.Input.Jump = true;
    f.Run(1);
    EXPECT_GT(f.Feet().y, 0.0f);
    EXPECT_FALSE(f.State.Player.Grounded);

    PlayerStepFixture sprinter({});
    sprinter.Input = Forward();
    sprinter.Input.Sprint = true;
    sprinter.Run(30);
    // 28 voxels per second for half a second.
    EXPECT_NEAR(sprinter.Feet().z, 0.5f - 14.0f, 0.05f);
}

// The player's step with the vehicles and lifts wired in, and a bus standing at (0.5, 20, 0.5)
// heading along z.
struct RideStepFixture : PlayerStepFixture {
    RideStepFixture() : PlayerStepFixture({})
    {
        Step.UseVehicles(&Vehicles, &Lifts);
        State.Scene.GetOrAddActor(Bus, 3).PushSnapshot(Clock.Seconds(), 0, 128, 20 * 256, 128, 0, 0);
    }
    static constexpr std::int64_t Bus = 0x44;
    VehiclePoses Poses{State, [] { return nullptr; }};
    // The application clock and the step's time, as the shell gives them.
    struct Clocks final : TestFixtures::ScriptedShell {
        explicit Clocks(RideStepFixture& rig) : Rig(rig) {}
        double Now() const override { return Rig.Clock.Seconds(); }
        double StepTime() const override { return Rig.Step.StepTime(); }
        RideStepFixture& Rig;
    };
    Clocks Shell{*this};
    TestFixtures::ScriptedLink Link;
    TestFixtures::ScriptedWorld Access;
    TestFixtures::ScriptedPeople Nobody;
    TestFixtures::NothingNear Near;
    VehicleInterplay Vehicles{Options, State, Poses, Shell, Link, Nobody, Near, Near};
    LiftsAndDoors Lifts{Options, State, Access, Link, Shell};
};

TEST(FixedStepTest, ARiderIsCarriedInsideOrOnTheRoofAndAWalkerLandsOnARoof)
{
    const Simulation::VehicleInterior interior = *Simulation::VehicleInterior::ForKind(3);
    const float floor = static_cast<float>(interior.FloorUnits) / 256.0f;
    const float roof = static_cast<float>(interior.CeilingUnits + 256) / 256.0f;
    struct Case {
        const char* Name;
        float SeatY;
        float FeetY;
    };
    const Case cases[] = {
        {"seated on the cabin floor", 0.0f, 20.0f + floor},
        {"seated on the roof", roof, 20.0f + roof},
    };
    for (const Case& c : cases) {
        RideStepFixture f;
        f.Input = {};
        f.State.RiddenVehicleId = RideStepFixture::Bus;
        f.State.RideOffset = {1.0f, c.SeatY, -2.0f};
        f.Run(3);
        EXPECT_NEAR(f.Feet().x, 1.5f, 1e-4f) << c.Name;
        EXPECT_NEAR(f.Feet().y, c.FeetY, 1e-4f) << c.Name;
        EXPECT_NEAR(f.Feet().z, -1.5f, 1e-4f) << c.Name;
        EXPECT_EQ(f.State.RiddenVehicleId, RideStepFixture::Bus) << c.Name;
    }

    // A ridden vehicle without a pose holds the rider.
    RideStepFixture held;
    held.State.RiddenVehicleId = 0x99;
    held.Run(10);
    EXPECT_EQ(held.Feet(), glm::vec3(0.5f, 0.0f, 0.5f));

    // A walker who comes down on the roof rides it by prediction, attached with the roof offset.
    float halfWidth = 0.0f;
    float halfLength = 0.0f;
    float height = 0.0f;
    std::optional<Simulation::VehicleInterior> layout;
    ASSERT_TRUE(Physics::VehicleHulls::TryGetDims(3, halfWidth, halfLength, height, layout));
    RideStepFixture walker;
    walker.Input = {};
    walker.World->FloorTop = std::numeric_limits<std::int64_t>::min();
    walker.State.Player.TeleportTo(glm::vec3(0.5f, 20.0f + height + 0.5f, 0.5f));
    walker.Run(2);
    EXPECT_EQ(walker.State.ContactVehicleId, RideStepFixture::Bus);
    EXPECT_NEAR(walker.Feet().y, 20.0f + height, 1e-4f);
    walker.Run(30);
    EXPECT_EQ(walker.State.ContactVehicleId, RideStepFixture::Bus);
    EXPECT_NEAR(walker.Feet().y, 20.0f + height, 1e-4f);
    EXPECT_FLOAT_EQ(walker.State.ContactOffset[1], height);
}

} // namespace
} // namespace Kestrelmoor::Client
