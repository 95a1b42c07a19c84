#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>

#include "client/audio/AudioEngine.hpp"
#include "client/audio/BrakeSquealTrigger.hpp"
#include "client/audio/DoorEdgeDetector.hpp"
#include "client/audio/FootstepCadence.hpp"
#include "client/audio/GreenerySampler.hpp"
#include "client/audio/MotorProfile.hpp"

namespace Kestrelmoor::Client::Scene {
class ActorVisual;
class GameScene;
} // namespace Kestrelmoor::Client::Scene

namespace Kestrelmoor::Client::World {
class IChunkSource;
class TransitPredictor;
} // namespace Kestrelmoor::Client::World

namespace Kestrelmoor::Client::Audio {

// What the game world sounds like. Once per rendered frame the shell hands over a snapshot of the
// frame (listener, player, ride, world time, predictor, scene, chunks) and FrameUpdate turns it
// into sound through the engine: the listener moves, every vehicle asks for its motor voice and
// may hiss its doors or squeal its brakes, the player and the nearest walkers step, boarding and
// alighting click, and the three ambient beds follow the time of day and the trees around. It
// keeps a little state per vehicle and walker, forgotten ten seconds after the actor was last
// seen, so a vehicle that comes back later starts afresh. Main thread only; no locks.
class GameAudio {
public:
    // One frame as the shell sees it. Any of the pointers may be null.
    struct FrameContext {
        double Time = 0.0; // the application clock, seconds
        float Dt = 0.0f;   // since the previous frame
        glm::vec3 ListenerPosition{0.0f};
        glm::vec3 ListenerForward{0.0f, 0.0f, -1.0f};
        glm::vec3 ListenerUp{0.0f, 1.0f, 0.0f};
        glm::vec3 PlayerFeet{0.0f};
        float PlayerSpeed = 0.0f; // horizontal, voxels per second
        bool PlayerWalking = false;
        std::int64_t PlayerActorId = 1;
        std::int64_t RiddenVehicleId = 0; // 0 when none
        float DayFraction = 0.0f;
        double TransitTicks = 0.0; // 240 per second
        bool TransitSynced = false;
        const World::TransitPredictor* Predictor = nullptr;
        const Client::Scene::GameScene* Scene = nullptr;
        World::IChunkSource* Chunks = nullptr;
        bool MenuBackdropActive = false;
    };

    struct VehicleState {
        double LastSeen = 0.0;
        float Speed = 0.0f; // smoothed, voxels per second
        bool HasLastPosition = false;
        glm::vec3 LastPosition{0.0f};
        DoorEdgeDetector Doors;
        BrakeSquealTrigger Brakes;
    };

    struct WalkerState {
        double LastSeen = 0.0;
        FootstepCadence Cadence;
        std::int32_t StepCounter = 0;
    };

    // Door hisses are heard within this distance of a predicted vehicle, brake squeals within the
    // second; people's steps from the nearest few walkers within the third.
    static constexpr float DoorRange = 130.0f;
    static constexpr float BrakeRange = 260.0f;
    static constexpr float WalkerRange = 40.0f;
    static constexpr int MaxWalkers = 8;
    // Interpolated poses are sampled this far in the past (seconds).
    static constexpr double InterpolationDelay = 0.1;
    static constexpr double ReapInterval = 5.0;
    static constexpr double ForgetAfter = 10.0;
    static constexpr double TelemetryInterval = 5.0;

    explicit GameAudio(std::unique_ptr<AudioEngine> engine);
    GameAudio(const GameAudio&) = delete;
    GameAudio& operator=(const GameAudio&) = delete;

    void FrameUpdate(const FrameContext& context);
    // Releases the output device through the engine; safe to call more than once.
    void Dispose();

    // The motor character and event of a vehicle actor: express and ordinary trains, buses and
    // trucks, metro cars, and cars for everything else.
    static std::pair<const MotorProfile&, std::string_view> ProfileFor(const Scene::ActorVisual& actor);
    static std::pair<const MotorProfile&, std::string_view> ProfileFor(std::uint8_t kind, std::uint8_t anim);

    AudioEngine& Engine() { return *m_engine; }
    const AudioEngine& Engine() const { return *m_engine; }
    const std::unordered_map<std::int64_t, VehicleState>& Vehicles() const { return m_vehicles; }
    const std::unordered_map<std::int64_t, WalkerState>& Walkers() const { return m_walkers; }
    const GreenerySampler& Greenery() const { return m_greenery; }
    std::int64_t LastRiddenId() const { return m_lastRiddenId; }
    std::int32_t PlayerStepCounter() const { return m_playerStepCounter; }

private:
    struct NearbyWalker {
        float Distance = 0.0f;
        const Scene::ActorVisual* Actor = nullptr;
        glm::vec3 Position{0.0f};
    };

    void UpdateListener(const FrameContext& context, float dt);
    void UpdateVehicles(const FrameContext& context, float dt);
    void UpdateVehicle(const FrameContext& context, const Scene::ActorVisual& actor, float dt);
    void StepPlayer(const FrameContext& context, float dt);
    void StepWalkers(const FrameContext& context, float dt);
    void CueRide(const FrameContext& context);
    void Reap(double time);
    void LogVoices(const FrameContext& context);
    // The next slot of this frame's motor requests, reusing last frame's entries.
    AudioEngine::MotorRequest& NextMotorRequest();

    std::unique_ptr<AudioEngine> m_engine;
    GreenerySampler m_greenery;
    std::unordered_map<std::int64_t, VehicleState> m_vehicles;
    std::unordered_map<std::int64_t, WalkerState> m_walkers;
    // Reused from frame to frame: only the first m_motorCount requests are this frame's.
    std::vector<AudioEngine::MotorRequest> m_motorRequests;
    std::size_t m_motorCount = 0;
    std::vector<NearbyWalker> m_nearbyWalkers;
    std::vector<std::int64_t> m_pruneKeys;
    std::int64_t m_lastRiddenId = 0;
    double m_lastTelemetry;
    double m_lastReap = 0.0;
    std::int32_t m_playerStepCounter = 0;
    std::int32_t m_stepsSinceSummary = 0;
    FootstepCadence m_playerCadence;
    bool m_hasListenerPosition = false;
    glm::vec3 m_listenerPosition{0.0f};
};

} // namespace Kestrelmoor::Client::Audio
