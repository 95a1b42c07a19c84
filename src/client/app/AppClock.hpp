#pragma once

#include <chrono>
#include <cstdint>

namespace Kestrelmoor::Client {

// The application clock: a monotonic stopwatch that starts when it is built, first thing in the
// application. "Now" and "clock seconds" in the shell mean its elapsed time.
class AppClock {
public:
    AppClock() : m_start(std::chrono::steady_clock::now()) {}

    double Seconds() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count(); }

    std::int64_t Milliseconds() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_start)
            .count();
    }

private:
    std::chrono::steady_clock::time_point m_start;
};

} // namespace Kestrelmoor::Client
