/*
 * Carries one chat line, which the Message base writes, reads and prints through the field list.
 */
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "protocol/Message.hpp"

namespace Kestrelmoor::Protocol::Messages {

// One chat line; Channel 255 or ActorId 0 marks a system line.
class ChatMsg final : public Message<ChatMsg, MessageId::Chat> {
public:
    static constexpr std::string_view TypeName = "ChatMsg";

    std::int64_t ActorId = 0;
    std::uint8_t Channel = 0;
    std::string Sender;
    std::string Text;

    template <typename Self, typename V>
    static void Fields(Self& self, V& visit)
    {
        // The order of these calls is the order of the fields on the wire, so both ends must agree
        // on it.
        visit("ActorId", self.ActorId);
        visit("Channel", self.Channel);
        visit("Sender", self.Sender);
        visit("Text", self.Text);
    }

    friend bool operator==(const ChatMsg&, const ChatMsg&) = default;
};

} // namespace Kestrelmoor::Protocol::Messages
