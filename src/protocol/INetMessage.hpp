#pragma once

#include <string>

#include "protocol/MessageId.hpp"
#include "protocol/NetDataReader.hpp"
#include "protocol/NetDataWriter.hpp"

namespace Kestrelmoor::Protocol {

// One game message: a fixed id and a body that it writes and reads field by field.
class INetMessage {
public:
    virtual ~INetMessage() = default;

    virtual MessageId Id() const = 0;
    // Appends the body. Errors (a guarded list over its cap, invalid text) propagate.
    virtual void Write(NetDataWriter& writer) const = 0;
    // Fills the fields from the body; any malformed input raises an error.
    virtual void Read(NetDataReader& reader) = 0;
    // "TypeName { Field = value, ... }".
    virtual std::string ToString() const = 0;
};

} // namespace Kestrelmoor::Protocol
