// libFuzzer target: MessageSerializer::TryUnpack on arbitrary payloads must never crash, read out
// of bounds or overflow, and a message it accepts must write again and read back to the same
// bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "protocol/MessageSerializer.hpp"

using namespace Kestrelmoor::Protocol;

namespace {

std::vector<std::uint8_t> Pack(const INetMessage& message)
{
    NetDataWriter writer;
    MessageSerializer::Pack(message, writer);
    return {writer.Data().begin(), writer.Data().end()};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    NetDataReader reader(std::span<const std::uint8_t>(data, size));
    std::unique_ptr<INetMessage> message;
    if (!MessageSerializer::TryUnpack(reader, message)) {
        if (message)
            std::abort();
        return 0;
    }
    if (!message || reader.Position() > reader.DataSize())
        std::abort();
    message->ToString();

    // What was read writes without error (lists are within their caps, text is valid UTF-8)...
    const std::vector<std::uint8_t> packed = Pack(*message);
    if (packed.empty() || packed[0] != data[0])
        std::abort();
    // ...and reads back to a message that writes the same bytes.
    NetDataReader again(packed);
    std::unique_ptr<INetMessage> reread;
    if (!MessageSerializer::TryUnpack(again, reread) || !again.EndOfData() || Pack(*reread) != packed)
        std::abort();
    return 0;
}
