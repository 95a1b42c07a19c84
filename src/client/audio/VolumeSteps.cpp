#include "client/audio/VolumeSteps.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace Kestrelmoor::Client::Audio {

double VolumeSteps::Step(double value, int direction)
{
    const double tenths = std::round(value * 10.0) + direction;
    return std::clamp(tenths / 10.0, 0.0, 1.0);
}

std::string VolumeSteps::Format(double value)
{
    // std::nearbyint rounds halves to even in the default rounding mode, which nothing here changes.
    return fmt::format("{:.0f}%", std::nearbyint(value * 100.0) + 0.0); // + 0.0: no "-0%"
}

} // namespace Kestrelmoor::Client::Audio
