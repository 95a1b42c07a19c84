#pragma once

#include <memory>

#include "protocol/INetMessage.hpp"

namespace Kestrelmoor::Protocol {

// One message per payload: its one-byte id, then its body.
class MessageSerializer {
public:
    // Appends the id and the body; the caller resets the writer. Writing errors propagate.
    static void Pack(const INetMessage& message, NetDataWriter& writer);

    // Reads one message. False (and no message) for an empty payload, an id without a message
    // type, and any error while reading the body; bytes after a complete body are ignored.
    static bool TryUnpack(NetDataReader& reader, std::unique_ptr<INetMessage>& message);
};

} // namespace Kestrelmoor::Protocol
