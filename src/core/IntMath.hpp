#pragma once

#include <cstdint>
#include <limits>
#include <type_traits>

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

// The set bits of a word. The build targets processors that may lack a popcount instruction, and
// std::popcount is then a library call: in the loops that count the tiles left in a domain these
// few steps inline cost less than the call.
constexpr std::int32_t BitCount(std::uint64_t v)
{
    v -= (v >> 1) & 0x5555555555555555ull;
    v = (v & 0x3333333333333333ull) + ((v >> 2) & 0x3333333333333333ull);
    v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return static_cast<std::int32_t>((v * 0x0101010101010101ull) >> 56);
}

// floor(sqrt(n)) of an unsigned 64- or 128-bit value, exact for every value. Digit by digit in
// base 4: no division and no floating point, at most one step per two bits.
template <typename U>
constexpr U FloorSqrtUnsigned(U n)
{
    static_assert(std::is_same_v<U, std::uint64_t> || std::is_same_v<U, unsigned __int128>);
    if (n == 0)
        return 0;
    int top = 0;
    if constexpr (std::is_same_v<U, std::uint64_t>) {
        top = 63 - __builtin_clzll(n);
    } else {
        const auto high = static_cast<std::uint64_t>(n >> 64);
        top = high != 0 ? 127 - __builtin_clzll(high) : 63 - __builtin_clzll(static_cast<std::uint64_t>(n));
    }
    U rest = n;
    U root = 0;
    U bit = U{1} << (top & ~1);
    // Each digit is taken through a mask rather than a branch: the digits of a root are as good as
    // random, so a branch would be mispredicted every other step.
    while (bit != 0) {
        const U trial = root + bit;
        const U take = U{0} - static_cast<U>(rest >= trial);
        rest -= trial & take;
        root = (root >> 1) + (bit & take);
        bit >>= 2;
    }
    return root;
}

// floor(sqrt(n)), exact for every value; 0 for n <= 0.
constexpr std::int64_t FloorSqrt(std::int64_t n)
{
    return n <= 0 ? 0 : static_cast<std::int64_t>(FloorSqrtUnsigned(static_cast<std::uint64_t>(n)));
}

// |v|, saturated at the largest value for the smallest one.
constexpr std::int64_t SaturatingAbs(std::int64_t v)
{
    if (v >= 0)
        return v;
    return v == INT64_MIN ? INT64_MAX : -v;
}

// floor(v) as an integer of type Int without undefined behaviour: NaN gives 0, values beyond the
// type's range give its nearest bound. No call into the maths library: it runs per key in hot scans.
template <typename Int>
constexpr Int SaturatingFloor(double v)
{
    // The bounds as doubles: min is exact (a power of two); max, for 64 bits, rounds up to one.
    constexpr double low = static_cast<double>(std::numeric_limits<Int>::min());
    constexpr double high = static_cast<double>(std::numeric_limits<Int>::max());
    if (v != v)
        return 0;
    if (v <= low)
        return std::numeric_limits<Int>::min();
    if (v >= high)
        return std::numeric_limits<Int>::max();
    const Int truncated = static_cast<Int>(v); // in range here, rounds towards zero
    return static_cast<double>(truncated) > v ? static_cast<Int>(truncated - 1) : truncated;
}

} // namespace Kestrelmoor::Core
