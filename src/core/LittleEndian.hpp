/*
 * Converts numbers to and from bytes, lowest byte first, by shifting values instead of copying
 * memory. The signed 32-bit functions go through their unsigned twins, and the templates do the
 * same work for a type the caller names. No length is passed, so the pointer must have room for
 * the whole value.
 */
#pragma once

#include <bit>
#include <type_traits>
#include <cstddef>
#include <cstdint>

// Fixed-width little-endian fields of the on-disk formats, read and written byte by byte so the
// layout never depends on the host or on alignment.
namespace Kestrelmoor::Core::LittleEndian {

inline std::uint32_t ReadU32(const std::uint8_t* p)
{
    // Each byte is widened before its shift: a plain uint8_t promotes to signed int, where a top
    // byte of 0x80 or more would reach the sign bit.
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

inline std::int32_t ReadI32(const std::uint8_t* p)
{
    return static_cast<std::int32_t>(ReadU32(p));
}

inline std::uint64_t ReadU64(const std::uint8_t* p)
{
    return static_cast<std::uint64_t>(ReadU32(p)) | static_cast<std::uint64_t>(ReadU32(p + 4)) << 32;
}

inline void WriteU16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

inline void WriteU32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

inline void WriteI32(std::uint8_t* p, std::int32_t v)
{
    WriteU32(p, static_cast<std::uint32_t>(v));
}

inline void WriteU64(std::uint8_t* p, std::uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Any fixed-width integer or IEEE-754 float (by its bit pattern), sizeof(T) bytes at p.
template <typename T>
    requires(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>)
void Write(std::uint8_t* p, T value)
{
    using Bits =
        std::make_unsigned_t<std::conditional_t<std::is_floating_point_v<T>,
                                                std::conditional_t<sizeof(T) == 4, std::int32_t, std::int64_t>, T>>;
    // Shifts need an integer, so a float is taken by its bits: 1.0f is 0x3F800000 and is stored as
    // 00 00 80 3F.
    const Bits bits = std::bit_cast<Bits>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i)
        p[i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

template <typename T>
    requires(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>)
T Read(const std::uint8_t* p)
{
    using Bits =
        std::make_unsigned_t<std::conditional_t<std::is_floating_point_v<T>,
                                                std::conditional_t<sizeof(T) == 4, std::int32_t, std::int64_t>, T>>;
    Bits bits = 0;
    // For 8- and 16-bit types the shift and the OR are done in int, so each result is cast back to
    // Bits.
    for (std::size_t i = 0; i < sizeof(T); ++i)
        bits = static_cast<Bits>(bits | static_cast<Bits>(static_cast<Bits>(p[i]) << (8 * i)));
    return std::bit_cast<T>(bits);
}

} // namespace Kestrelmoor::Core::LittleEndian
