/*
 * Describes one lift trip as a plain record: which lift, the two floors and the departure tick.
 * Fields lists the members for visitors, and LiftStateMsg carries these records in a list, using
 * WireSize to describe one element.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "protocol/WireFields.hpp"

namespace Kestrelmoor::Protocol::Messages {

// A lift's current trip, from which the client world samples the car.
struct LiftStateEntry {
    static constexpr std::string_view TypeName = "LiftStateEntry";
    // The sum of the member widths: 8 + 1 + 1 + 8 = 18 bytes. A member added, removed or resized
    // must change this number too.
    static constexpr int WireSize = 18;

    std::int64_t LiftId = 0;
    std::uint8_t FromFloor = 0;
    std::uint8_t ToFloor = 0;
    std::int64_t DepartTick = 0;

    template <typename Self, typename V>
    static void Fields(Self& self, V& visit)
    {
        visit("LiftId", self.LiftId);
        visit("FromFloor", self.FromFloor);
        visit("ToFloor", self.ToFloor);
        visit("DepartTick", self.DepartTick);
    }

    std::string ToString() const { return Wire::RecordToString(*this); }
    friend bool operator==(const LiftStateEntry&, const LiftStateEntry&) = default;
};

} // namespace Kestrelmoor::Protocol::Messages

template <>
struct std::hash<Kestrelmoor::Protocol::Messages::LiftStateEntry> {
    std::size_t operator()(const Kestrelmoor::Protocol::Messages::LiftStateEntry& v) const noexcept
    {
        return Kestrelmoor::Protocol::Wire::RecordHash(v);
    }
};
