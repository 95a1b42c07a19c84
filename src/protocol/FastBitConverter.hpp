#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

#include "core/Errors.hpp"
#include "core/LittleEndian.hpp"

namespace Kestrelmoor::Protocol {

// Stores one fixed-width value little-endian into a raw buffer at an index, bounds-checked.
class FastBitConverter {
public:
    template <typename T>
        requires(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>)
    static void GetBytes(std::span<std::uint8_t> buffer, int index, T value)
    {
        if (index < 0 || static_cast<std::size_t>(index) + sizeof(T) > buffer.size())
            ThrowIndexOutOfRangeException();
        Core::LittleEndian::Write(buffer.data() + index, value);
    }

    // The index error without text that every out-of-room store raises.
    [[noreturn]] static void ThrowIndexOutOfRangeException() { throw Core::IndexError(""); }
};

} // namespace Kestrelmoor::Protocol
