#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "client/app/ClockHop.hpp"
#include "core/Worlds/ChunkCoord.hpp"

namespace Kestrelmoor::Client {

struct AppState;
struct ClientOptions;
class AppClock;
class FrameProfiler;
class LiftsAndDoors;
class MainThreadWatchdog;
class StepSlots;
class VehicleInterplay;
class WorldBoot;
class WorldConstruction;

// The window's update callback: turns variable frame times into fixed simulation steps of the
// single-precision 1/60 s. Time beyond 0.25 s is dropped, so a long frame is followed by at most
// 14 steps instead of a spiral of catching up. Each step polls the network first (every server
// event is handled here, on the main thread); until a world is built it ends there. With a world
// it gathers the movement input, keeps the streaming focus on the player, holds the player while
// its surroundings are not resident and otherwise moves it, and, while joined, sends the movement
// intent every third step and the pending chunk checks. Main thread.
class FixedStep {
public:
    static constexpr float Step = 1.0f / 60.0f;
    // The accumulator counts the step widened to double (0.01666666753590107 s).
    static constexpr double StepSeconds = static_cast<double>(Step);
    static constexpr double MaxAccumulatedSeconds = 0.25;
    // Movement intents go out on every third step (20 per second); chunk checks at most 64 a step.
    static constexpr std::int32_t MoveIntentInterval = 3;
    static constexpr std::int32_t MaxChunkChecksPerStep = 64;

    // The loading gate holds the player this long before the loading overlay shows.
    static constexpr double LoadingOverlayDelaySeconds = 0.55;

    // Whether a key (GLFW key code) is held now; none where there is no keyboard.
    using KeyQuery = std::function<bool(int key)>;

    // The movement input of one step: x strafes right, y goes forward.
    struct MoveInput {
        std::array<float, 2> Movement{};
        bool Sprint = false;
        bool Jump = false;
        bool Descend = false;

        bool Moving() const { return Movement[0] != 0.0f || Movement[1] != 0.0f; }
        friend bool operator==(const MoveInput&, const MoveInput&) = default;
    };

    FixedStep(const ClientOptions& options, const AppClock& clock, MainThreadWatchdog& watchdog,
              FrameProfiler& profiler, AppState& state, WorldConstruction& world, WorldBoot& boot, KeyQuery keys);

    // `GameApp.OnUpdate`: the "update" heartbeat, then the steps inside the profiler's "update"
    // section.
    void OnUpdate(double elapsedSeconds);

    // Adds the elapsed time and runs every whole step it completes; returns how many ran.
    std::int32_t Advance(double elapsedSeconds);

    // `GameApp.FixedUpdate`: one step of `dt` seconds (always Step).
    void FixedUpdate(float dt);

    // What each step runs of the other parts, and where its movement input comes from (the input
    // layer's keyboard, gamepad, touch and probes). None: the step reads the held keys and runs
    // nothing else.
    void UseSlots(StepSlots* slots) { m_slots = slots; }

    // The vehicles and the lifts the player meets: each step sets the nearby-vehicle flags, runs
    // the lifts and doors before the player moves, carries a rider, rides a predicted contact and
    // settles contact after walking. Either may be null (nothing of it runs then).
    void UseVehicles(VehicleInterplay* vehicles, LiftsAndDoors* lifts)
    {
        m_vehicles = vehicles;
        m_lifts = lifts;
    }
    // The clock hop test (the transit-clock log's switch): with --auto-fly online and the clock
    // synced, the player hops 3,000 voxels every 2.5 s. Off until switched on.
    void UseClockHop(bool enabled) { m_clockHopOn = enabled; }
    const ClockHop& Hops() const { return m_clockHop; }

    // The player's share of a step with a world: the streaming focus on the feet, the loading
    // gate (missing chunks go to the prefetcher) and the player's movement for `input`.
    void MovePlayer(const MoveInput& input, float dt);

    // The scene's clock after the player has moved: the transit clock's reading while online and
    // synced, otherwise SceneTicksPerStep more.
    void AdvanceSceneClock();
    static constexpr std::int64_t SceneTicksPerStep = 4;

    // `GameApp.SendMoveIntent`: one movement message from the player's state.
    void SendMoveIntent(bool moving, bool sprint);

    // The keyboard's part of a step's input: W/S forward and back, D/A strafe (normalised), Shift
    // sprints, Space jumps, C or Control descends.
    static MoveInput ReadKeys(const KeyQuery& keys);

    double Accumulator() const { return m_accumulator; }
    // Fixed steps that ran with a world, and the last sequence number sent in a movement message.
    std::int32_t StepCount() const { return m_stepCount; }
    std::int32_t MovementSequence() const { return m_movementSequence; }
    // The loading gate of the last step: whether it held the player (the chunks around it are not
    // resident, and it is neither flying through walls nor riding), since when (application time,
    // -1 while not held), and whether the loading overlay shows (after the delay of holding).
    bool LoadingFrozen() const { return m_loadingFrozen; }
    double FrozenSince() const { return m_frozenSince; }
    bool LoadingOverlay() const { return m_loadingOverlay; }
    // The chunks the loading gate found missing around the player in the last step.
    std::int32_t MissingChunks() const { return static_cast<std::int32_t>(m_missing.size()); }
    // The application clock at the start of the last step (0 before the first).
    double StepTime() const { return m_stepTime; }

private:
    const ClientOptions& m_options;
    const AppClock& m_clock;
    MainThreadWatchdog& m_watchdog;
    FrameProfiler& m_profiler;
    AppState& m_state;
    WorldConstruction& m_world;
    WorldBoot& m_boot;
    KeyQuery m_keys;
    StepSlots* m_slots = nullptr;
    VehicleInterplay* m_vehicles = nullptr;
    LiftsAndDoors* m_lifts = nullptr;
    // The chunks the loading gate found missing this step (kept to reuse its storage).
    std::vector<Core::Worlds::ChunkCoord> m_missing;
    double m_accumulator = 0.0;
    double m_stepTime = 0.0;
    std::int32_t m_stepCount = 0;
    std::int32_t m_movementSequence = 0;
    bool m_loadingFrozen = false;
    double m_frozenSince = -1.0;
    bool m_loadingOverlay = false;
    ClockHop m_clockHop;
    bool m_clockHopOn = false;
};

} // namespace Kestrelmoor::Client
