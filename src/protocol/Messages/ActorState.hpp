#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "protocol/WireFields.hpp"

namespace Kestrelmoor::Protocol::Messages {

// One server actor in a snapshot: position in 1/256 voxel, heading in milliradians, and an
// animation code whose bit 7 marks a vendor and whose low 7 bits select the pose.
struct ActorState {
    static constexpr std::string_view TypeName = "ActorState";
    static constexpr int WireSize = 36;

    std::int64_t ActorId = 0;
    std::int64_t X = 0;
    std::int64_t Y = 0;
    std::int64_t Z = 0;
    std::uint16_t YawMr = 0;
    std::uint8_t Anim = 0;
    std::uint8_t Kind = 0;

    bool IsVendor() const { return (Anim & 0x80) != 0; }
    std::uint8_t Pose() const { return static_cast<std::uint8_t>(Anim & 0x7F); }

    template <typename Self, typename V>
    static void Fields(Self& self, V& visit)
    {
        visit("ActorId", self.ActorId);
        visit("X", self.X);
        visit("Y", self.Y);
        visit("Z", self.Z);
        visit("YawMr", self.YawMr);
        visit("Anim", self.Anim);
        visit("Kind", self.Kind);
    }

    // The wire fields, then IsVendor.
    std::string ToString() const;
    friend bool operator==(const ActorState&, const ActorState&) = default;
};

} // namespace Kestrelmoor::Protocol::Messages

template <>
struct std::hash<Kestrelmoor::Protocol::Messages::ActorState> {
    std::size_t operator()(const Kestrelmoor::Protocol::Messages::ActorState& v) const noexcept
    {
        return Kestrelmoor::Protocol::Wire::RecordHash(v);
    }
};
