/*
 * Frames a message as its id byte followed by its body, and on the way back lets that byte choose
 * the class that reads the rest.
 */
#include "protocol/MessageSerializer.hpp"

#include <exception>

#include "protocol/MessageRegistry.hpp"

namespace Kestrelmoor::Protocol {

void MessageSerializer::Pack(const INetMessage& message, NetDataWriter& writer)
{
    writer.Put(static_cast<std::uint8_t>(message.Id()));
    message.Write(writer);
}

bool MessageSerializer::TryUnpack(NetDataReader& reader, std::unique_ptr<INetMessage>& message)
{
    message.reset();
    try {
        if (reader.AvailableBytes() <= 0)
            return false;
        std::unique_ptr<INetMessage> created = MessageRegistry::Create(reader.GetByte());
        if (!created)
            return false;
        created->Read(reader);
        // Handed over only after Read has succeeded, so a failure halfway leaves the caller with
        // no message.
        message = std::move(created);
        return true;
    } catch (const std::exception&) {
        // A message that does not decode is dropped; the connection carries on.
        return false;
    }
}

} // namespace Kestrelmoor::Protocol
