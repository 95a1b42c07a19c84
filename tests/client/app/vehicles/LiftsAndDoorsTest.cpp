/*
 * Drives the client's lift and door step over a scripted world, link and shell, with the lifts of
 * the dense town. LiftRig sets the simulation tick, runs one step and hands back the barriers that
 * belong to one lift, while sent interactions and toasts are recorded as they happen. On top of it
 * the tests follow a lift from the outside, where it blocks the way and can be called, to the
 * inside, where the panel picks a floor and the rider is kept within the car. Two static helpers,
 * for clamping and for the avatar's yaw, are checked with plain numbers and no rig.
 */
#include "client/app/vehicles/LiftsAndDoors.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/app/AppState.hpp"
#include "client/app/joining/WorldConstruction.hpp"
#include "client/config/ClientOptions.hpp"
#include "client/physics/BarrierWorld.hpp"
#include "client/scene/DoorAnimator.hpp"
#include "client/scene/LiftWorld.hpp"
#include "fixtures/DenseTown.hpp"
#include "fixtures/ScriptedShell.hpp"
#include "fixtures/SolidVoxelWorld.hpp"
#include "protocol/Messages/InteractMsg.hpp"
#include "protocol/Messages/LiftStateMsg.hpp"
#include "worldgen/structures/LiftLayout.hpp"

namespace Kestrelmoor::Client {
namespace {

using Protocol::Messages::InteractMsg;
using WorldGen::Structures::LiftLayout;

// The lifts of the dense town in a world with a barrier layer, the sent messages and toasts
// recorded, the simulation tick the test's.
struct LiftRig {
    // Being online depends on the options alone here: the --connect argument is present or not,
    // while the scripted link reports a connection in both cases.
    explicit LiftRig(bool online = true)
        : Options(ClientOptions::Parse(online ? std::vector<std::string>{"--connect", "127.0.0.1:1"}
                                              : std::vector<std::string>{}))
    {
        auto world = std::make_shared<BuiltWorld>();
        auto solid = std::make_shared<TestFixtures::SolidVoxelWorld>();
        world->Source = solid;
        world->Barrier = std::make_shared<Physics::BarrierWorld>(solid);
        world->Lifts = std::make_shared<Scene::LiftWorld>(TestFixtures::DenseTownStructures());
        World = world;
        // The scripted access gets a bare pointer; the World member is what keeps the built world
        // alive.
        Access.World = world.get();
        State.WorldBuilt = true;
        // The lift list has to be filled before FirstLift is called, because front() on an empty
        // list is undefined.
        World->Lifts->EnsureFresh({0, 40, 0});
    }

    // Refers into the list of the lift world, so a test that needs the layout beyond a change of
    // that list takes a copy.
    const LiftLayout& FirstLift() const { return World->Lifts->Lifts().front(); }

    // The barriers of one lift after a step at the tick.
    std::vector<Physics::BarrierBox> BoxesOf(const LiftLayout& lift, double tick)
    {
        Ticks = tick;
        Lifts.UpdateLiftsAndDoors(1.0f / 60.0f);
        // A copy, so that the filter leaves the barrier list of the world whole.
        std::vector<Physics::BarrierBox> boxes = World->Barrier->Boxes;
        std::erase_if(boxes, [&](const Physics::BarrierBox& b) {
            // Matches by footprint only, whatever the height, so a car floor is found at every
            // storey.
            const bool shaft = b.MinX == lift.MinX && b.MaxX == lift.MaxX && b.MinZ == lift.MinZ && b.MaxZ == lift.MaxZ;
            // Box bounds are inclusive and a door is one voxel thick, so the two extents add up to
            // the width less one: a door 4 wide gives 3 + 0 or 0 + 3, whichever way it runs.
            const bool door =
                b.MinX == lift.DoorX && b.MinZ == lift.DoorZ && b.MaxX - b.MinX + b.MaxZ - b.MinZ == lift.DoorWidth - 1;
            return !shaft && !door;
        });
        return boxes;
    }

    // The order of the members matters, as they are initialised from top to bottom: the references
    // bind to the scripted objects above them, and Lifts comes last because it is handed the
    // others.
    TestFixtures::ScriptedWorld Access;
    TestFixtures::ScriptedLink Link;
    TestFixtures::ScriptedShell Shell;
    double& Ticks = Access.Ticks;
    // The assignment sets the flag and yields it for binding, so a later write to HasClient
    // changes the link itself.
    bool& HasClient = Link.Connected = true;
    ClientOptions Options;
    AppState State;
    std::shared_ptr<BuiltWorld> World;
    std::vector<InteractMsg> Sent;
    std::vector<std::string>& Toasts = Shell.Toasts;
    // The initialiser runs for its side effects, and the value is just true. The hook captures
    // this, so a rig has to stay where it was built.
    bool Record = [this] {
        Shell.Clock = 5.0;
        Link.OnSend = [this](const Protocol::INetMessage& m) {
            // The cast gives null for other kinds of message, which are left out of Sent.
            if (const auto* i = dynamic_cast<const InteractMsg*>(&m))
                Sent.push_back(*i);
        };
        return true;
    }();
    LiftsAndDoors Lifts{Options, State, Access, Link, Shell};
};

TEST(LiftsAndDoorsTest, ClampLiftAxisKeepsRidersInsideOrLetsThemOutAnOpenDoor)
{
    struct Case {
        float Position;
        bool Open;
        bool Low;
        float Expected;
    };
    // With a span of 4, a closed car allows 0.9 to 3.1, which is 0.9 in from each wall. An open
    // door moves only the limit on its own side, to 3 voxels beyond the wall: -3 for a low door, 7
    // for a high one. So -5 with an open high door still ends at 0.9.
    const Case cases[] = {
        {-5.0f, false, false, 0.9f}, {9.0f, false, false, 3.1f}, {2.0f, false, true, 2.0f}, {-5.0f, true, true, -3.0f},
        {9.0f, true, true, 3.1f},    {-5.0f, true, false, 0.9f}, {9.0f, true, false, 7.0f}, {6.5f, true, false, 6.5f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(LiftsAndDoors::ClampLiftAxis(c.Position, 4.0f, c.Open, c.Low), c.Expected)
            << c.Position << " open " << c.Open << " low " << c.Low;
}

TEST(LiftsAndDoorsTest, TheAvatarFacesItsMovement)
{
    Physics::PlayerController player;
    player.Yaw = 0.25f;
    // Without movement the yaw stays, even though the camera looks elsewhere.
    LiftsAndDoors::UpdateAvatarYawFromMove(player, {0, 0}, 1.0f);
    EXPECT_FLOAT_EQ(player.Yaw, 0.25f);
    // Straight ahead faces the camera's yaw; backing away turns the avatar round.
    LiftsAndDoors::UpdateAvatarYawFromMove(player, {0, 1}, 1.0f);
    EXPECT_NEAR(player.Yaw, 1.0f, 1e-5f);
    LiftsAndDoors::UpdateAvatarYawFromMove(player, {0, -1}, 0.0f);
    // A half turn may come out as plus or minus pi, so only the size is compared.
    EXPECT_NEAR(std::abs(player.Yaw), 3.14159f, 1e-4f);
    LiftsAndDoors::UpdateAvatarYawFromMove(player, {1, 0}, 0.0f);
    // Moving along positive x turns the avatar a quarter turn in the negative direction.
    EXPECT_NEAR(player.Yaw, -1.570796f, 1e-5f);
}

TEST(LiftsAndDoorsTest, EveryStepRebuildsTheBarriersOfTheLiftsNearby)
{
    LiftRig rig;
    const LiftLayout lift = rig.FirstLift();
    // Sixty voxels before the shaft the player is well away from the door, yet the lift still
    // counts as nearby.
    rig.State.Player.Feet = glm::vec3(static_cast<float>(lift.MinX) + 3, 50, static_cast<float>(lift.MinZ) - 60);
    // The car floor is one voxel thick and lies just under the height the rider stands on, hence
    // the - 1 and the equal lower and upper y.
    const auto slabAt = [&](std::int32_t floor) {
        const std::int64_t y = lift.CarFloorTopY(floor) - 1;
        return Physics::BarrierBox{lift.MinX, y, lift.MinZ, lift.MaxX, y, lift.MaxZ};
    };
    const auto count = [](const std::vector<Physics::BarrierBox>& boxes, const Physics::BarrierBox& box) {
        return std::count(boxes.begin(), boxes.end(), box);
    };
    const auto floors = static_cast<std::size_t>(lift.Floors);

    // At rest with open doors at floor 0: the other floors' doors and the car floor.
    std::vector<Physics::BarrierBox> boxes = rig.BoxesOf(lift, 0.0);
    EXPECT_EQ(boxes.size(), floors - 1 + 1);
    EXPECT_EQ(count(boxes, slabAt(0)), 1);

    Protocol::Messages::LiftStateMsg trip;
    // The trip runs from floor 0 to floor 2 and starts at tick 1000.
    trip.Entries.push_back({static_cast<std::int64_t>(lift.LiftId), 0, 2, 1000});
    rig.World->Lifts->Apply(trip);
    // Travelling: every door, no car floor.
    boxes = rig.BoxesOf(lift, 1600.0);
    // Tick 1600 falls before the arrival computed below as long as a storey is more than 2 voxels
    // high.
    EXPECT_EQ(boxes.size(), floors);
    // Arrived at floor 2, doors below half open: every door and the car floor; half open: floor 2's
    // door opens.
    const double arrival = 1000.0 + 480.0 + 2.0 * lift.StoreyHeight * 30.0;
    // Travel costs 30 ticks per voxel. With storeys of 10 voxels the arrival would be 1000 + 480 +
    // 600 = 2080, and the two steps at 2180 and 2200 lie on either side of the point where the
    // doors count as half open.
    boxes = rig.BoxesOf(lift, arrival + 100.0);
    EXPECT_EQ(boxes.size(), floors + 1);
    EXPECT_EQ(count(boxes, slabAt(2)), 1);
    boxes = rig.BoxesOf(lift, arrival + 120.0);
    EXPECT_EQ(boxes.size(), floors);
    EXPECT_EQ(count(boxes, slabAt(2)), 1);
    // The list is rebuilt, not added to.
    rig.World->Barrier->Boxes.push_back({0, 0, 0, 0, 0, 0});
    EXPECT_EQ(rig.BoxesOf(lift, arrival + 120.0).size(), floors);
    // BoxesOf drops boxes that are not the lift's, so the stray one is looked for in the
    // unfiltered list.
    EXPECT_EQ(count(rig.World->Barrier->Boxes, Physics::BarrierBox{0, 0, 0, 0, 0, 0}), 0);
}

// Only lifts stand in the player's way: a room door of the building, drawn shut until someone comes
// near, leaves its doorway open to walk through, so nobody is stopped by a leaf still swinging open.
TEST(LiftsAndDoorsTest, ClosedRoomDoorsAddNoBarrier)
{
    LiftRig rig;
    // The rig itself sets no door animator, so this is the one test here that steps with room
    // doors.
    rig.World->Doors = std::make_shared<Scene::DoorAnimator>(TestFixtures::DenseTownStructures());
    const LiftLayout lift = rig.FirstLift();
    const glm::vec2 front = Scene::LiftWorld::ApertureFront(lift);
    // Standing at the lift's ground floor door puts the player where the building counts as
    // occupied, which the check on OccupiedBuildings relies on.
    rig.State.Player.Feet = glm::vec3(front.x, static_cast<float>(lift.BaseY), front.y);
    rig.Lifts.UpdateLiftsAndDoors(1.0f / 60.0f);
    const Scene::DoorAnimator& doors = *rig.World->Doors;
    ASSERT_EQ(doors.OccupiedBuildings().size(), 1u);
    // Shows that the step did place barriers; with an empty list the search below would prove
    // nothing.
    ASSERT_FALSE(rig.World->Barrier->Boxes.empty());
    const std::vector<Scene::DoorInstance>* rooms = doors.CachedInteriorDoors(doors.OccupiedBuildings().front());
    ASSERT_NE(rooms, nullptr);
    int closed = 0;
    for (const Scene::DoorInstance& door : *rooms) {
        // A door without an openness value counts as closed, just like one at 0; a door that has
        // begun to open is skipped.
        const std::optional<float> open = doors.OpennessOf(door);
        if (open.has_value() && *open > 0.0f)
            continue;
        ++closed;
        const auto x = static_cast<std::int64_t>(door.Base.x);
        const auto y = static_cast<std::int64_t>(door.Base.y);
        const auto z = static_cast<std::int64_t>(door.Base.z);
        // Probes the whole leaf, Width voxels along the axis the door runs on and 10 voxels up.
        for (std::int64_t i = 0; i < door.Width; ++i)
            for (std::int64_t h = 0; h < 10; ++h)
                ASSERT_FALSE(rig.World->Barrier->IsSolidAt(door.AlongZ ? x : x + i, y + h, door.AlongZ ? z + i : z))
                    << door.ToString();
    }
    // At least one closed door must have been probed, or the loop checked nothing.
    EXPECT_GT(closed, 0);
}

TEST(LiftsAndDoorsTest, StandingAtALiftDoorOnlineLetsACarBeCalled)
{
    struct Case {
        const char* Name;
        glm::vec3 Offset;
        bool Online;
        bool Riding;
        bool Flag;
    };
    // The reach is measured on each axis by itself: 5.5 on both x and z is about 7.8 in a straight
    // line and still counts, while 6 on a single axis does not.
    const Case cases[] = {
        {"5.5 voxels away", {5.5f, 0, 0}, true, false, true},
        {"6 voxels away", {6.0f, 0, 0}, true, false, false},
        {"5.5 across both axes", {5.5f, 0, -5.5f}, true, false, true},
        {"6 voxels above", {0, 6.0f, 0}, true, false, false},
        {"offline", {0, 0, 0}, false, false, false},
        {"riding a lift", {0, 0, 0}, true, true, false},
    };
    for (const Case& c : cases) {
        LiftRig rig(c.Online);
        const LiftLayout& lift = rig.FirstLift();
        const glm::vec2 front = Scene::LiftWorld::ApertureFront(lift);
        // The feet are placed at the door gap of floor 1, which is why the call below is expected
        // to name floor 1.
        rig.State.Player.Feet = glm::vec3(front.x, static_cast<float>(lift.DoorGapMinY(1)), front.y) + c.Offset;
        rig.State.RiddenLiftId = c.Riding ? 99 : 0;
        // Starts out set, so the cases expecting false show that the step cleared it.
        rig.State.LiftCallFlag = true;
        rig.Lifts.UpdateLiftsAndDoors(1.0f / 60.0f);
        EXPECT_EQ(rig.State.LiftCallFlag, c.Flag) << c.Name;
        if (!c.Flag)
            continue;
        EXPECT_EQ(rig.Lifts.CallPointFloor(), 1) << c.Name;
        rig.Lifts.SendLiftCall();
        ASSERT_EQ(rig.Sent.size(), 1u) << c.Name;
        // A call from outside names no lift: the target is 0 and only the floor travels, in Y. The
        // panel in the next test sends the lift's id instead.
        EXPECT_EQ(rig.Sent[0].TargetId, 0);
        EXPECT_EQ(rig.Sent[0].Verb, Protocol::Messages::InteractVerb::CallLift);
        EXPECT_EQ(rig.Sent[0].Y, 1);
    }
}

TEST(LiftsAndDoorsTest, ThePanelWrapsAndCommitsTheSelectedFloor)
{
    LiftRig rig;
    const LiftLayout& lift = rig.FirstLift();
    const std::int32_t top = lift.Floors - 1;
    // Outside a ride the panel does nothing.
    rig.Lifts.AdjustLiftFloor(1);
    EXPECT_EQ(rig.State.SelectedLiftFloor, 0);
    rig.State.RiddenLiftId = static_cast<std::int64_t>(lift.LiftId);
    // One down from floor 0 wraps round to the top floor.
    rig.Lifts.AdjustLiftFloor(-1);
    EXPECT_EQ(rig.State.SelectedLiftFloor, top);
    rig.Lifts.AdjustLiftFloor(1);
    EXPECT_EQ(rig.State.SelectedLiftFloor, 0);
    // The selection wraps by the number of floors, so in a lift with two floors this lands on 0;
    // the expectations use 2 % Floors for that reason.
    rig.Lifts.AdjustLiftFloor(2);
    rig.Lifts.CommitLiftFloor();
    ASSERT_EQ(rig.Sent.size(), 1u);
    EXPECT_EQ(rig.Sent[0].TargetId, static_cast<std::int64_t>(lift.LiftId));
    EXPECT_EQ(rig.Sent[0].Verb, Protocol::Messages::InteractVerb::CallLift);
    EXPECT_EQ(rig.Sent[0].Y, 2 % lift.Floors);
    EXPECT_EQ(rig.Toasts.back(), "lift: floor " + std::to_string(2 % lift.Floors) + " requested");
    // Without a client nothing is sent or shown.
    rig.HasClient = false;
    rig.Lifts.CommitLiftFloor();
    // Still the one toast of the first commit.
    EXPECT_EQ(rig.Toasts.size(), 1u);
}

TEST(LiftsAndDoorsTest, ARiderWalksInsideTheCarAndStandsOnItsFloor)
{
    LiftRig rig;
    const LiftLayout& lift = rig.FirstLift();
    rig.State.RiddenLiftId = 424242;
    // A ridden id that matches no lift makes the move report false.
    EXPECT_FALSE(rig.Lifts.MoveLiftRider({0, 1}, false, 0.1f));
    rig.State.RiddenLiftId = static_cast<std::int64_t>(lift.LiftId);
    // Far outside the car on both horizontal axes and off its floor, so that each correction
    // shows.
    rig.State.LiftOffset = {100.0f, 7.0f, -100.0f};
    // At rest at floor 0 with open doors: one axis reaches 3 voxels out of the door, the other
    // stays 0.9 inside.
    ASSERT_TRUE(rig.Lifts.MoveLiftRider({0, 0}, false, 0.1f));
    const float spanX = static_cast<float>(lift.MaxX - lift.MinX + 1);
    const float spanZ = static_cast<float>(lift.MaxZ - lift.MinZ + 1);
    const AppState::Vec3& offset = rig.State.LiftOffset;
    EXPECT_EQ(offset[1], 0.0f);
    // The way out is across the door: a door running along x opens the z axis and one running
    // along z opens the x axis. It is on the low side when it lies before the shaft's minimum.
    EXPECT_FLOAT_EQ(offset[0], LiftsAndDoors::ClampLiftAxis(100.0f, spanX, !lift.DoorAlongX, lift.DoorX < lift.MinX));
    EXPECT_FLOAT_EQ(offset[2], LiftsAndDoors::ClampLiftAxis(-100.0f, spanZ, lift.DoorAlongX, lift.DoorZ < lift.MinZ));
    // The offset counts from the minimum corner of the shaft, and height 0 is the floor of the
    // car.
    EXPECT_FLOAT_EQ(rig.State.Player.Feet.x, static_cast<float>(lift.MinX) + offset[0]);
    EXPECT_FLOAT_EQ(rig.State.Player.Feet.y, static_cast<float>(lift.BaseY));
}

} // namespace
} // namespace Kestrelmoor::Client
