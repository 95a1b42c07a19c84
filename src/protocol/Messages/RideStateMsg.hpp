#pragma once

#include <cstdint>
#include <string_view>

#include "protocol/Message.hpp"

namespace Kestrelmoor::Protocol::Messages {

// The vehicle the player now rides (0 after leaving) and the rider position in 1/256 voxel.
class RideStateMsg final : public Message<RideStateMsg, MessageId::RideState> {
public:
    static constexpr std::string_view TypeName = "RideStateMsg";

    std::int64_t VehicleId = 0;
    std::int64_t X = 0;
    std::int64_t Y = 0;
    std::int64_t Z = 0;

    template <typename Self, typename V>
    static void Fields(Self& self, V& visit)
    {
        visit("VehicleId", self.VehicleId);
        visit("X", self.X);
        visit("Y", self.Y);
        visit("Z", self.Z);
    }

    friend bool operator==(const RideStateMsg&, const RideStateMsg&) = default;
};

} // namespace Kestrelmoor::Protocol::Messages
