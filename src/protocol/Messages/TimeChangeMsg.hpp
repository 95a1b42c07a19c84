#pragma once

#include <cstdint>
#include <string_view>

#include "protocol/Message.hpp"

namespace Kestrelmoor::Protocol::Messages {

// The server sweeps the time of day from one simulation tick to another over DurationMs.
class TimeChangeMsg final : public Message<TimeChangeMsg, MessageId::TimeChange> {
public:
    static constexpr std::string_view TypeName = "TimeChangeMsg";

    std::int64_t FromTick = 0;
    std::int64_t ToTick = 0;
    std::int32_t DurationMs = 0;

    template <typename Self, typename V>
    static void Fields(Self& self, V& visit)
    {
        visit("FromTick", self.FromTick);
        visit("ToTick", self.ToTick);
        visit("DurationMs", self.DurationMs);
    }

    friend bool operator==(const TimeChangeMsg&, const TimeChangeMsg&) = default;
};

} // namespace Kestrelmoor::Protocol::Messages
