/*
 * Chooses from draw counts, readiness and waiting time alone, with no state kept between calls,
 * whether an armed flight waits, launches or gives up, and words the log line for either ending.
 */
#include "client/app/joining/JoinFlightLaunch.hpp"

#include <cmath>

#include <fmt/format.h>

namespace Kestrelmoor::Client {

JoinFlightLaunch::Decision JoinFlightLaunch::Decide(std::int32_t meshed, std::int32_t vista, double ready,
                                                    double waitedSeconds)
{
    // Readiness and waiting can stand in for each other, but a presentable world is required: 160
    // meshed chunks at 0.4 ready wait at 5 s and launch at 8 s.
    if (Presentable(meshed, vista) && (ready >= ReadyFraction || waitedSeconds >= ReadyWaitSeconds))
        return Decision::Launch;
    // Tested after the launch, so a world that turns presentable at 25 s still launches.
    if (waitedSeconds >= GiveUpSeconds)
        return Decision::GiveUp;
    return Decision::Wait;
}

std::string JoinFlightLaunch::LaunchText(std::int32_t meshed, std::int32_t vista, double ready, double heldSeconds,
                                         float arcLiftVoxels)
{
    // The readiness as a whole percentage, halves rounded away from zero.
    return fmt::format("launching ({} meshed, {} vista tiles, dest {}% gen-ready, held {:.1f}s, arc lift {:.0f} vox)",
                       meshed, vista, std::round(ready * 100.0), heldSeconds, arcLiftVoxels);
}

std::string JoinFlightLaunch::GiveUpText(std::int32_t meshed, std::int32_t vista)
{
    return fmt::format("world not presentable after {:.0f}s ({} meshed, {} vista) - snapping", GiveUpSeconds, meshed,
                       vista);
}

} // namespace Kestrelmoor::Client
