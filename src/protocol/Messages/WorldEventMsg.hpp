/*
 * Carries an event as a kind byte, five signed 64-bit numbers and a text, in that fixed order. All
 * five numbers are sent whatever the kind, so the layout does not depend on Kind.
 */
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "protocol/Message.hpp"

namespace Kestrelmoor::Protocol::Messages {

// A world event shown to the player as a short notice.
class WorldEventMsg final : public Message<WorldEventMsg, MessageId::WorldEvent> {
public:
    static constexpr std::string_view TypeName = "WorldEventMsg";

    std::uint8_t Kind = 0;
    std::int64_t Value1 = 0;
    std::int64_t Value2 = 0;
    std::int64_t Value3 = 0;
    std::int64_t Value4 = 0;
    std::int64_t Value5 = 0;
    std::string Text;

    template <typename Self, typename V>
    static void Fields(Self& self, V& visit)
    {
        visit("Kind", self.Kind);
        visit("Value1", self.Value1);
        visit("Value2", self.Value2);
        visit("Value3", self.Value3);
        visit("Value4", self.Value4);
        visit("Value5", self.Value5);
        // The only part of variable length: the body takes 1 + 5 * 8 + 2 = 43 bytes plus the UTF-8
        // bytes of the text.
        visit("Text", self.Text);
    }

    friend bool operator==(const WorldEventMsg&, const WorldEventMsg&) = default;
};

} // namespace Kestrelmoor::Protocol::Messages
