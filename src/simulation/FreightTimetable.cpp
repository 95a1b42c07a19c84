#include "simulation/FreightTimetable.hpp"

#include "core/IntMath.hpp"

namespace Kestrelmoor::Simulation {

std::int64_t FreightTimetable::TickOfWindow(std::int64_t tick, std::int32_t windows)
{
    const std::int64_t w = WindowTicks(windows);
    const std::int64_t r = tick % w;
    return r < 0 ? r + (w < 0 ? -w : w) : r;
}

std::int64_t FreightTimetable::WindowStartTick(std::int64_t tick, std::int32_t windows)
{
    const std::int64_t w = WindowTicks(windows);
    // Only a negative window can carry the product past the 64-bit range; it wraps there.
    return Core::WrappingMul(Core::FloorDiv(tick, w), w);
}

} // namespace Kestrelmoor::Simulation
