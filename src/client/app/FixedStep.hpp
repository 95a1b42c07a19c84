#pragma once

#include <array>
#include <cstdint>
#include <functional>

namespace Kestrelmoor::Client {

struct AppState;
struct ClientOptions;
class AppClock;
class FrameProfiler;
class MainThreadWatchdog;
class WorldBoot;
class WorldConstruction;

// The window's update callback: turns variable frame times into fixed simulation steps of the
// single-precision 1/60 s. Time beyond 0.25 s is dropped, so a long frame is followed by at most
// 14 steps instead of a spiral of catching up. Each step polls the network first (every server
// event is handled here, on the main thread); until a world is built it ends there. With a world
// it gathers the movement input, keeps the streaming focus on the player and, while joined, sends
// the movement intent every third step and the pending chunk checks. Main thread.
class FixedStep {
public:
    static constexpr float Step = 1.0f / 60.0f;
    // The accumulator counts the step widened to double (0.01666666753590107 s).
    static constexpr double StepSeconds = static_cast<double>(Step);
    static constexpr double MaxAccumulatedSeconds = 0.25;
    // Movement intents go out on every third step (20 per second); chunk checks at most 64 a step.
    static constexpr std::int32_t MoveIntentInterval = 3;
    static constexpr std::int32_t MaxChunkChecksPerStep = 64;

    // Whether a key (GLFW key code) is held now; none where there is no keyboard.
    using KeyQuery = std::function<bool(int key)>;

    // The movement input of one step: x strafes right, y goes forward.
    struct MoveInput {
        std::array<float, 2> Movement{};
        bool Sprint = false;
        bool Jump = false;
        bool Descend = false;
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

    // `GameApp.SendMoveIntent`: one movement message from the player's state.
    void SendMoveIntent(bool moving, bool sprint);

    // The keyboard's part of a step's input: W/S forward and back, D/A strafe (normalised), Shift
    // sprints, Space jumps, C or Control descends.
    static MoveInput ReadKeys(const KeyQuery& keys);

    double Accumulator() const { return m_accumulator; }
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
    double m_accumulator = 0.0;
    double m_stepTime = 0.0;
};

} // namespace Kestrelmoor::Client
