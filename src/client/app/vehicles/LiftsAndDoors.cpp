/*
 * Runs the player's dealings with lifts and doors, both on foot and inside a car. Each fixed step
 * rebuilds the lift barriers from the current tick, notes whether a landing door is close enough
 * to call from, and passes the nearby people to the door animator. The call flag and floor noted
 * there are what a later lift call relies on. For a rider, the panel methods change and send the
 * selected floor, while the walk moves an offset inside the car and attaches the feet to the car's
 * sampled position. The static helpers hold the movement maths that other ride code also uses.
 */
#include "client/app/vehicles/LiftsAndDoors.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <glm/geometric.hpp>

#include "client/app/AppState.hpp"
#include "client/config/ClientOptions.hpp"
#include "client/app/ServerLink.hpp"
#include "client/app/ShellServices.hpp"
#include "client/app/WorldAccess.hpp"
#include "client/app/joining/WorldConstruction.hpp"
#include "client/physics/BarrierWorld.hpp"
#include "client/scene/DoorAnimator.hpp"
#include "client/scene/LiftWorld.hpp"
#include "client/world/RiderMotion.hpp"
#include "client/world/TransitPredictor.hpp"
#include "protocol/Messages/InteractMsg.hpp"

namespace Kestrelmoor::Client {

namespace {

// Actors of kinds 2 to 8 are left out of the positions that the door animator receives.
bool IsVehicleKindForDoors(std::uint8_t kind)
{
    return kind >= 2 && kind <= 8;
}

} // namespace

LiftsAndDoors::LiftsAndDoors(const ClientOptions& options, AppState& state, WorldAccess& world, ServerLink& link,
                             ShellServices& shell)
    : m_options(options),
      m_state(state),
      m_world(world),
      m_link(link),
      m_shell(shell)
{}

void LiftsAndDoors::UpdateLiftsAndDoors(float dt)
{
    const BuiltWorld* world = m_world.Built();
    if (world == nullptr)
        return;
    // MoveLiftRider samples the car with this same step tick, so the barriers and a rider's car
    // refer to one moment.
    const double ticks = m_world.SimTicksAtStep();
    const glm::vec3 feet = m_state.Player.Feet;
    if (Scene::LiftWorld* lifts = world->Lifts.get()) {
        lifts->EnsureFresh(feet);
        if (Physics::BarrierWorld* barrier = world->Barrier.get()) {
            // The boxes depend on the feet and the tick, so the list is emptied before each
            // refill; otherwise the boxes of earlier steps would pile up as walls.
            barrier->Boxes.clear();
            lifts->AppendBarriers(feet, ticks, barrier->Boxes);
        }
        // Lowered first and raised again only when a door is found, so walking away, going offline
        // or entering a lift drops the prompt. The stored floor is not reset and means nothing
        // while the flag is down.
        m_state.LiftCallFlag = false;
        if (m_state.RiddenLiftId == 0 && m_options.Online()) {
            std::int32_t floor = 0;
            if (lifts->NearestAperture(feet, CallReach, floor) != nullptr) {
                m_state.LiftCallFlag = true;
                m_callPointFloor = floor;
            }
        }
    }
    if (Scene::DoorAnimator* doors = world->Doors.get(); doors != nullptr && m_state.WorldBuilt) {
        // People are sampled slightly in the past, so their positions can be interpolated between
        // received updates.
        const double at = m_shell.Now() - InterpolationDelay;
        m_actorPositions.clear();
        for (const auto& [id, actor] : m_state.Scene.Actors())
            if (!IsVehicleKindForDoors(actor.Kind()))
                m_actorPositions.push_back(actor.SampleAt(at).Position);
        doors->Update(feet, m_actorPositions, dt);
    }
}

void LiftsAndDoors::AdjustLiftFloor(std::int32_t delta)
{
    const BuiltWorld* world = m_world.Built();
    if (m_state.RiddenLiftId == 0 || world == nullptr || !world->Lifts)
        return;
    const auto* lift = world->Lifts->Find(m_state.RiddenLiftId);
    if (lift == nullptr)
        return;
    const std::int64_t count = lift->Floors;
    // The modulo below needs a positive divisor, so a lift without floors selects 0 instead.
    if (count <= 0) {
        m_state.SelectedLiftFloor = 0;
        return;
    }
    // Wraps both ways; 64-bit so no delta can overflow the sum.
    const std::int64_t selected = ((std::int64_t{m_state.SelectedLiftFloor} + delta) % count + count) % count;
    m_state.SelectedLiftFloor = static_cast<std::int32_t>(selected);
}

// The toast appears only if the message could be sent; a failed send leaves the selection as it
// was.
void LiftsAndDoors::CommitLiftFloor()
{
    if (m_state.RiddenLiftId == 0)
        return;
    Protocol::Messages::InteractMsg message;
    message.TargetId = m_state.RiddenLiftId;
    message.Verb = Protocol::Messages::InteractVerb::CallLift;
    message.Y = m_state.SelectedLiftFloor;
    if (!m_link.Send(message))
        return;
    m_shell.Toast(fmt::format("lift: floor {} requested", m_state.SelectedLiftFloor));
}

void LiftsAndDoors::SendLiftCall()
{
    // The server finds the lift from the player's position.
    Protocol::Messages::InteractMsg message;
    // Zero marks a call from a landing; CommitLiftFloor puts the ridden lift's id here instead. In
    // both cases Y carries a floor number, not a height.
    message.TargetId = 0;
    message.Verb = Protocol::Messages::InteractVerb::CallLift;
    message.Y = m_callPointFloor;
    m_link.Send(message);
}

bool LiftsAndDoors::MoveLiftRider(glm::vec2 move, bool sprint, float dt)
{
    const BuiltWorld* world = m_world.Built();
    if (world == nullptr || !world->Lifts)
        return false;
    const auto* lift = world->Lifts->Find(m_state.RiddenLiftId);
    if (lift == nullptr)
        return false;
    const Simulation::LiftSample sample = world->Lifts->SampleOf(*lift, m_world.SimTicksAtStep());
    AppState::Vec3& offset = m_state.LiftOffset;
    const float cameraYaw = m_state.Camera.Yaw;
    if (move.x != 0.0f || move.y != 0.0f) {
        const glm::vec2 step = WalkStep(move, cameraYaw, sprint, dt);
        offset[0] += step.x;
        offset[2] += step.y;
        UpdateAvatarYawFromMove(m_state.Player, move, cameraYaw);
    }
    // The rider may step out only when the sampled floor is not negative and the door is at least
    // half open, 500 of 1000.
    const bool open = sample.Floor >= 0 && sample.DoorPermille >= 500;
    offset[1] = 0.0f;
    // The bounds are inclusive, hence the 1: from 10 to 13 the car is 4 voxels wide. With the door
    // shut the offset stays within 0.9 to 3.1; with a door open on the low side it may reach -3.
    // DoorAlongX selects z as the exit axis, so at most one axis is widened.
    offset[0] = ClampLiftAxis(offset[0], static_cast<float>(lift->MaxX - lift->MinX + 1), open && !lift->DoorAlongX,
                              lift->DoorX < lift->MinX);
    offset[2] = ClampLiftAxis(offset[2], static_cast<float>(lift->MaxZ - lift->MinZ + 1), open && lift->DoorAlongX,
                              lift->DoorZ < lift->MinZ);
    // CarYUnits counts 1/256 voxels above BaseY, so 384 lifts the feet by 1.5. The sum is made in
    // double and narrowed last.
    m_state.Player.AttachTo(
        glm::vec3(static_cast<float>(lift->MinX) + offset[0],
                  static_cast<float>(static_cast<double>(lift->BaseY) + static_cast<double>(sample.CarYUnits) / 256.0),
                  static_cast<float>(lift->MinZ) + offset[2]));
    return true;
}

float LiftsAndDoors::ClampLiftAxis(float position, float span, bool doorOpen, bool doorLowSide)
{
    float low = WallMargin;
    float high = span - WallMargin;
    if (doorOpen) {
        if (doorLowSide)
            low = -DoorStepOut;
        else
            high = span + DoorStepOut;
    }
    // A car narrower than its margins keeps the rider at the low bound.
    return std::max(low, std::min(position, high));
}

// At yaw 0, forward (0, 1) becomes (0, -1), so forward is towards negative z; at a quarter turn it
// becomes (-1, 0).
glm::vec2 LiftsAndDoors::WorldDirection(glm::vec2 move, float cameraYaw)
{
    const float c = std::cos(cameraYaw);
    const float s = std::sin(cameraYaw);
    return {move.x * c - move.y * s, -move.x * s - move.y * c};
}

glm::vec2 LiftsAndDoors::WalkStep(glm::vec2 move, float cameraYaw, bool sprint, float dt)
{
    const glm::vec2 d = WorldDirection(move, cameraYaw);
    const float length = std::sqrt(d.x * d.x + d.y * d.y);
    // Stops a division by zero, and being written as a negation it also catches a length that is
    // not a number.
    if (!(length > 0.0f))
        return glm::vec2(0.0f);
    const float speed = sprint ? World::RiderMotion::RunSpeed : World::RiderMotion::WalkSpeed;
    // Dividing by the length makes a diagonal no faster than a straight walk; a half-pressed stick
    // also gives the full step.
    return d * (speed * dt / length);
}

void LiftsAndDoors::UpdateAvatarYawFromMove(Physics::PlayerController& player, glm::vec2 move, float cameraYaw)
{
    const glm::vec2 d = WorldDirection(move, cameraYaw);
    if (d.x == 0.0f && d.y == 0.0f)
        return;
    // Both parts are negated to undo WorldDirection: walking straight forward yields the camera's
    // own yaw, and strafing right at yaw 0 yields minus a quarter turn.
    player.Yaw = std::atan2(-d.x, -d.y);
}

float LiftsAndDoors::LerpAngle(float a, float b, float t)
{
    // The shell blends exactly as the predictor interpolates its own poses.
    return World::TransitPredictor::LerpAngle(a, b, t);
}

} // namespace Kestrelmoor::Client
