#include "client/app/FixedStep.hpp"

#include <algorithm>

#include "client/app/AppClock.hpp"
#include "client/app/FrameProfiler.hpp"
#include "client/app/MainThreadWatchdog.hpp"

namespace Kestrelmoor::Client {

FixedStep::FixedStep(const AppClock& clock, MainThreadWatchdog& watchdog, FrameProfiler& profiler)
    : m_clock(clock),
      m_watchdog(watchdog),
      m_profiler(profiler)
{}

void FixedStep::OnUpdate(double elapsedSeconds)
{
    m_watchdog.Heartbeat("update");
    const auto section = m_profiler.Section(FrameProfiler::Update);
    Advance(elapsedSeconds);
}

std::int32_t FixedStep::Advance(double elapsedSeconds)
{
    m_accumulator = std::min(m_accumulator + elapsedSeconds, MaxAccumulatedSeconds);
    std::int32_t steps = 0;
    while (m_accumulator >= StepSeconds) {
        FixedUpdate(Step);
        m_accumulator -= StepSeconds;
        ++steps;
    }
    return steps;
}

void FixedStep::FixedUpdate(float /*dt*/)
{
    m_stepTime = m_clock.Seconds();
    // No network client polls here and no world exists yet, so the step ends after taking its time.
}

} // namespace Kestrelmoor::Client
