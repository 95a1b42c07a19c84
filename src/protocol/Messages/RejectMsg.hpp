/*
 * Carries one text, Reason, through a single field list that serves both writing and reading.
 */
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "protocol/Message.hpp"

namespace Kestrelmoor::Protocol::Messages {

// The server refuses the player.
class RejectMsg final : public Message<RejectMsg, MessageId::Reject> {
public:
    static constexpr std::string_view TypeName = "RejectMsg";

    std::string Reason;

    template <typename Self, typename V>
    static void Fields(Self& self, V& visit)
    {
        // Travels as a 16-bit prefix of byte count + 1, then the UTF-8 bytes: "full" gives prefix
        // 5 and four bytes, an empty reason only prefix 0.
        visit("Reason", self.Reason);
    }

    friend bool operator==(const RejectMsg&, const RejectMsg&) = default;
};

} // namespace Kestrelmoor::Protocol::Messages
