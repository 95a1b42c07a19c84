#pragma once

#include <cstdint>

namespace Kestrelmoor::Protocol {

// How the transport delivers a payload. The value is also the low two bits of a channel index
// (channel number x 4 + value); Unreliable payloads use no channel.
enum class DeliveryMethod : std::uint8_t {
    ReliableUnordered = 0,
    Sequenced = 1,
    ReliableOrdered = 2,
    ReliableSequenced = 3,
    Unreliable = 4,
};

} // namespace Kestrelmoor::Protocol
