#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include <glm/vec3.hpp>

#include "client/app/FastTravelHost.hpp"
#include "client/world/FastTravelGate.hpp"

namespace Kestrelmoor::Client {

struct AppState;
struct FastTravelState;
class ShellServices;
class HudBatch;

// Fast travel: when a ride outruns the streaming of the world, the screen fades to black, the
// full-screen map opens on the player, 3-D terrain generation and meshing pause and the world
// around the old position is freed; when the gate lets go (or the user closes the map) it fades
// back. This class feeds the gate every fixed step, runs the fade and map sequence every frame
// and draws its overlay; what it drives (the map, the chunk renderer, the prefetchers, the purge)
// it reaches through its host. Main thread.
class FastTravel {
public:
    // A full fade, black to clear or back, takes this long.
    static constexpr double FadeSeconds = 0.6;
    static constexpr double RepurgeIntervalSeconds = 5.0;
    static constexpr double ProbeLogIntervalSeconds = 5.0;
    static constexpr double ApproachLogIntervalSeconds = 1.0;
    static constexpr double ApproachLogWindowSeconds = 60.0;
    static constexpr double TransitTicksPerSecond = 240.0;
    // Without a prediction the ride counts as accelerating when it gained this much speed in a step.
    static constexpr float MeasuredAccelerationMargin = 8.0f;
    static constexpr double GateStepSeconds = 1.0 / 60.0;

    using TrainMotion = FastTravelHost::TrainMotion;
    using Pipeline = FastTravelHost::Pipeline;
    // What the gate is given in one step.
    struct GateInput {
        bool Riding = false;
        float Speed = 0.0f;
        bool Accelerating = false;
        double CorridorCold = 0.0;
        double DockSeconds = -1.0;
        Pipeline Streaming;
    };
    // Seam: the gate's answer for a step (the real gate by default; tests script it).
    using Gate = std::function<bool(const GateInput&)>;

    // `host` is what fast travel drives; `shell` gives the mouse back when fast travel opens the map.
    FastTravel(AppState& state, FastTravelHost& host, ShellServices& shell);

    void UseGate(Gate gate) { m_gate = std::move(gate); }

    // `GameApp.FastTravelTick`: every fixed step (riding = a transit vehicle is ridden), with the
    // application clock. Only while fast travel is enabled, a map exists and a world is built.
    void Tick(bool riding, double now);
    // `GameApp.UpdateFastTravel`: every rendered frame.
    void Update(float frameSeconds, double now);
    // `GameApp.DrawFastTravelOverlay`: the banner while fast travel shows the map, and the black.
    void DrawOverlay(HudBatch& hud, int width, int height, double now) const;
    static void DrawOverlay(HudBatch& hud, int width, int height, const FastTravelState& state, bool mapOpen,
                            double now);

    // The gate's last answer.
    bool GateOn() const { return m_gateOn; }
    // Whether fast travel would take over now.
    bool Wanted() const;

private:
    void StepPhase(float step, double now);

    AppState& m_state;
    FastTravelHost& m_host;
    ShellServices& m_shell;
    World::FastTravelGate m_realGate;
    Gate m_gate;
    bool m_gateOn = false;
    glm::vec3 m_direction{0.0f};
};

} // namespace Kestrelmoor::Client
