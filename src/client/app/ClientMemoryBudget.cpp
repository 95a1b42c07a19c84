/*
 * Turns a memory budget in bytes into a limit on the view distance in chunks.
 */
#include "client/app/ClientMemoryBudget.hpp"

#include <algorithm>
#include <cmath>

namespace Kestrelmoor::Client {

std::int32_t ClientMemoryBudget::DeriveViewDistanceCeiling(std::int64_t totalBytes)
{
    constexpr double GiB = 1024.0 * 1024.0 * 1024.0;
    // 8 GiB gives t = 0.5 and so a ceiling of 15.
    const double t = std::clamp((static_cast<double>(totalBytes) - 4.0 * GiB) / (8.0 * GiB), 0.0, 1.0);
    // std::round rounds halves away from zero.
    const auto ceiling = static_cast<std::int32_t>(std::round(10.0 + 10.0 * t));
    return std::clamp(ceiling, 10, 20);
}

} // namespace Kestrelmoor::Client
