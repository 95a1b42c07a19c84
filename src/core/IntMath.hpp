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

// Two's-complement wrapping steps for coordinate arithmetic that must not overflow (signed overflow
// is undefined); grid coordinates wrap around at 64 bits.
constexpr std::int64_t WrappingAdd(std::int64_t a, std::int64_t b)
{
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}

constexpr std::int64_t WrappingSub(std::int64_t a, std::int64_t b)
{
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b));
}

constexpr std::int64_t WrappingMul(std::int64_t a, std::int64_t b)
{
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) * static_cast<std::uint64_t>(b));
}

// |v|, saturated at the largest value for the smallest one.
constexpr std::int64_t SaturatingAbs(std::int64_t v)
{
    if (v >= 0)
        return v;
    return v == INT64_MIN ? INT64_MAX : -v;
}

} // namespace Kestrelmoor::Core
