#pragma once

#include <cstdint>
#include <string_view>

#include "protocol/Message.hpp"

namespace Kestrelmoor::Protocol::Messages {

// The lift the player now rides (0 after leaving) and the rider position in 1/256 voxel.
class LiftRideMsg final : public Message<LiftRideMsg, MessageId::LiftRide> {
public:
    static constexpr std::string_view TypeName = "LiftRideMsg";

    std::int64_t LiftId = 0;
    std::int64_t X = 0;
    std::int64_t Y = 0;
    std::int64_t Z = 0;

    template <typename Self, typename V>
    static void Fields(Self& self, V& visit)
    {
        visit("LiftId", self.LiftId);
        visit("X", self.X);
        visit("Y", self.Y);
        visit("Z", self.Z);
    }

    friend bool operator==(const LiftRideMsg&, const LiftRideMsg&) = default;
};

} // namespace Kestrelmoor::Protocol::Messages
