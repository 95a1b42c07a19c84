/*
 * Carries the texts and reward for handing in one quest. The members match those of QuestOfferMsg
 * except that there is no objective list, and Fields visits them in declaration order.
 */
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "protocol/Message.hpp"

namespace Kestrelmoor::Protocol::Messages {

// A quest that can be handed in, with its reward in cents.
class QuestTurnInMsg final : public Message<QuestTurnInMsg, MessageId::QuestTurnIn> {
public:
    static constexpr std::string_view TypeName = "QuestTurnInMsg";

    std::uint8_t QuestId = 0;
    std::string Title;
    std::string Giver;
    std::string SubtitleA;
    std::string SubtitleB;
    std::string Body;
    // Signed 64-bit like the reward in QuestOfferMsg and the balance in CurrencyMsg, so amounts
    // pass between them without narrowing.
    std::int64_t RewardCents = 0;

    template <typename Self, typename V>
    static void Fields(Self& self, V& visit)
    {
        visit("QuestId", self.QuestId);
        visit("Title", self.Title);
        visit("Giver", self.Giver);
        visit("SubtitleA", self.SubtitleA);
        visit("SubtitleB", self.SubtitleB);
        visit("Body", self.Body);
        visit("RewardCents", self.RewardCents);
    }

    friend bool operator==(const QuestTurnInMsg&, const QuestTurnInMsg&) = default;
};

} // namespace Kestrelmoor::Protocol::Messages
