#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "client/scene/MotionMeters.hpp"
#include "client/world/ParkedCarField.hpp"

namespace Kestrelmoor::Simulation {
struct LiftSample;
}
namespace Kestrelmoor::WorldGen::Structures {
class LiftLayout;
}

namespace Kestrelmoor::Client {

struct AppState;
struct BuiltWorld;
struct ClientOptions;
class AppRenderers;
class SceneInputs;
class VehiclePoses;

namespace Rendering {
class SceneLighting;
}
namespace Scene {
class ActorVisual;
struct DoorPanel;
} // namespace Scene

// The people, vehicles, lift cars and building doors of a frame: the people and vehicle passes of
// the lit scene, their depth passes inside the sun's shadow pass (culled at 220 voxels), the
// parked cars around the player (gathered again after 24 voxels of movement) and the flat panels
// of lift cars, landing doors and building doors. People are drawn by the actor renderer,
// everything else by the vehicle renderer. Main thread, GL context current.
class ScenePasses {
public:
    // The depth passes draw nothing farther than this from the eye (squared: 220 voxels).
    static constexpr float ShadowReachSquared = 48'400.0f;
    // Parked cars are gathered again after the feet moved this far along x or z.
    static constexpr float ParkedCarRefresh = 24.0f;
    // Lifts farther than this (squared, 200 voxels) are not drawn.
    static constexpr float LiftReachSquared = 40'000.0f;
    static constexpr double InterpolationDelay = 0.1;
    static constexpr glm::vec3 LiftCarColour{0.62f, 0.64f, 0.68f};
    static constexpr glm::vec3 LandingDoorColour{0.78f, 0.72f, 0.42f};

    // One flat box: the unit box scaled by Size, then placed by Base (GLM form, eye-relative).
    struct Panel {
        glm::mat4 Base{1.0f};
        glm::vec3 Size{0.0f};
        glm::vec3 Colour{0.0f};
    };

    // Besides the state the passes read their inputs: the world, the simulation tick and whether
    // the avatar is hidden (first person, --pose, the title menu's backdrop).
    ScenePasses(AppState& state, const VehiclePoses& poses, AppRenderers& renderers, SceneInputs& inputs);

    // Section "actors": the avatar and every person of the scene.
    void DrawPeople(const glm::mat4& viewProjection, const Rendering::SceneLighting& lighting, const glm::vec3& eye,
                    double now);
    // Section "vehicles": every vehicle with a pose, then the parked cars.
    void DrawVehicles(const glm::mat4& viewProjection, const Rendering::SceneLighting& lighting, float night,
                      const glm::vec3& eye, double now);
    // `GameApp.RenderActorShadows` and `GameApp.RenderVehicleShadows`.
    void RenderActorShadows(const glm::mat4& lightViewProjection, const glm::vec3& eye, double now);
    void RenderVehicleShadows(const glm::mat4& lightViewProjection, const glm::vec3& eye, double now);
    // `GameApp.RenderLifts` and `GameApp.RenderBuildingDoors` (after DrawVehicles: they use its
    // program).
    void RenderLifts(const glm::vec3& eye);
    void RenderBuildingDoors(const glm::vec3& eye);

    // Where a person stands now: a non-player character on its predicted path (on the ground when
    // its leg follows it), anyone else sampled 0.1 s back.
    glm::vec3 PersonPosition(const Scene::ActorVisual& actor, double now, double simTicks, std::uint8_t& anim) const;
    // The weight of a person's glance toward the player at squared ground distance r2 (none from
    // 10 voxels on).
    static float GlanceWeight(float distanceSquared);

    // A car's door opening: a taxi standing still (below 0.5 voxels a second) waits with its doors
    // open; every other car keeps them shut.
    static float RoadVehicleOpening(std::uint8_t kind, float speed);
    // Whether a lift is near enough to draw: measured to a point by its shaft corner at the lowest
    // floor.
    static bool LiftInReach(const WorldGen::Structures::LiftLayout& lift, const glm::vec3& eye);
    // The panels of one lift car with its landing doors, and of one building door.
    static void LiftPanels(const WorldGen::Structures::LiftLayout& lift, const Simulation::LiftSample& sample,
                           const glm::vec3& eye, std::vector<Panel>& out);
    static void DoorPanels(const Scene::DoorPanel& door, const glm::vec3& eye, std::vector<Panel>& out);

    const World::ParkedCarField::CarList& ParkedCars() const { return m_parkedCars; }
    float GaitPhase() const { return m_gaitPhase; }
    // The drawn road vehicles' speeds, recorded by every vehicle pass.
    const Scene::CarMotionMeter& CarMotion() const { return m_carMotion; }
    Scene::CarMotionMeter& CarMotion() { return m_carMotion; }

private:
    void DrawAvatar(const glm::vec3& eye, double now, bool depth);

    AppState& m_state;
    const VehiclePoses& m_poses;
    AppRenderers& m_renderers;
    SceneInputs& m_inputs;
    float m_gaitPhase = 0.0f;
    Scene::CarMotionMeter m_carMotion;
    double m_lastAvatarDraw = std::numeric_limits<double>::quiet_NaN();
    World::ParkedCarField::CarList m_parkedCars;
    float m_parkedAnchorX = std::numeric_limits<float>::max();
    float m_parkedAnchorZ = 0.0f;
    std::vector<Panel> m_panels;
};

} // namespace Kestrelmoor::Client
