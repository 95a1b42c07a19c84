#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "protocol/Message.hpp"
#include "protocol/Messages/NpcMotionEntry.hpp"

namespace Kestrelmoor::Protocol::Messages {

// Where non-player characters stand and which paths they walk; Tick is the low 32 bits of the
// server tick.
class NpcMotionMsg final : public Message<NpcMotionMsg, MessageId::NpcMotion> {
public:
    static constexpr std::string_view TypeName = "NpcMotionMsg";

    std::int32_t Tick = 0;
    std::vector<NpcMotionEntry> Npcs;

    template <typename Self, typename V>
    static void Fields(Self& self, V& visit)
    {
        visit("Tick", self.Tick);
        visit("Npcs", self.Npcs, GuardedList{CountWidth::U8, 16, NpcMotionEntry::StandingWireSize, "NpcMotion batch"});
    }

    friend bool operator==(const NpcMotionMsg&, const NpcMotionMsg&) = default;
};

} // namespace Kestrelmoor::Protocol::Messages
