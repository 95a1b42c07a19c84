/*
 * Carries the texts for one NPC, keyed by ActorId, together with two lists of strings and a flag
 * that chooses between card and bubble. Fields visits the members in one fixed order with no
 * branch on that flag.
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

// What an NPC says and shows on its talk card (Ambient: only Greeting, as a speech bubble).
class NpcDetailsMsg final : public Message<NpcDetailsMsg, MessageId::NpcDetails> {
public:
    static constexpr std::string_view TypeName = "NpcDetailsMsg";

    std::int64_t ActorId = 0;
    std::int64_t Extra1 = 0;
    std::int64_t Extra2 = 0;
    std::int64_t Extra3 = 0;
    std::string Name;
    std::string Line1;
    std::string Line2;
    std::string Line3;
    std::string Line4;
    std::string Mood;
    std::string Greeting;
    std::vector<std::string> Facts;
    std::vector<std::string> Lately;
    // Visited last, and no other visit depends on it, so an ambient message still presents its
    // card texts and lists to the visitor, empty or not.
    bool Ambient = false;

    template <typename Self, typename V>
    static void Fields(Self& self, V& visit)
    {
        visit("ActorId", self.ActorId);
        visit("Extra1", self.Extra1);
        visit("Extra2", self.Extra2);
        visit("Extra3", self.Extra3);
        visit("Name", self.Name);
        visit("Line1", self.Line1);
        visit("Line2", self.Line2);
        visit("Line3", self.Line3);
        visit("Line4", self.Line4);
        visit("Mood", self.Mood);
        visit("Greeting", self.Greeting);
        // Facts and Lately each have their own cap of 8, so a full list here takes no room from
        // the other.
        visit("Facts", self.Facts, ClampedList{CountWidth::U8, 8});
        visit("Lately", self.Lately, ClampedList{CountWidth::U8, 8});
        visit("Ambient", self.Ambient);
    }

    friend bool operator==(const NpcDetailsMsg&, const NpcDetailsMsg&) = default;
};

} // namespace Kestrelmoor::Protocol::Messages
