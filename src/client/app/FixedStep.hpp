#pragma once

#include <cstdint>

namespace Kestrelmoor::Client {

class AppClock;
class FrameProfiler;
class MainThreadWatchdog;

// The window's update callback: turns variable frame times into fixed simulation steps of the
// single-precision 1/60 s. Time beyond 0.25 s is dropped, so a long frame is followed by at most
// 14 steps instead of a spiral of catching up. Main thread.
class FixedStep {
public:
    static constexpr float Step = 1.0f / 60.0f;
    // The accumulator counts the step widened to double (0.01666666753590107 s).
    static constexpr double StepSeconds = static_cast<double>(Step);
    static constexpr double MaxAccumulatedSeconds = 0.25;

    FixedStep(const AppClock& clock, MainThreadWatchdog& watchdog, FrameProfiler& profiler);

    // `GameApp.OnUpdate`: the "update" heartbeat, then the steps inside the profiler's "update"
    // section.
    void OnUpdate(double elapsedSeconds);

    // Adds the elapsed time and runs every whole step it completes; returns how many ran.
    std::int32_t Advance(double elapsedSeconds);

    // `GameApp.FixedUpdate`: one step of `dt` seconds (always Step).
    void FixedUpdate(float dt);

    double Accumulator() const { return m_accumulator; }
    // The application clock at the start of the last step (0 before the first).
    double StepTime() const { return m_stepTime; }

private:
    const AppClock& m_clock;
    MainThreadWatchdog& m_watchdog;
    FrameProfiler& m_profiler;
    double m_accumulator = 0.0;
    double m_stepTime = 0.0;
};

} // namespace Kestrelmoor::Client
