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

// floor(sqrt(n)), exact for every value; 0 for n <= 0. Digit by digit in base 4: no division
// and no floating point.
constexpr std::int64_t FloorSqrt(std::int64_t n)
{
    if (n <= 0)
        return 0;
    auto rest = static_cast<std::uint64_t>(n);
    std::uint64_t root = 0;
    std::uint64_t bit = std::uint64_t{1} << ((63 - __builtin_clzll(rest)) & ~1);
    while (bit != 0) {
        if (rest >= root + bit) {
            rest -= root + bit;
            root = (root >> 1) + bit;
        } else {
            root >>= 1;
        }
        bit >>= 2;
    }
    return static_cast<std::int64_t>(root);
}

// |v|, saturated at the largest value for the smallest one.
constexpr std::int64_t SaturatingAbs(std::int64_t v)
{
    if (v >= 0)
        return v;
    return v == INT64_MIN ? INT64_MAX : -v;
}

} // namespace Kestrelmoor::Core
