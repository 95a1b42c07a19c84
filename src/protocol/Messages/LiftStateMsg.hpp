/*
 * Carries a batch of LiftStateEntry records as its only member; the entry type supplies both the
 * member list and the byte size given to the list guard.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/Messages/LiftStateEntry.hpp"
#include "protocol/Message.hpp"

namespace Kestrelmoor::Protocol::Messages {

// The current trips of lifts.
class LiftStateMsg final : public Message<LiftStateMsg, MessageId::LiftState> {
public:
    static constexpr std::string_view TypeName = "LiftStateMsg";

    std::vector<LiftStateEntry> Entries;

    template <typename Self, typename V>
    static void Fields(Self& self, V& visit)
    {
        // At 18 bytes an entry, a full batch of 32 takes 576 bytes besides its count.
        visit("Entries", self.Entries, GuardedList{CountWidth::U8, 32, LiftStateEntry::WireSize, "LiftState batch"});
    }

    friend bool operator==(const LiftStateMsg&, const LiftStateMsg&) = default;
};

} // namespace Kestrelmoor::Protocol::Messages
