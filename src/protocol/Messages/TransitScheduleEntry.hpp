/*
 * Defines a fixed-size schedule record for one vehicle, together with its text form, equality and
 * hash. Fields is the single list behind the wire layout, ToString and the hash, while equality
 * compares the members directly. A new member therefore has to be added to Fields as well, or it
 * is compared but never sent, printed or hashed.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "protocol/WireFields.hpp"

namespace Kestrelmoor::Protocol::Messages {

// One vehicle's schedule (ticks), from which the transit predictor places it.
struct TransitScheduleEntry {
    static constexpr std::string_view TypeName = "TransitScheduleEntry";
    // Sum of the field sizes in Fields: 8 + 1 + 1 + 8 + 4 + 8 + 8 + 8 + 8 = 54. TransitScheduleMsg
    // passes it on as the smallest size of one list element, so it must change with the fields.
    static constexpr int WireSize = 54;

    std::int64_t VehicleId = 0;
    std::uint8_t Kind = 0;
    std::uint8_t Flags = 0;
    std::int64_t LineId = 0;
    std::int32_t StationA = 0;
    std::int64_t PhaseOffsetTicks = 0;
    std::int64_t DwellTicks = 0;
    std::int64_t TimeShiftTicks = 0;
    std::int64_t HoldStartedTicks = 0;

    template <typename Self, typename V>
    static void Fields(Self& self, V& visit)
    {
        visit("VehicleId", self.VehicleId);
        visit("Kind", self.Kind);
        visit("Flags", self.Flags);
        visit("LineId", self.LineId);
        visit("StationA", self.StationA);
        visit("PhaseOffsetTicks", self.PhaseOffsetTicks);
        visit("DwellTicks", self.DwellTicks);
        visit("TimeShiftTicks", self.TimeShiftTicks);
        visit("HoldStartedTicks", self.HoldStartedTicks);
    }

    std::string ToString() const { return Wire::RecordToString(*this); }
    friend bool operator==(const TransitScheduleEntry&, const TransitScheduleEntry&) = default;
};

} // namespace Kestrelmoor::Protocol::Messages

template <>
struct std::hash<Kestrelmoor::Protocol::Messages::TransitScheduleEntry> {
    std::size_t operator()(const Kestrelmoor::Protocol::Messages::TransitScheduleEntry& v) const noexcept
    {
        return Kestrelmoor::Protocol::Wire::RecordHash(v);
    }
};
