/*
 * Carries one signed 64-bit amount under MessageId::Currency, zero until set; the static Fields
 * names that single member to a visitor and, through the deduced Self, takes const and mutable
 * messages alike.
 */
#pragma once

#include <cstdint>
#include <string_view>

#include "protocol/Message.hpp"

namespace Kestrelmoor::Protocol::Messages {

// The player's balance in cents.
class CurrencyMsg final : public Message<CurrencyMsg, MessageId::Currency> {
public:
    static constexpr std::string_view TypeName = "CurrencyMsg";

    std::int64_t Cents = 0;

    template <typename Self, typename V>
    static void Fields(Self& self, V& visit)
    {
        visit("Cents", self.Cents);
    }

    friend bool operator==(const CurrencyMsg&, const CurrencyMsg&) = default;
};

} // namespace Kestrelmoor::Protocol::Messages
