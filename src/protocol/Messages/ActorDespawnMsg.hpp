/*
 * Carries a batch of actor ids, which the Message base writes, reads and prints through the field
 * list.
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

// Actors that left the scene.
class ActorDespawnMsg final : public Message<ActorDespawnMsg, MessageId::ActorDespawn> {
public:
    static constexpr std::string_view TypeName = "ActorDespawnMsg";

    std::vector<std::int64_t> ActorIds;

    template <typename Self, typename V>
    static void Fields(Self& self, V& visit)
    {
        // Each id takes 8 bytes; with the two-byte count, a full batch of 1024 makes a body of 2 +
        // 1024 x 8 = 8194 bytes.
        visit("ActorIds", self.ActorIds, GuardedList{CountWidth::U16, 1024, 8, "ActorDespawn batch"});
    }

    friend bool operator==(const ActorDespawnMsg&, const ActorDespawnMsg&) = default;
};

} // namespace Kestrelmoor::Protocol::Messages
