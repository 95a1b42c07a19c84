#pragma once

#include <cstdint>

namespace Kestrelmoor::Net {

// How a payload travels. The four channel kinds are the low two bits of a channel index (channel
// number × 4 + method); Unreliable payloads use no channel.
enum class DeliveryMethod : std::uint8_t {
    ReliableUnordered = 0,
    Sequenced = 1,
    ReliableOrdered = 2,
    ReliableSequenced = 3,
    Unreliable = 4,
};

} // namespace Kestrelmoor::Net
