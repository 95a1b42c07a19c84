/*
 * Decides what the player can do with the vehicles around them and carries the player along on
 * one. The interact path searches the scene's actors for a target and sends at most one request.
 * The physics path gathers nearby hulls, resolves the feet against them and, on contact, parents
 * the player to the vehicle locally while claiming the ride from the server. From then on the
 * contact tick moves a vehicle-local offset and turns it into a world position, until the rider
 * leaves and a release is sent. Riders in RiddenVehicleId are moved by a separate method that ends
 * with the same release.
 */
#include "client/app/vehicles/VehicleInterplay.hpp"

#include <cmath>
#include <limits>

#include <fmt/format.h>
#include <glm/geometric.hpp>

#include "client/app/AppState.hpp"
#include "client/app/InteractTargets.hpp"
#include "client/app/vehicles/LiftsAndDoors.hpp"
#include "client/app/ServerLink.hpp"
#include "client/app/ShellServices.hpp"
#include "client/app/vehicles/LiftCaller.hpp"
#include "client/app/vehicles/PlaqueReader.hpp"
#include "client/app/vehicles/VehiclePoses.hpp"
#include "client/config/ClientOptions.hpp"
#include "client/config/WireUnits.hpp"
#include "client/world/RiderMotion.hpp"
#include "client/world/TransitPredictor.hpp"
#include "core/IntMath.hpp"
#include "core/Log.hpp"
#include "protocol/Messages/ContactRideMsg.hpp"
#include "protocol/Messages/InteractMsg.hpp"
#include "protocol/Messages/TaxiHailMsg.hpp"
#include "simulation/BoardingEnvelope.hpp"
#include "simulation/VehicleInterior.hpp"

namespace Kestrelmoor::Client {

using Protocol::Messages::InteractVerb;

// The collaborators are held by reference, so they must all outlive this object.
VehicleInterplay::VehicleInterplay(const ClientOptions& options, AppState& state, const VehiclePoses& poses,
                                   ShellServices& shell, ServerLink& link, InteractTargets& people, LiftCaller& lifts,
                                   PlaqueReader& plaques)
    : m_options(options),
      m_state(state),
      m_poses(poses),
      m_shell(shell),
      m_link(link),
      m_people(people),
      m_lifts(lifts),
      m_plaques(plaques)
{}

double VehicleInterplay::Now() const
{
    return m_shell.Now();
}

// The hull, contact and ride code uses this clock, while the target searches use Now(). Claim and
// reclaim deadlines are set and compared on this clock alone.
double VehicleInterplay::StepTime() const
{
    return m_shell.StepTime();
}

void VehicleInterplay::Toast(std::string_view text) const
{
    m_shell.Toast(text);
}

// Cuts the fraction off towards zero by flooring the magnitude: 2.7 gives 2 and -2.7 gives -2,
// where a plain floor would give -3.
std::int64_t VehicleInterplay::WholeVoxels(double voxels)
{
    return voxels < 0.0 ? -Core::SaturatingFloor<std::int64_t>(-voxels) : Core::SaturatingFloor<std::int64_t>(voxels);
}

// Finds the closest actor with a kind in the inclusive range. The search starts with the squared
// reach as its best distance, so an actor at exactly that distance or beyond is never chosen and
// the result may be empty.
std::optional<std::int64_t> VehicleInterplay::Nearest(std::uint8_t kindLow, std::uint8_t kindHigh,
                                                      float boundSquared) const
{
    const double now = Now();
    const glm::vec3 feet = m_state.Player.Feet;
    std::optional<std::int64_t> best;
    float bestDistance = boundSquared;
    for (const auto& [id, actor] : m_state.Scene.Actors()) {
        // Actors without a recent update are passed over, so a vehicle that is no longer reported
        // cannot be picked.
        if (actor.Kind() < kindLow || actor.Kind() > kindHigh || IsStale(actor.LastTime(), now, StaleSeconds))
            continue;
        const glm::vec3 d = actor.SampleAt(now - InterpolationDelay).Position - feet;
        const float distance = glm::dot(d, d);
        // Strictly nearer only: the first of equals stays.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = id;
        }
    }
    return best;
}

// Looks at kinds 2 to 4 and ignores the doors, unlike NearestBoardableVehicle, which covers kinds
// 2 to 8 and skips those known to be closed.
std::optional<std::int64_t> VehicleInterplay::NearestVehicle() const
{
    return Nearest(2, 4, VehicleReachSquared);
}

std::optional<std::int64_t> VehicleInterplay::NearestTaxi() const
{
    return Nearest(8, 8, TaxiReachSquared);
}

// Filters the vehicles by kind, freshness, door state and boarding range, then returns the one
// whose sampled position is nearest to the feet. There is no fixed radius: the range of each kind
// is the limit.
std::optional<std::int64_t> VehicleInterplay::NearestBoardableVehicle() const
{
    const double now = Now();
    const glm::vec3 feet = m_state.Player.Feet;
    const World::TransitPredictor* predictor = m_poses.Predictor();
    Scene::TransitClock& clock = m_state.TransitClock;
    const bool synced = clock.IsSynced();
    // The 0 is only a filler, since the door lookup below also requires a synced clock.
    const double ticks = synced ? clock.TicksNow(now) : 0.0;
    const Simulation::FixedPos player = World::TransitBoarding::ToFixed(feet);
    std::optional<std::int64_t> best;
    float bestDistance = std::numeric_limits<float>::infinity();
    for (const auto& [id, actor] : m_state.Scene.Actors()) {
        const std::uint8_t kind = actor.Kind();
        if (kind < 2 || kind > 8 || IsStale(actor.LastTime(), now, StaleSeconds))
            continue;
        // The engine of a cross-country train carries nobody.
        if (kind == 2 && actor.Anim() == 2)
            continue;
        // There are three outcomes: doors known to be closed rule the vehicle out, doors known to
        // be open are passed on to the distance test, and an unknown state keeps the vehicle in
        // the running with this flag false.
        bool doorsKnownOpen = false;
        if (predictor != nullptr && synced) {
            std::int32_t permille = 0;
            bool open = false;
            std::int32_t side = 0;
            if (predictor->TryGetDoorState(id, ticks, false, permille, open, side)) {
                if (!open)
                    continue;
                doorsKnownOpen = true;
            }
        }
        // A negative range means that this kind cannot be boarded.
        const std::int64_t range = Simulation::BoardingEnvelope::RangeUnits(kind);
        if (range < 0)
            continue;
        const Scene::ActorVisual::Sample sample = actor.SampleAt(now - InterpolationDelay);
        // This distance, measured with the kind, yaw and door state, decides only whether the
        // vehicle is in range. The ranking below uses the straight distance between positions, so
        // the two values must not be mixed.
        const std::int64_t distance = Simulation::BoardingEnvelope::DistanceUnits(
            kind, World::TransitBoarding::ToFixed(sample.Position), World::TransitBoarding::ToYawMr(sample.Yaw),
            doorsKnownOpen, player);
        if (distance > range)
            continue;
        const glm::vec3 d = sample.Position - feet;
        const float squared = glm::dot(d, d);
        if (squared < bestDistance) {
            bestDistance = squared;
            best = id;
        }
    }
    return best;
}

// Board aims at the ridden vehicle if there is one, then at NearestVehicle, and still goes out
// with target 0 when neither exists. The other verbs need a person, and without one the player
// gets a toast and nothing is sent.
void VehicleInterplay::SendInteract(InteractVerb verb)
{
    if (!m_state.WorldBuilt || !m_link.HasClient())
        return;
    std::int64_t target = 0;
    if (verb == InteractVerb::Board) {
        target = m_state.RiddenVehicleId != 0 ? m_state.RiddenVehicleId : NearestVehicle().value_or(0);
    } else {
        const std::optional<std::int64_t> person = m_people.NearestActor(Now());
        if (!person) {
            Toast("nobody nearby");
            return;
        }
        target = *person;
    }
    Protocol::Messages::InteractMsg message;
    message.TargetId = target;
    message.Verb = verb;
    message.X = WholeVoxels(m_state.Player.Feet.x);
    message.Y = WholeVoxels(m_state.Player.Feet.y);
    message.Z = WholeVoxels(m_state.Player.Feet.z);
    m_link.Send(message);
}

void VehicleInterplay::SendTaxiHail(std::optional<double> destinationX, std::optional<double> destinationZ)
{
    if (!m_state.WorldBuilt || !m_link.HasClient())
        return;
    // A destination passed by the caller wins over the map waypoint. The x value alone decides
    // whether there is a destination; a missing z then counts as 0.
    if (!destinationX)
        if (const std::optional<std::pair<double, double>> waypoint = m_state.Waypoint.Position()) {
            destinationX = waypoint->first;
            destinationZ = waypoint->second;
        }
    Protocol::Messages::TaxiHailMsg message;
    message.HasDestination = destinationX.has_value();
    if (destinationX) {
        message.DestX = WholeVoxels(*destinationX);
        message.DestZ = WholeVoxels(destinationZ.value_or(0.0));
    }
    m_link.Send(message);
    Toast(message.HasDestination ? "taxi hailed - destination set" : "taxi hailed - nearest station");
}

// One key press does one thing: the first case that applies wins, so the order of the tests is the
// priority. Leaving or boarding a vehicle comes before calling a lift, and talking to a passer-by
// comes last.
void VehicleInterplay::SendContextInteract()
{
    const double now = Now();
    if (m_state.RiddenVehicleId != 0 || m_state.RiddenLiftId != 0 || NearestBoardableVehicle()) {
        SendInteract(InteractVerb::Board);
        return;
    }
    if (m_state.LiftCallFlag) {
        m_lifts.SendLiftCall();
        return;
    }
    // The flag dates from the last UpdateNearbyFlags, so the search is repeated in case the taxi
    // has moved off since.
    if (m_taxiNearby && NearestTaxi()) {
        SendTaxiHail();
        return;
    }
    // Zero stands for no quest target.
    if (const std::int64_t quest = m_people.QuestInteractTarget(now); quest != 0) {
        m_people.SendQuestInteract(quest);
        return;
    }
    // Closing an open talk uses up the key press, so the same press cannot start another action.
    if (m_people.CloseTalk())
        return;
    if (m_plaques.TryReadNearbyPlaque())
        return;
    // Reached when no vehicle passed the boarding test, for instance because its doors are closed.
    // One within the plain reach still gets a board request.
    if (NearestVehicle()) {
        SendInteract(InteractVerb::Board);
        return;
    }
    if (const std::optional<std::int64_t> person = m_people.NearestActor(now)) {
        m_people.SendTalkRequest(*person);
        return;
    }
    Toast("nobody nearby");
}

// At most one of the two flags is set, because a boardable vehicle suppresses the taxi. Both are
// false offline, without a world or during a ride.
void VehicleInterplay::UpdateNearbyFlags()
{
    const bool eligible = m_options.Online() && m_state.WorldBuilt && m_state.RiddenVehicleId == 0;
    m_boardableNearby = eligible && NearestBoardableVehicle().has_value();
    m_taxiNearby = eligible && !m_boardableNearby && NearestTaxi().has_value();
}

// Rebuilds m_hulls for the current step. Poses and door states are taken at the step time, so the
// contact test sees the vehicles at the same moment as the player's physics.
void VehicleInterplay::GatherNearbyHulls(const glm::vec3& center)
{
    m_hulls.clear();
    const double stepTime = StepTime();
    const double ticks = m_poses.TransitTicksAt(stepTime);
    for (const auto& [id, actor] : m_state.Scene.Actors()) {
        const std::uint8_t kind = actor.Kind();
        if (kind < 2 || kind > 8 || IsStale(actor.LastTime(), stepTime, StaleSeconds))
            continue;
        VehiclePoses::Pose pose;
        if (!m_poses.TryVehicleRenderPose(actor, stepTime, ticks, pose))
            continue;
        const glm::vec3 d = pose.Position - center;
        if (glm::dot(d, d) > HullReachSquared)
            continue;
        bool doorsOpen = false;
        if (kind == 7 || kind == 8) {
            // A car stands still with its doors open.
            const glm::vec3 moved = actor.SampleAt(stepTime - 0.1).Position - actor.SampleAt(stepTime - 0.35).Position;
            // The threshold is a squared distance: less than 0.05 voxels over the 0.25 seconds
            // between the two samples counts as standing still.
            doorsOpen = glm::dot(moved, moved) < 0.0025f;
        } else {
            doorsOpen = m_poses.VehicleDoorsOpen(id, stepTime);
        }
        m_hulls.push_back(Physics::HullPose{id, kind, pose.Position, pose.Yaw, doorsOpen});
    }
}

// Handles a player on foot only; NoClip or an existing ride skips it. A contact that Resolve
// reports with an index starts a predicted ride, while a result without an index can only shift
// the feet.
void VehicleInterplay::ResolveVehicleContact()
{
    Physics::PlayerController& player = m_state.Player;
    if (!m_state.WorldBuilt || player.NoClip || m_state.RiddenVehicleId != 0 || m_state.RiddenLiftId != 0)
        return;
    GatherNearbyHulls(player.Feet);
    if (m_hulls.empty())
        return;
    std::int32_t index = -1;
    glm::vec3 local(0.0f);
    bool inside = false;
    // Only downward speed is passed on: a vertical velocity of -12 gives 12, and a rising player
    // gives 0.
    const glm::vec3 resolved =
        Physics::VehicleHulls::Resolve(player.Feet, std::max(0.0f, -player.Velocity.y), m_hulls, index, local, inside);
    if (index >= 0 && static_cast<std::size_t>(index) < m_hulls.size()) {
        const Physics::HullPose& hull = m_hulls[static_cast<std::size_t>(index)];
        // Just stepped off this vehicle: the walking update stands, untouched.
        if (hull.Id == m_lastReleasedId && StepTime() < m_reclaimBlockedUntil)
            return;
        // The offset is kept twice: m_contactOffset is what the next ticks continue from, and the
        // copy in the state is refreshed whenever it changes. Both must be set together.
        m_state.ContactVehicleId = hull.Id;
        m_contactOffset = local;
        m_contactInterior = inside;
        m_state.ContactOffset = {local.x, local.y, local.z};
        player.AttachTo(resolved);
        SendContactClaim(hull.Id, local, !inside, resolved);
        Core::LogLine("ride",
                      fmt::format("{} contact with 0x{:016X} kind {} \xE2\x80\x94 predicted parenting (server "
                                  "confirms via RideState)",
                                  inside ? "interior floor" : "roof", static_cast<std::uint64_t>(hull.Id), hull.Kind));
        return;
    }
    // No vehicle took the player, so the feet are only moved to the corrected place and nothing is
    // attached or sent.
    if (resolved != player.Feet)
        player.Feet = resolved;
}

// May be called every step, since claims closer together than ClaimInterval are dropped. Without a
// joined connection nothing is sent, and the local ride goes on regardless.
void VehicleInterplay::SendContactClaim(std::int64_t vehicleId, const glm::vec3& local, bool onRoof,
                                        const glm::vec3& world)
{
    if (!m_link.Joined())
        return;
    const double stepTime = StepTime();
    if (stepTime < m_nextClaimTime)
        return;
    m_nextClaimTime = stepTime + ClaimInterval;
    Protocol::Messages::ContactRideMsg message;
    message.VehicleId = vehicleId;
    message.LocalX = ToWireUnits(local.x);
    message.LocalY = ToWireUnits(local.y);
    message.LocalZ = ToWireUnits(local.z);
    message.WorldX = ToWireUnits(world.x);
    message.WorldY = ToWireUnits(world.y);
    message.WorldZ = ToWireUnits(world.z);
    message.Flag = onRoof;
    m_link.Send(message);
}

// Starts the cooldown that stops ResolveVehicleContact from grabbing the player again on the
// vehicle just left. The message gives the world position but sets neither a vehicle id nor a
// local offset.
void VehicleInterplay::SendContactRelease(const glm::vec3& world, std::int64_t vehicleId)
{
    // The cooldown holds offline too.
    m_lastReleasedId = vehicleId;
    m_reclaimBlockedUntil = StepTime() + ReclaimBlockSeconds;
    if (!m_link.Joined())
        return;
    // Lifts the claim interval, so contact with a different vehicle can be claimed at once.
    m_nextClaimTime = 0.0;
    Protocol::Messages::ContactRideMsg message;
    message.WorldX = ToWireUnits(world.x);
    message.WorldY = ToWireUnits(world.y);
    message.WorldZ = ToWireUnits(world.z);
    message.Flag = false;
    m_link.Send(message);
}

// Carries a player whose ride began by contact, in the cabin or on the roof, for one step. The
// vehicle's pose is looked up afresh, the walk changes only the local offset, and the world
// position follows from both, so a standing rider moves with the vehicle.
void VehicleInterplay::PredictedRoofRideTick(float dt, glm::vec2 move, bool sprint, bool jump)
{
    const std::int64_t id = m_state.ContactVehicleId;
    const double stepTime = StepTime();
    const Scene::ActorVisual* actor = m_state.Scene.Find(id);
    glm::vec3 position(0.0f);
    float yaw = 0.0f;
    float halfWidth = 0.0f;
    float halfLength = 0.0f;
    float roof = 0.0f;
    std::optional<Simulation::VehicleInterior> layout;
    // The vehicle went away: the ride ends without a word to the server.
    if (actor == nullptr || IsStale(actor->LastTime(), stepTime, ContactStaleSeconds) ||
        !m_poses.TryGetVehiclePose(id, stepTime, position, yaw) ||
        !Physics::VehicleHulls::TryGetDims(actor->Kind(), halfWidth, halfLength, roof, layout)) {
        m_state.ContactVehicleId = 0;
        return;
    }
    Physics::PlayerController& player = m_state.Player;
    const float cameraYaw = m_state.Camera.Yaw;
    const bool moving = move.x != 0.0f || move.y != 0.0f;
    // A reference, so the steps below change the stored offset directly and the next tick
    // continues from it.
    glm::vec3& local = m_contactOffset;
    // Stays empty for a roof contact or a kind without an interior, and either case takes the roof
    // branch.
    const std::optional<Simulation::VehicleInterior> interior =
        m_contactInterior ? Simulation::VehicleInterior::ForKind(actor->Kind()) : std::nullopt;
    bool ends = false;
    if (interior) {
        const bool doors = m_poses.VehicleDoorsOpen(id, stepTime);
        ends = World::RiderMotion::Step(local, move, cameraYaw, yaw, sprint, dt, *interior, doors, 0);
        if (moving)
            LiftsAndDoors::UpdateAvatarYawFromMove(player, move, cameraYaw);
    } else {
        if (moving) {
            // The walk is computed in world axes, but the offset turns with the vehicle, so the
            // step must be rotated. At a vehicle yaw of a quarter turn, a world step of (1, 0)
            // adds (0, 1) to the local x and z.
            const glm::vec2 step = LiftsAndDoors::WalkStep(move, cameraYaw, sprint, dt);
            // Into the vehicle's frame.
            local.x += step.x * std::cos(yaw) - step.y * std::sin(yaw);
            local.z += step.x * std::sin(yaw) + step.y * std::cos(yaw);
            LiftsAndDoors::UpdateAvatarYawFromMove(player, move, cameraYaw);
        }
        local.y = roof;
        // The ride ends beyond the roof's edge plus a little slack, measured from the vehicle's
        // centre line on each axis, or on a jump. The cabin branch does not look at jump.
        ends = std::abs(local.x) > halfWidth + RoofEdgeSlack || std::abs(local.z) > halfLength + RoofEdgeSlack || jump;
    }
    m_state.ContactOffset = {local.x, local.y, local.z};
    const glm::vec3 world = World::RiderMotion::LocalToWorld(position, yaw, local);
    if (!ends) {
        player.AttachTo(world);
        SendContactClaim(id, local, !interior.has_value(), world);
        return;
    }
    // The contact is cleared first; id is a copy, so the release can still name the vehicle for
    // the cooldown.
    m_state.ContactVehicleId = 0;
    player.TeleportTo(world);
    SendContactRelease(world, id);
}

// Returns false, with offset and player untouched, when the vehicle has no pose, no actor or no
// interior. True means that the step was handled, even if the rider walked off during it.
bool VehicleInterplay::MoveVehicleRider(glm::vec2 move, bool sprint, float dt)
{
    const std::int64_t id = m_state.RiddenVehicleId;
    const double stepTime = StepTime();
    glm::vec3 position(0.0f);
    float yaw = 0.0f;
    if (!m_poses.TryGetVehiclePose(id, stepTime, position, yaw))
        return false;
    const Scene::ActorVisual* actor = m_state.Scene.Find(id);
    if (actor == nullptr)
        return false;
    const std::optional<Simulation::VehicleInterior> interior = Simulation::VehicleInterior::ForKind(actor->Kind());
    if (!interior)
        return false;
    Physics::PlayerController& player = m_state.Player;
    const float cameraYaw = m_state.Camera.Yaw;
    glm::vec3 offset(m_state.RideOffset[0], m_state.RideOffset[1], m_state.RideOffset[2]);
    bool left = false;
    // A rider at the roof's height (less than a quarter voxel below the ceiling, or above) walks
    // on the roof; one standing on the cabin floor stays inside. (Measured against the floor, every
    // seated rider would be put on the roof.)
    if (static_cast<double>(offset.y) * 256.0 > static_cast<double>(interior->CeilingUnits - 64)) {
        // The offset is compared in 1/256 voxels: with a ceiling of 640 units (2.5 voxels) the
        // limit is 576, so a height of 2.3 voxels (588.8) walks on top and one of 2.2 (563.2)
        // stays in the cabin.
        left = World::RiderMotion::StepOnTop(offset, move, cameraYaw, yaw, sprint, dt, *interior);
    } else {
        std::int32_t side = 0;
        // Here the open side is passed on to the step as well; the contact ride passes 0 instead.
        const bool doors = m_poses.VehicleDoorsOpen(id, stepTime, side);
        left = World::RiderMotion::Step(offset, move, cameraYaw, yaw, sprint, dt, *interior, doors, side);
    }
    m_state.RideOffset = {offset.x, offset.y, offset.z};
    if (move.x != 0.0f || move.y != 0.0f)
        LiftsAndDoors::UpdateAvatarYawFromMove(player, move, cameraYaw);
    const glm::vec3 world = World::RiderMotion::LocalToWorld(position, yaw, offset);
    if (!left) {
        player.AttachTo(world);
    } else {
        // The ride ends locally without waiting for the server. The release also starts the
        // cooldown, so the hull beside the player does not take them back on the next step.
        m_state.RiddenVehicleId = 0;
        player.TeleportTo(world);
        SendContactRelease(world, id);
        Core::LogLine("ride", "walked off at the crossing \xE2\x80\x94 predicted un-parent");
    }
    // Recorded on the step that ends the ride too. The position is the vehicle's, not the rider's.
    m_lastRideTime = stepTime;
    m_lastRidePosition = position;
    return true;
}

} // namespace Kestrelmoor::Client
