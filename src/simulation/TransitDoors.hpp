#pragma once

#include <cstdint>

namespace Kestrelmoor::Simulation {

// How far a vehicle's doors stand open during a dwell: they open within one second of arriving
// and close over the last two seconds.
class TransitDoors {
public:
    static constexpr std::int64_t OpenTicks = 240;
    static constexpr std::int64_t CloseTicks = 480;
    // A vehicle counts as open for boarding from this opening on.
    static constexpr std::int32_t BoardablePermille = 500;

    // remaining: ticks left of the dwell (negative while travelling); dwell: its length.
    // 0 (shut) ... 1000 (open).
    static constexpr std::int32_t OpenPermille(std::int64_t remaining, std::int64_t dwell)
    {
        if (remaining < 0 || dwell <= 0)
            return 0;
        const std::int64_t r = remaining < dwell ? remaining : dwell;
        const std::int64_t elapsed = dwell - r;
        const std::int64_t opening = elapsed >= OpenTicks ? 1000 : elapsed * 1000 / OpenTicks;
        if (r >= CloseTicks)
            return static_cast<std::int32_t>(opening);
        const std::int64_t closing = r * 1000 / CloseTicks;
        return static_cast<std::int32_t>(opening < closing ? opening : closing);
    }
};

} // namespace Kestrelmoor::Simulation
