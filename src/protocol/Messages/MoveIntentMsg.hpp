#pragma once

#include <cstdint>
#include <string_view>

#include "protocol/Message.hpp"

namespace Kestrelmoor::Protocol::Messages {

// The player's position (1/256 voxel) and movement state, sent every third fixed step.
class MoveIntentMsg final : public Message<MoveIntentMsg, MessageId::MoveIntent> {
public:
    static constexpr std::string_view TypeName = "MoveIntentMsg";

    std::int32_t Seq = 0;
    std::int64_t X = 0;
    std::int64_t Y = 0;
    std::int64_t Z = 0;
    std::uint8_t Flags = 0;
    std::uint16_t YawMr = 0;

    // A heading in radians as wire milliradians: wrapped into [0, 2 pi), x 1000, truncated.
    static std::uint16_t YawMrFromRadians(double radians);

    template <typename Self, typename V>
    static void Fields(Self& self, V& visit)
    {
        visit("Seq", self.Seq);
        visit("X", self.X);
        visit("Y", self.Y);
        visit("Z", self.Z);
        visit("Flags", self.Flags);
        visit("YawMr", self.YawMr);
    }

    friend bool operator==(const MoveIntentMsg&, const MoveIntentMsg&) = default;
};

} // namespace Kestrelmoor::Protocol::Messages
