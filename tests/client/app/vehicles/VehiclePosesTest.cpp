/*
 * Checks where a vehicle is drawn and when its doors count as open, with time passed in by hand so
 * that the expected numbers can be worked out on paper. PoseRig puts snapshots into the scene of
 * State and schedule entries into the predictor; Poses draws on both, and the tests ask it for a
 * pose or a door state. The transit clock starts unsynced and anchoring it changes the answers for
 * cars and doors, so checks of the unsynced state come before the first Anchor call of a test.
 */
#include "client/app/vehicles/VehiclePoses.hpp"

#include <array>
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "client/app/AppState.hpp"
#include "client/app/vehicles/LiftsAndDoors.hpp"
#include "client/world/TransitPredictor.hpp"
#include "fixtures/TransitNetworks.hpp"
#include "protocol/Messages/TransitScheduleMsg.hpp"

namespace Kestrelmoor::Client {
namespace {

using Protocol::Messages::ActorState;
using Protocol::Messages::TransitScheduleEntry;
using Protocol::Messages::TransitScheduleMsg;

constexpr std::int32_t StationA = 0x10008;
constexpr std::int32_t StationB = 0x20010;
constexpr std::int32_t TrunkRoute = 0x11111;
constexpr std::int64_t PoseBusLine = 0x4000;

// A scene with a transit predictor over one bus loop and one train route, and the clock driven by
// the test.
struct PoseRig {
    PoseRig()
    {
        Rail->Add(TestFixtures::MakeRailRoute(TrunkRoute, StationA, StationB,
                                              {{0, 40, 0}, {1500, 40, 0}, {3000, 40, 0}}, {1}));
        Bus->Add(TestFixtures::MakeSquareLoop(PoseBusLine, 100, 20, 100, 400));
        Predictor = std::make_unique<World::TransitPredictor>(Rail, Bus, Metro);
    }

    void Schedule(std::int64_t id, std::uint8_t kind, std::int64_t line)
    {
        TransitScheduleEntry e;
        e.VehicleId = id;
        e.Kind = kind;
        e.LineId = line;
        e.StationA = StationA;
        // The dwell is long so that door tests can pick early ticks at which the vehicle is still
        // standing.
        e.DwellTicks = 3600;
        TransitScheduleMsg m;
        m.Entries.push_back(e);
        Predictor->Apply(m, 0.0);
    }

    // A snapshot of the actor at (x, y, z) voxels, received at `time` under `tick`.
    void Snap(std::int64_t id, std::uint8_t kind, double time, std::int64_t tick, glm::vec3 p, std::uint16_t yawMr = 0)
    {
        // Positions are fixed-point with 256 units to a voxel, and the cast cuts off the rest, so
        // a stored coordinate can be up to 1/256 voxel off.
        State.Scene.GetOrAddActor(id, kind).PushSnapshot(time, tick, static_cast<std::int64_t>(p.x * 256.0f),
                                                         static_cast<std::int64_t>(p.y * 256.0f),
                                                         static_cast<std::int64_t>(p.z * 256.0f), yawMr, 0);
    }

    glm::vec3 Predicted(std::int64_t id, double tick) const
    {
        std::array<float, 3> p{};
        float yaw = 0.0f;
        float pitch = 0.0f;
        EXPECT_TRUE(Predictor->TryGetPose(id, tick, p, yaw, pitch));
        return {p[0], p[1], p[2]};
    }

    std::shared_ptr<TestFixtures::FixtureRailNetwork> Rail = std::make_shared<TestFixtures::FixtureRailNetwork>();
    std::shared_ptr<TestFixtures::FixtureLoopNetwork> Bus = std::make_shared<TestFixtures::FixtureLoopNetwork>();
    std::shared_ptr<TestFixtures::FixtureLoopNetwork> Metro = std::make_shared<TestFixtures::FixtureLoopNetwork>();
    std::unique_ptr<World::TransitPredictor> Predictor;
    bool UsePredictor = true;
    AppState State;
    // Poses refers to State and the callback captures this, so State must be declared first and a
    // rig must not be copied or moved. The callback looks at UsePredictor when it is called, which
    // lets a test switch prediction off after construction.
    VehiclePoses Poses{State,
                       [this]() -> const World::TransitPredictor* { return UsePredictor ? Predictor.get() : nullptr; }};
};

TEST(VehiclePosesTest, WithoutPredictionTheSnapshotsPlaceTheVehicleATenthOfASecondBack)
{
    PoseRig rig;
    rig.UsePredictor = false;
    rig.Snap(5, 3, 0.0, 0, {0, 20, 0});
    rig.Snap(5, 3, 1.0, 240, {10, 20, 0});
    VehiclePoses::Pose pose;
    // Drawn at 0.6, a tenth of a second back is 0.5, halfway between the snapshots at 0.0 and 1.0,
    // hence x = 5.
    ASSERT_TRUE(rig.Poses.TryVehicleRenderPose(*rig.State.Scene.Find(5), 0.6, 0.0, pose));
    EXPECT_NEAR(pose.Position.x, 5.0f, 1e-4f);
    EXPECT_EQ(pose.Pitch, 0.0f);
    // A vehicle the scene knows without a snapshot has no pose at all.
    rig.State.Scene.GetOrAddActor(6, 3);
    EXPECT_FALSE(rig.Poses.TryVehicleRenderPose(*rig.State.Scene.Find(6), 0.6, 0.0, pose));
    EXPECT_EQ(pose, VehiclePoses::Pose{});
    // Starting from ones shows that a failed lookup overwrites the position with zero instead of
    // leaving the old value.
    glm::vec3 position(1.0f);
    float yaw = 1.0f;
    EXPECT_FALSE(rig.Poses.TryGetVehiclePose(0, 0.6, position, yaw));
    EXPECT_FALSE(rig.Poses.TryGetVehiclePose(99, 0.6, position, yaw));
    EXPECT_EQ(position, glm::vec3(0.0f));
    // The fallback of -1 turns a missing position into a failed comparison rather than an
    // exception.
    EXPECT_EQ(rig.Poses.VehicleRenderPosition(5, 0.6).value_or(glm::vec3(-1.0f)).x, 5.0f);
}

TEST(VehiclePosesTest, CarsAndTaxisRideAQuarterSecondBehindTheClock)
{
    for (const std::uint8_t kind : {std::uint8_t{7}, std::uint8_t{8}}) {
        PoseRig rig;
        VehiclePoses::Pose pose;
        rig.State.Scene.GetOrAddActor(9, kind);
        EXPECT_FALSE(rig.Poses.TryVehicleRenderPose(*rig.State.Scene.Find(9), 5.0, 0.0, pose)) << int(kind);
        rig.Snap(9, kind, 4.0, 1000, {0, 20, 0});
        rig.Snap(9, kind, 4.5, 1100, {10, 20, 0});
        // Before the clock runs: by the local time of arrival.
        ASSERT_TRUE(rig.Poses.TryVehicleRenderPose(*rig.State.Scene.Find(9), 4.35, 0.0, pose));
        EXPECT_NEAR(pose.Position.x, 5.0f, 1e-4f) << int(kind);
        // Synced: the tick 60 behind the clock's reading (1120), whatever the predictor says.
        rig.State.TransitClock.Anchor(1120, 5.0);
        // 1120 - 60 = 1060 lies 0.6 of the way from tick 1000 to 1100, so x = 6. The snapshots are
        // 100 ticks apart in half a second, not 120, so reading by arrival time would give another
        // position.
        ASSERT_TRUE(rig.Poses.TryVehicleRenderPose(*rig.State.Scene.Find(9), 5.0, 1120.0, pose));
        EXPECT_NEAR(pose.Position.x, 6.0f, 1e-4f) << int(kind);
    }
}

TEST(VehiclePosesTest, PredictedVehiclesBlendTheSnapshotsByTheirWeightAndTheRiddenOneNot)
{
    PoseRig rig;
    rig.Schedule(1, 3, PoseBusLine);
    const double tick = 700.0;
    const double now = 2.25;
    rig.State.TransitClock.Anchor(700, now);
    const glm::vec3 predicted = rig.Predicted(1, tick);

    // Known to the predictor, no snapshot yet: the prediction.
    rig.State.Scene.GetOrAddActor(1, 3);
    VehiclePoses::Pose pose;
    ASSERT_TRUE(rig.Poses.TryVehicleRenderPose(*rig.State.Scene.Find(1), now, tick, pose));
    EXPECT_EQ(pose.Position, predicted);

    // A snapshot 9 voxels off makes the predictor lean half on the snapshots a quarter second later.
    ActorState server;
    server.ActorId = 1;
    server.Kind = 3;
    server.X = static_cast<std::int64_t>((predicted.x + 9.0f) * 256.0f);
    server.Y = static_cast<std::int64_t>(predicted.y * 256.0f);
    server.Z = static_cast<std::int64_t>(predicted.z * 256.0f);
    // This call only feeds the predictor's weight. The scene gets the same position from Snap
    // below, and the blend needs both.
    rig.Predictor->CheckSnapshot(server, 700, 2.0);
    const double weight = rig.Predictor->SnapshotWeight(1, now);
    ASSERT_DOUBLE_EQ(weight, 0.5);
    rig.Snap(1, 3, 2.0, 700, glm::vec3(predicted.x + 9.0f, predicted.y, predicted.z));
    ASSERT_TRUE(rig.Poses.TryVehicleRenderPose(*rig.State.Scene.Find(1), now, tick, pose));
    // Half of the 9 voxel offset is 4.5. Snap may cut off up to 1/256 voxel, which at weight 0.5
    // is about 0.00195, just inside the tolerance.
    EXPECT_NEAR(pose.Position.x, predicted.x + 4.5f, 2e-3f);
    EXPECT_NEAR(pose.Position.z, predicted.z, 2e-3f);

    // The ridden vehicle follows the prediction exactly.
    rig.State.RiddenVehicleId = 1;
    ASSERT_TRUE(rig.Poses.TryVehicleRenderPose(*rig.State.Scene.Find(1), now, tick, pose));
    EXPECT_EQ(pose.Position, predicted);
}

TEST(VehiclePosesTest, DoorsCountAsOpenFromHalfWay)
{
    PoseRig rig;
    rig.Schedule(4, 2, TrunkRoute);
    const std::int64_t car = World::TransitPredictor::CarActorId(4, 1);
    // Not synced: closed whatever the predictor knows.
    EXPECT_FALSE(rig.Poses.VehicleDoorsOpen(car, 1.0));
    // The car's doors open over the first ticks at its terminus: find the ticks of 499 and 500.
    std::optional<std::int64_t> at499;
    std::optional<std::int64_t> at500;
    // The search stops once both ticks are known. The opening may step over 499, so only 500 is
    // required afterwards and the check just below the threshold is made when its tick exists.
    for (std::int64_t t = 0; t <= 240 && !(at499 && at500); ++t) {
        std::int32_t permille = 0;
        bool open = false;
        std::int32_t side = 0;
        if (!rig.Predictor->TryGetDoorState(car, static_cast<double>(t), false, permille, open, side) || !open)
            continue;
        if (permille == 499)
            at499 = t;
        if (permille == 500)
            at500 = t;
    }
    ASSERT_TRUE(at500.has_value());
    rig.State.TransitClock.Anchor(*at500, 10.0);
    std::int32_t side = 7;
    EXPECT_TRUE(rig.Poses.VehicleDoorsOpen(car, 10.0, side));
    if (at499) {
        rig.State.TransitClock.Anchor(*at499, 10.0);
        EXPECT_FALSE(rig.Poses.VehicleDoorsOpen(car, 10.0));
    }
    // A bus dwelling at its stop has them open; moving, closed; unknown to the predictor, closed.
    rig.Schedule(1, 3, PoseBusLine);
    // Tick 240 falls inside the 3600 dwell ticks set by Schedule, and 4200 is 600 past them.
    rig.State.TransitClock.Anchor(240, 10.0);
    EXPECT_TRUE(rig.Poses.VehicleDoorsOpen(1, 10.0, side));
    EXPECT_NE(side, 0);
    rig.State.TransitClock.Anchor(4200, 10.0);
    EXPECT_FALSE(rig.Poses.VehicleDoorsOpen(1, 10.0));
    // The side still holds the nonzero value of the dwelling bus, so the zero afterwards proves
    // that a failed query resets it.
    EXPECT_FALSE(rig.Poses.VehicleDoorsOpen(424242, 10.0, side));
    EXPECT_EQ(side, 0);
}

TEST(VehiclePosesTest, LerpAngleTakesTheShorterArc)
{
    struct Case {
        float A, B, T, Expected;
    };
    // From 3 to -3 the short way crosses pi and is 2 * pi - 6 = 0.283 long; half of it added to 3
    // gives 3.14159, where a plain lerp would give 0. The reverse case ends at -3.14159, so the
    // sign follows the starting angle.
    const Case cases[] = {
        {3.0f, -3.0f, 0.5f, 3.14159f},
        {-3.0f, 3.0f, 0.5f, -3.14159f},
        {1.0f, 2.0f, 0.25f, 1.25f},
        {0.5f, 0.5f, 1.0f, 0.5f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(LiftsAndDoors::LerpAngle(c.A, c.B, c.T), c.Expected, 1e-4f) << c.A << " -> " << c.B;
}

} // namespace
} // namespace Kestrelmoor::Client
