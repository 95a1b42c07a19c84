#pragma once

#include <cstdint>
#include <string_view>

#include "protocol/Message.hpp"

namespace Kestrelmoor::Protocol::Messages {

// Asks for an NPC's ambient line (Ambient true) or its talk card; the position in whole voxels.
class NpcDetailsRequestMsg final : public Message<NpcDetailsRequestMsg, MessageId::NpcDetailsRequest> {
public:
    static constexpr std::string_view TypeName = "NpcDetailsRequestMsg";

    std::int64_t ActorId = 0;
    std::int64_t X = 0;
    std::int64_t Y = 0;
    std::int64_t Z = 0;
    bool Ambient = false;

    template <typename Self, typename V>
    static void Fields(Self& self, V& visit)
    {
        visit("ActorId", self.ActorId);
        visit("X", self.X);
        visit("Y", self.Y);
        visit("Z", self.Z);
        visit("Ambient", self.Ambient);
    }

    friend bool operator==(const NpcDetailsRequestMsg&, const NpcDetailsRequestMsg&) = default;
};

} // namespace Kestrelmoor::Protocol::Messages
