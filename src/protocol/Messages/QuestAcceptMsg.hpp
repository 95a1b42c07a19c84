/*
 * Carries one byte, the quest's id, under MessageId::QuestAccept; the message holds none of the
 * offer's texts or reward, so the id alone has to tell the receiver which offer is meant.
 */
#pragma once

#include <cstdint>
#include <string_view>

#include "protocol/Message.hpp"

namespace Kestrelmoor::Protocol::Messages {

// The player accepts the pending offer of a quest.
class QuestAcceptMsg final : public Message<QuestAcceptMsg, MessageId::QuestAccept> {
public:
    static constexpr std::string_view TypeName = "QuestAcceptMsg";

    std::uint8_t QuestId = 0;

    template <typename Self, typename V>
    static void Fields(Self& self, V& visit)
    {
        visit("QuestId", self.QuestId);
    }

    friend bool operator==(const QuestAcceptMsg&, const QuestAcceptMsg&) = default;
};

} // namespace Kestrelmoor::Protocol::Messages
