#pragma once

#include <cstdint>
#include <limits>

#include "core/IntMath.hpp"

namespace Kestrelmoor::Client::World {

// v truncated toward zero; values beyond the 64-bit range saturate and NaN gives 0.
constexpr std::int64_t TruncateToInt64(double v)
{
    if (v >= 0.0 || v != v)
        return Core::SaturatingFloor<std::int64_t>(v);
    if (v <= static_cast<double>(std::numeric_limits<std::int64_t>::min()))
        return std::numeric_limits<std::int64_t>::min();
    return -Core::SaturatingFloor<std::int64_t>(-v);
}

} // namespace Kestrelmoor::Client::World
