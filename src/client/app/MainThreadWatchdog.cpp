/*
 * Two threads share one atomic timestamp: the main thread overwrites it at each heartbeat, and the
 * watchdog thread compares it with the clock. The watchdog reports a stall while it lasts, and the
 * heartbeat that ends it reports its full length. Clock and sink are therefore called from both
 * threads.
 */
#include "client/app/MainThreadWatchdog.hpp"

#include <chrono>

#include <fmt/format.h>

#include "core/Log.hpp"
#include "platform/ThreadName.hpp"

namespace Kestrelmoor::Client {

MainThreadWatchdog::MainThreadWatchdog(Clock clockMs)
    : MainThreadWatchdog(std::move(clockMs), [](std::string_view text) { Core::LogLine("watchdog", text); })
{}

MainThreadWatchdog::MainThreadWatchdog(Clock clockMs, Sink sink)
    : m_clockMs(std::move(clockMs)),
      m_sink(std::move(sink))
{}

MainThreadWatchdog::~MainThreadWatchdog()
{
    Stop();
}

void MainThreadWatchdog::Start()
{
    // Set before the thread exists, or a check could measure from the initial 0.
    m_heartbeatMs.store(m_clockMs());
    m_thread = std::thread([this] { Loop(); });
}

void MainThreadWatchdog::Heartbeat(const char* phase)
{
    const std::int64_t now = m_clockMs();
    const std::int64_t previous = m_heartbeatMs.exchange(now);
    // Runs before the new phase is stored, so a gap is charged to the phase that caused it: beats
    // at 1000 and 3500 report 2500 ms.
    if (now - previous > StallThresholdMs)
        m_sink(fmt::format("main-thread phase '{}' took {} ms", CurrentPhase(), now - previous));
    m_phase.store(phase, std::memory_order_relaxed);
}

void MainThreadWatchdog::Stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void MainThreadWatchdog::Check()
{
    const std::int64_t stall = m_clockMs() - m_heartbeatMs.load();
    if (stall <= StallThresholdMs) {
        // Re-arms the report for the next stall.
        m_reported = false;
        return;
    }
    if (!m_reported) {
        m_sink(fmt::format("main thread stalled {} ms in phase '{}'", stall, CurrentPhase()));
        m_reported = true;
    }
}

void MainThreadWatchdog::Loop()
{
    Platform::SetCurrentThreadName("MainThreadWatchdog");
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        // Waits one check period; closing wakes it at once.
        if (m_wake.wait_for(lock, std::chrono::milliseconds(CheckPeriodMs), [this] { return m_stopping; }))
            break;
        // Unlocked so that `Stop` can set its flag during a check.
        lock.unlock();
        Check();
        lock.lock();
    }
}

} // namespace Kestrelmoor::Client
