/*
 * Finds where a vehicle stands at a given time and whether its doors are open. Requests by id look
 * the actor up in the scene and turn the time into transit ticks, then reach TryVehicleRenderPose,
 * which chooses between snapshots, prediction and a blend of both. Door state comes from the
 * predictor alone. The transit clock shared through AppState must be synced before predictions are
 * used; until then, poses rest on snapshots and doors count as closed.
 */
#include "client/app/vehicles/VehiclePoses.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include "client/app/AppState.hpp"
#include "client/app/vehicles/LiftsAndDoors.hpp"
#include "client/scene/ActorVisual.hpp"
#include "client/world/TransitPredictor.hpp"

namespace Kestrelmoor::Client {

VehiclePoses::VehiclePoses(AppState& state, PredictorSource predictor)
    : m_state(state),
      m_predictor(std::move(predictor))
{}

double VehiclePoses::TransitTicksAt(double time) const
{
    Scene::TransitClock& clock = m_state.TransitClock;
    return clock.IsSynced() ? clock.TicksNow(time) : 0.0;
}

bool VehiclePoses::TryVehicleRenderPose(const Scene::ActorVisual& actor, double now, double transitTicks,
                                        Pose& pose) const
{
    pose = Pose{};
    // The lowest double in LastTime marks an actor that has had no snapshot, so there is nothing
    // to sample.
    const bool hasSnapshot = actor.LastTime() != std::numeric_limits<double>::lowest();
    const Scene::TransitClock& clock = m_state.TransitClock;
    // Cars and taxis are the server's alone: a quarter of a second behind the clock once it runs.
    if (actor.Kind() == 7 || actor.Kind() == 8) {
        if (!hasSnapshot)
            return false;
        // The reading is capped at the clock's ceiling before the lag comes off, so the sample
        // stays a full lag behind the ceiling: a reading of 2500 under a ceiling of 2450 samples
        // tick 2390. Without a synced clock, sampling falls back to plain application time.
        const Scene::ActorVisual::Sample sample =
            clock.IsSynced()
                ? actor.SampleAtTick(std::min(now * Scene::TransitClock::TicksPerSecond + clock.FollowOffsetTicks(),
                                              clock.CeilingTick()) -
                                     RoadVehicleLagTicks)
                : actor.SampleAt(now - InterpolationDelay);
        pose.Position = sample.Position;
        pose.Yaw = sample.Yaw;
        return true;
    }
    const World::TransitPredictor* predictor = Predictor();
    std::array<float, 3> predicted{};
    const bool isPredicted = predictor != nullptr && clock.IsSynced() &&
                             predictor->TryGetPose(actor.Id(), transitTicks, predicted, pose.Yaw, pose.Pitch);
    // TryGetPose is handed the yaw and pitch of the result directly, so a failed prediction resets
    // the whole pose to keep partial values out.
    if (isPredicted)
        pose.Position = glm::vec3(predicted[0], predicted[1], predicted[2]);
    else
        pose = Pose{};
    // The ridden vehicle follows the prediction exactly; others lean on the snapshots as the
    // predictor trusts them.
    double weight = 1.0;
    // Without a prediction the weight stays 1, which sends the code below to the snapshot alone.
    if (isPredicted)
        weight = actor.Id() == m_state.RiddenVehicleId ? 0.0 : predictor->SnapshotWeight(actor.Id(), now);
    if (weight > 0.0 && hasSnapshot) {
        const Scene::ActorVisual::Sample sample = actor.SampleAt(now - InterpolationDelay);
        if (!isPredicted) {
            pose.Position = sample.Position;
            pose.Yaw = sample.Yaw;
            return true;
        }
        const float w = static_cast<float>(weight);
        // A weight of 0.25 moves a predicted x of 100 a quarter of the way to a sampled 104,
        // giving 101. Yaw goes through LerpAngle because angles wrap. The sample's side of the
        // pitch counts as level, so pitch just shrinks to three quarters.
        pose.Position = pose.Position * (1.0f - w) + sample.Position * w;
        pose.Yaw = LiftsAndDoors::LerpAngle(pose.Yaw, sample.Yaw, w);
        pose.Pitch = (1.0f - w) * pose.Pitch;
    }
    return isPredicted || hasSnapshot;
}

bool VehiclePoses::TryGetVehiclePose(std::int64_t vehicleId, double time, glm::vec3& position, float& yaw) const
{
    // Cleared before any early return, so a failure leaves zeros and not the caller's old values.
    position = glm::vec3(0.0f);
    yaw = 0.0f;
    if (vehicleId == 0)
        return false;
    const Scene::ActorVisual* actor = m_state.Scene.Find(vehicleId);
    if (actor == nullptr)
        return false;
    Pose pose;
    if (!TryVehicleRenderPose(*actor, time, TransitTicksAt(time), pose))
        return false;
    position = pose.Position;
    yaw = pose.Yaw;
    return true;
}

std::optional<glm::vec3> VehiclePoses::VehicleRenderPosition(std::int64_t vehicleId, double time) const
{
    // The optional lets callers tell a missing pose from a vehicle that really stands at the
    // origin.
    glm::vec3 position(0.0f);
    float yaw = 0.0f;
    if (!TryGetVehiclePose(vehicleId, time, position, yaw))
        return std::nullopt;
    return position;
}

bool VehiclePoses::VehicleDoorsOpen(std::int64_t vehicleId, double time, std::int32_t& side) const
{
    side = 0;
    const World::TransitPredictor* predictor = Predictor();
    if (predictor == nullptr || !m_state.TransitClock.IsSynced())
        return false;
    std::int32_t permille = 0;
    bool open = false;
    // A stale vehicle still answers for the one the player rides.
    const bool ridden = vehicleId == m_state.RiddenVehicleId;
    if (!predictor->TryGetDoorState(vehicleId, m_state.TransitClock.TicksNow(time), ridden, permille, open, side))
        return false;
    // Both tests must hold: doors flagged open at 499 per mille still count as closed. What the
    // predictor wrote to side stays there even when the answer is false.
    return open && permille >= OpenPermille;
}

bool VehiclePoses::VehicleDoorsOpen(std::int64_t vehicleId, double time) const
{
    std::int32_t side = 0;
    return VehicleDoorsOpen(vehicleId, time, side);
}

} // namespace Kestrelmoor::Client
