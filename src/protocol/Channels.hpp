#pragma once

#include <cstdint>

#include "protocol/DeliveryMethod.hpp"
#include "protocol/MessageId.hpp"

namespace Kestrelmoor::Protocol {

// The delivery policy of every message id.
class Channels {
public:
    // Fails with an argument-out-of-range error (parameter "id") for an id without a message type.
    static DeliveryMethod DeliveryFor(std::uint8_t id);
    static DeliveryMethod DeliveryFor(MessageId id) { return DeliveryFor(static_cast<std::uint8_t>(id)); }
};

} // namespace Kestrelmoor::Protocol
