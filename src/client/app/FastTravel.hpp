#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include <glm/vec3.hpp>

#include "client/world/FastTravelGate.hpp"

namespace Kestrelmoor::Client {

struct AppState;
struct FastTravelState;
class AppSettings;
class FastTravelPurge;
class FixedStep;
class FrameComposer;
class MapShell;
class ShellServices;
class TravelPrefetch;
class VehiclePoses;
class WorldAccess;
class HudBatch;

// Fast travel: when a ride outruns the streaming of the world, the screen fades to black, the
// full-screen map opens on the player, 3-D terrain generation and meshing pause and the world
// around the old position is freed; when the gate lets go (or the user closes the map) it fades
// back. This class feeds the gate every fixed step, runs the fade and map sequence every frame
// and draws its overlay; what it drives (the map, the chunk renderer, the prefetchers, the purge)
// it reaches through the hooks the shell wires. Main thread.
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

    // The ridden train as the transit predictor sees it.
    struct TrainMotion {
        float Speed = 0.0f;
        bool Accelerating = false;
        std::int64_t TicksUntilDock = -1;
    };
    // The streaming pipeline's health, measured elsewhere.
    struct Pipeline {
        std::int32_t MissingChunks = 0; // the loading gate's misses this fixed step
        double FrameMs = 0.0;
        double DequeueRate = 0.0;    // mesh jobs taken per second
        double CompletionRate = 0.0; // mesh jobs finished per second
        double ReadLatencyMs = 0.0;  // the generation cache's read health
    };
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

    struct Hooks {
        // Fast travel allowed by the environment and the settings.
        std::function<bool()> Enabled;
        // The map overlay of the built world.
        std::function<bool()> MapExists;
        std::function<bool()> MapOpen;
        std::function<void()> OpenMap; // centred on the player
        std::function<void()> CloseMap;
        std::function<void()> ReleaseMouse;
        // The ridden vehicle's position at a clock time; false when unknown.
        std::function<bool(std::int64_t vehicleId, double now, glm::vec3& position)> VehiclePose;
        std::function<bool()> ClockSynced;
        std::function<bool()> PredictorPresent;
        // The ridden train's motion at the clock's current tick; false when it cannot be had.
        std::function<bool(std::int64_t vehicleId, double now, TrainMotion& motion)> RiddenMotion;
        std::function<Pipeline()> Streaming;
        // The travel prefetchers: the cold share ahead, arrival prefetch and whether it runs.
        std::function<double(const glm::vec3& position, const glm::vec3& direction)> ColdFraction;
        std::function<void(bool riding, double dockSeconds, double now)> ArrivalPrefetch;
        std::function<bool()> ArrivalPrefetchActive;
        // The chunk renderer's suspended flag, the chunk prefetcher's pending queue, the purge.
        std::function<void(bool suspended)> Suspend;
        std::function<void()> FlushPrefetch;
        std::function<void(bool compact)> Purge;
        // The text of one "[fasttravel]" line.
        std::function<void(std::string_view)> Sink;
    };

    // The application's parts the hooks drive: the settings, the map, the shell's mouse, the drawn
    // vehicle poses, the current world's predictor, chunk renderer and prefetcher, the streaming
    // figures of the frame and the fixed step, the travel prefetchers and the purge.
    struct Parts {
        const AppSettings& Settings;
        MapShell& Map;
        ShellServices& Shell;
        const VehiclePoses& Poses;
        AppState& State;
        WorldAccess& World;
        const FrameComposer& Frame;
        const FixedStep& Step;
        TravelPrefetch& Prefetch;
        FastTravelPurge& Purge;
    };
    // The hooks over those parts, each reading them at the moment it is called.
    static Hooks HooksOf(const Parts& parts);

    FastTravel(AppState& state, Hooks hooks);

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
    bool Call(const std::function<bool()>& query) const { return query && query(); }
    void Log(std::string_view text) const;
    void StepPhase(float step, double now);

    AppState& m_state;
    Hooks m_hooks;
    World::FastTravelGate m_realGate;
    Gate m_gate;
    bool m_gateOn = false;
    glm::vec3 m_direction{0.0f};
};

} // namespace Kestrelmoor::Client
