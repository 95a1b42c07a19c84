#pragma once

#include <cstdint>
#include <string_view>

#include "protocol/Message.hpp"

namespace Kestrelmoor::Protocol::Messages {

// The player hands in the pending turn-in of a quest.
class QuestHandInMsg final : public Message<QuestHandInMsg, MessageId::QuestHandIn> {
public:
    static constexpr std::string_view TypeName = "QuestHandInMsg";

    std::uint8_t QuestId = 0;

    template <typename Self, typename V>
    static void Fields(Self& self, V& visit)
    {
        visit("QuestId", self.QuestId);
    }

    friend bool operator==(const QuestHandInMsg&, const QuestHandInMsg&) = default;
};

} // namespace Kestrelmoor::Protocol::Messages
