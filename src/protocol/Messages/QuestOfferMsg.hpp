/*
 * Carries one quest offer: its id, the texts to show, a list of objectives and the reward. The
 * outer Fields visits them in declaration order and passes the objectives with their count width
 * and cap, while Objective lists its own members. Objective also has a text form, equality and a
 * hash.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/Message.hpp"

namespace Kestrelmoor::Protocol::Messages {

// A quest that an NPC offers, with its reward in cents.
class QuestOfferMsg final : public Message<QuestOfferMsg, MessageId::QuestOffer> {
public:
    static constexpr std::string_view TypeName = "QuestOfferMsg";

    // One objective of the offer.
    struct Objective {
        // This Objective is a separate type from the one in QuestStateMsg, which adds a Done flag;
        // a change to one doesn't reach the other.
        static constexpr std::string_view TypeName = "Objective";

        std::string Text;
        bool Mandatory = false;

        template <typename Self, typename V>
        static void Fields(Self& self, V& visit)
        {
            visit("Text", self.Text);
            visit("Mandatory", self.Mandatory);
        }

        std::string ToString() const { return Wire::RecordToString(*this); }
        friend bool operator==(const Objective&, const Objective&) = default;
    };

    std::uint8_t QuestId = 0;
    std::string Title;
    std::string Giver;
    std::string SubtitleA;
    std::string SubtitleB;
    std::string Body;
    std::vector<Objective> Objectives;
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
        // The reward is visited after this list of varying length, so its position in the message
        // isn't fixed.
        visit("Objectives", self.Objectives, ClampedList{CountWidth::U8, 16});
        visit("RewardCents", self.RewardCents);
    }

    friend bool operator==(const QuestOfferMsg&, const QuestOfferMsg&) = default;
};

} // namespace Kestrelmoor::Protocol::Messages

// Works with the defaulted equality to let an Objective be a key in unordered containers.
template <>
struct std::hash<Kestrelmoor::Protocol::Messages::QuestOfferMsg::Objective> {
    std::size_t operator()(const Kestrelmoor::Protocol::Messages::QuestOfferMsg::Objective& v) const noexcept
    {
        return Kestrelmoor::Protocol::Wire::RecordHash(v);
    }
};
