#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/Uuid.hpp"
#include "protocol/Message.hpp"

namespace Kestrelmoor::Protocol::Messages {

// The client's first message. The UUID travels as its 36-character lower-case text; text that
// does not parse as a UUID reads as the nil UUID rather than failing.
class HelloMsg final : public Message<HelloMsg, MessageId::Hello> {
public:
    static constexpr std::string_view TypeName = "HelloMsg";
    static constexpr std::uint16_t CurrentProtocolVersion = 19;

    std::uint16_t ProtocolVersion = 0;
    std::string Name;
    Core::Uuid ClientUuid;

    template <typename Self, typename V>
    static void Fields(Self& self, V& visit)
    {
        visit("ProtocolVersion", self.ProtocolVersion);
        visit("Name", self.Name);
        visit("ClientUuid", self.ClientUuid);
    }

    friend bool operator==(const HelloMsg&, const HelloMsg&) = default;
};

} // namespace Kestrelmoor::Protocol::Messages
