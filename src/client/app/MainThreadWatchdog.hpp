#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string_view>
#include <thread>

namespace Kestrelmoor::Client {

// Reports when the main thread stops making progress. The update and render callbacks send a
// heartbeat naming their phase; a background thread checks four times a second and logs a stall
// once per stall, and the main thread logs which phase took long when it comes back. It never
// interrupts anything.
class MainThreadWatchdog {
public:
    using Clock = std::function<std::int64_t()>;        // milliseconds of the application clock
    using Sink = std::function<void(std::string_view)>; // the text of one "[watchdog]" line

    static constexpr std::int64_t CheckPeriodMs = 250;
    static constexpr std::int64_t StallThresholdMs = 2000; // a gap of exactly this is no stall

    explicit MainThreadWatchdog(Clock clockMs);
    MainThreadWatchdog(Clock clockMs, Sink sink);
    ~MainThreadWatchdog();
    MainThreadWatchdog(const MainThreadWatchdog&) = delete;
    MainThreadWatchdog& operator=(const MainThreadWatchdog&) = delete;

    // Sets the heartbeat to now and starts the "MainThreadWatchdog" thread.
    void Start();
    // Main thread: `phase` is a static name ("update", "render").
    void Heartbeat(const char* phase);
    // Ends the checks (the application is closing) and joins the thread; safe to call twice.
    void Stop();

    // One check as the watchdog thread makes it.
    void Check();

    const char* CurrentPhase() const { return m_phase.load(std::memory_order_relaxed); }

private:
    void Loop();

    Clock m_clockMs;
    Sink m_sink;
    std::atomic<std::int64_t> m_heartbeatMs{0};
    std::atomic<const char*> m_phase{"boot"};
    bool m_reported = false; // watchdog thread only
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace Kestrelmoor::Client
