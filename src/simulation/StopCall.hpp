#pragma once

#include <cstdint>
#include <string>

namespace Kestrelmoor::Simulation {

// One upcoming call of a train at a stop, in ticks from now.
struct StopCall {
    // Until the dwell begins, 0 once it has begun.
    std::int64_t ArriveDeltaTicks = 0;
    // Until the dwell ends.
    std::int64_t DepartDeltaTicks = 0;
    // The direction of travel of that dwell.
    std::int32_t DirSign = 1;

    std::string ToString() const;
    friend constexpr bool operator==(const StopCall&, const StopCall&) = default;
};

} // namespace Kestrelmoor::Simulation
