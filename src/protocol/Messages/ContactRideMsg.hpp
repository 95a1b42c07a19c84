#pragma once

#include <cstdint>
#include <string_view>

#include "protocol/Message.hpp"

namespace Kestrelmoor::Protocol::Messages {

// A claim of riding on a vehicle's roof, or its release (VehicleId 0, zero offset, the step-off
// position, Flag false). Positions in 1/256 voxel.
class ContactRideMsg final : public Message<ContactRideMsg, MessageId::ContactRide> {
public:
    static constexpr std::string_view TypeName = "ContactRideMsg";

    std::int64_t VehicleId = 0;
    std::int64_t LocalX = 0;
    std::int64_t LocalY = 0;
    std::int64_t LocalZ = 0;
    std::int64_t WorldX = 0;
    std::int64_t WorldY = 0;
    std::int64_t WorldZ = 0;
    bool Flag = false;

    template <typename Self, typename V>
    static void Fields(Self& self, V& visit)
    {
        visit("VehicleId", self.VehicleId);
        visit("LocalX", self.LocalX);
        visit("LocalY", self.LocalY);
        visit("LocalZ", self.LocalZ);
        visit("WorldX", self.WorldX);
        visit("WorldY", self.WorldY);
        visit("WorldZ", self.WorldZ);
        visit("Flag", self.Flag);
    }

    friend bool operator==(const ContactRideMsg&, const ContactRideMsg&) = default;
};

} // namespace Kestrelmoor::Protocol::Messages
