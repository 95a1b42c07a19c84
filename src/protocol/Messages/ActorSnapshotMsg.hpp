#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/Messages/ActorState.hpp"
#include "protocol/Message.hpp"

namespace Kestrelmoor::Protocol::Messages {

// The current state of the actors near the player; Tick is the low 32 bits of the server tick.
class ActorSnapshotMsg final : public Message<ActorSnapshotMsg, MessageId::ActorSnapshot> {
public:
    static constexpr std::string_view TypeName = "ActorSnapshotMsg";

    std::int32_t Tick = 0;
    std::vector<ActorState> Actors;

    template <typename Self, typename V>
    static void Fields(Self& self, V& visit)
    {
        visit("Tick", self.Tick);
        visit("Actors", self.Actors, GuardedList{CountWidth::U8, 128, ActorState::WireSize, "ActorSnapshot batch"});
    }

    friend bool operator==(const ActorSnapshotMsg&, const ActorSnapshotMsg&) = default;
};

} // namespace Kestrelmoor::Protocol::Messages
