#pragma once

#include <cstdint>
#include <string_view>

#include "protocol/Message.hpp"

namespace Kestrelmoor::Protocol::Messages {

// Hails a taxi to a destination column (whole voxels), or to the nearest station without one.
class TaxiHailMsg final : public Message<TaxiHailMsg, MessageId::TaxiHail> {
public:
    static constexpr std::string_view TypeName = "TaxiHailMsg";

    bool HasDestination = false;
    std::int64_t DestX = 0;
    std::int64_t DestZ = 0;

    template <typename Self, typename V>
    static void Fields(Self& self, V& visit)
    {
        visit("HasDestination", self.HasDestination);
        visit("DestX", self.DestX);
        visit("DestZ", self.DestZ);
    }

    friend bool operator==(const TaxiHailMsg&, const TaxiHailMsg&) = default;
};

} // namespace Kestrelmoor::Protocol::Messages
