/*
 * Sends a batch of vehicle schedules behind a flag that says whether the receiver starts afresh.
 * The entries are written and read one by one through their own Fields list.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/Messages/TransitScheduleEntry.hpp"
#include "protocol/Message.hpp"

namespace Kestrelmoor::Protocol::Messages {

// Schedules of transit vehicles; with Reset the receiver first forgets every vehicle it knows.
class TransitScheduleMsg final : public Message<TransitScheduleMsg, MessageId::TransitSchedule> {
public:
    static constexpr std::string_view TypeName = "TransitScheduleMsg";

    bool Reset = false;
    std::vector<TransitScheduleEntry> Entries;

    template <typename Self, typename V>
    static void Fields(Self& self, V& visit)
    {
        visit("Reset", self.Reset);
        // The count is one byte and may not exceed 24; a longer list is refused, not cut, so a
        // sender has to split it. A full batch takes 1 + 1 + 24 * 54 = 1298 bytes.
        visit("Entries", self.Entries,
              GuardedList{CountWidth::U8, 24, TransitScheduleEntry::WireSize, "TransitSchedule batch"});
    }

    friend bool operator==(const TransitScheduleMsg&, const TransitScheduleMsg&) = default;
};

} // namespace Kestrelmoor::Protocol::Messages
