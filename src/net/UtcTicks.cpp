/*
 * Converts the system clock to 100-nanosecond ticks; one second after the Unix epoch is
 * UnixEpochTicks + 10,000,000.
 */
#include "net/UtcTicks.hpp"

#include <chrono>

namespace Kestrelmoor::Net {

std::int64_t UtcNowTicks()
{
    const auto sinceUnix = std::chrono::system_clock::now().time_since_epoch();
    return UnixEpochTicks + std::chrono::duration_cast<std::chrono::nanoseconds>(sinceUnix).count() / 100;
}

} // namespace Kestrelmoor::Net
