/*
 * Reads the steady clock as fractional milliseconds: 1,500,000 ns becomes 1.5. Only differences
 * between readings are meaningful.
 */
#include "platform/MonotonicClock.hpp"

#include <chrono>

namespace Kestrelmoor::Platform {

double MonotonicClock::NowMilliseconds() const
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration<double, std::milli>(now).count();
}

} // namespace Kestrelmoor::Platform
