/*
 * Carries a place in the queue and a size as two little-endian unsigned 16-bit values, four bytes
 * in all.
 */
#pragma once

#include <cstdint>
#include <string_view>

#include "protocol/Message.hpp"

namespace Kestrelmoor::Protocol::Messages {

// The player's place in the server's admission queue.
class QueueStatusMsg final : public Message<QueueStatusMsg, MessageId::QueueStatus> {
public:
    static constexpr std::string_view TypeName = "QueueStatusMsg";

    std::uint16_t Position = 0;
    std::uint16_t Size = 0;

    // The call order is the wire order, so swapping the calls would make an unchanged peer read
    // each number into the other field.
    template <typename Self, typename V>
    static void Fields(Self& self, V& visit)
    {
        visit("Position", self.Position);
        visit("Size", self.Size);
    }

    friend bool operator==(const QueueStatusMsg&, const QueueStatusMsg&) = default;
};

} // namespace Kestrelmoor::Protocol::Messages
