#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include <glm/vec3.hpp>

namespace Kestrelmoor::Client {

struct AppState;

namespace Scene {
class ActorVisual;
}
namespace World {
class TransitPredictor;
}

// Where a vehicle of the scene is drawn and whether its doors are open: the client's transit
// prediction blended with the server's snapshots, exactly as the vehicle pass draws it, so that a
// rider stands where the vehicle is seen. Main thread.
class VehiclePoses {
public:
    // The transit predictor of the current world, or null.
    using PredictorSource = std::function<const World::TransitPredictor*()>;

    // Remote actors are drawn this far in the past; cars and taxis this many ticks behind the
    // clock (a quarter of a second).
    static constexpr double InterpolationDelay = 0.1;
    static constexpr double RoadVehicleLagTicks = 60.0;
    // A door opening of at least this (per mille) counts as open.
    static constexpr std::int32_t OpenPermille = 500;

    struct Pose {
        glm::vec3 Position{0.0f};
        float Yaw = 0.0f;
        float Pitch = 0.0f;
        friend bool operator==(const Pose&, const Pose&) = default;
    };

    VehiclePoses(AppState& state, PredictorSource predictor);

    // `GameApp.TryVehicleRenderPose`: the pose of a vehicle actor at application time `now`,
    // `transitTicks` the transit clock's reading for it (0 before the clock is synced). False, with
    // a zero pose, when there is none.
    bool TryVehicleRenderPose(const Scene::ActorVisual& actor, double now, double transitTicks, Pose& pose) const;

    // `GameApp.TryGetVehiclePose`: the drawn pose of a vehicle of the scene at an application
    // time; false (and zeros) for id 0 or an actor the scene does not hold.
    bool TryGetVehiclePose(std::int64_t vehicleId, double time, glm::vec3& position, float& yaw) const;
    // `GameApp.VehicleRenderPosition`.
    std::optional<glm::vec3> VehicleRenderPosition(std::int64_t vehicleId, double time) const;

    // `GameApp.VehicleDoorsOpen`: the predictor knows the vehicle, its doors are open and at least
    // half way; `side` is the platform's flank (0 when unknown). False before the clock is synced.
    bool VehicleDoorsOpen(std::int64_t vehicleId, double time, std::int32_t& side) const;
    bool VehicleDoorsOpen(std::int64_t vehicleId, double time) const;

    // The transit clock's reading at `time` while it is synced, else 0.
    double TransitTicksAt(double time) const;

    const World::TransitPredictor* Predictor() const { return m_predictor ? m_predictor() : nullptr; }

private:
    AppState& m_state;
    PredictorSource m_predictor;
};

} // namespace Kestrelmoor::Client
