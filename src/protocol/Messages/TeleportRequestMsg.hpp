#pragma once

#include <cstdint>
#include <string_view>

#include "protocol/Message.hpp"

namespace Kestrelmoor::Protocol::Messages {

// Asks the server to move the player (1/256 voxel); Code is carried as given.
class TeleportRequestMsg final : public Message<TeleportRequestMsg, MessageId::TeleportRequest> {
public:
    static constexpr std::string_view TypeName = "TeleportRequestMsg";

    std::int64_t X = 0;
    std::int64_t Y = 0;
    std::int64_t Z = 0;
    std::uint8_t Code = 0;

    template <typename Self, typename V>
    static void Fields(Self& self, V& visit)
    {
        visit("X", self.X);
        visit("Y", self.Y);
        visit("Z", self.Z);
        visit("Code", self.Code);
    }

    friend bool operator==(const TeleportRequestMsg&, const TeleportRequestMsg&) = default;
};

} // namespace Kestrelmoor::Protocol::Messages
