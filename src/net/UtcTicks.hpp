#pragma once

#include <cstdint>

namespace Kestrelmoor::Net {

// 100-nanosecond ticks from 0001-01-01 00:00:00 UTC to 1970-01-01 00:00:00 UTC.
constexpr std::int64_t UnixEpochTicks = 621'355'968'000'000'000;

// The wall clock in the tick form the wire carries (connect stamps, pong times). Only wire fields
// use it: every time-out and timer of the transport runs on the monotonic clock.
std::int64_t UtcNowTicks();

} // namespace Kestrelmoor::Net
