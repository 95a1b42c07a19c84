#pragma once

#include <cstdint>

// Floor division and remainder: C++ `/` and `%` truncate toward zero, the world's grid arithmetic
// rounds toward negative infinity and keeps remainders non-negative.
namespace Kestrelmoor::Core {

constexpr std::int64_t FloorDiv(std::int64_t a, std::int64_t b)
{
    const std::int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

constexpr std::int64_t FloorMod(std::int64_t a, std::int64_t b)
{
    const std::int64_t r = a % b;
    return (r != 0 && ((r < 0) != (b < 0))) ? r + b : r;
}

} // namespace Kestrelmoor::Core
