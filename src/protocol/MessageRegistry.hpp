#pragma once

#include <cstdint>
#include <memory>

#include "protocol/INetMessage.hpp"

namespace Kestrelmoor::Protocol {

// The 256 factory slots by wire id: 35 of them create a new, empty message of their type, the
// others are empty. Built once on first use and read-only afterwards.
class MessageRegistry {
public:
    // A new message for the id, or none when the slot is empty.
    static std::unique_ptr<INetMessage> Create(std::uint8_t id);
};

} // namespace Kestrelmoor::Protocol
