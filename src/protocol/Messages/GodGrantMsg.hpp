/*
 * Carries one flag under MessageId::GodGrant, which the static Fields names to whatever visitor it
 * is given; a default-built message holds false and so withdraws the verbs rather than allowing
 * them.
 */
#pragma once

#include <cstdint>
#include <string_view>

#include "protocol/Message.hpp"

namespace Kestrelmoor::Protocol::Messages {

// Allows (true) or withdraws the player's god verbs.
class GodGrantMsg final : public Message<GodGrantMsg, MessageId::GodGrant> {
public:
    static constexpr std::string_view TypeName = "GodGrantMsg";

    bool Granted = false;

    template <typename Self, typename V>
    static void Fields(Self& self, V& visit)
    {
        visit("Granted", self.Granted);
    }

    friend bool operator==(const GodGrantMsg&, const GodGrantMsg&) = default;
};

} // namespace Kestrelmoor::Protocol::Messages
