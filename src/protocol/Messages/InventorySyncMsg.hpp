/*
 * Carries pairs of item id and count as one list. The outer Fields passes the list to the visitor
 * with its count width and cap, and Entry lists its own two members in a Fields of its own. Entry
 * takes its text form and hash from the shared record helpers.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/Message.hpp"

namespace Kestrelmoor::Protocol::Messages {

// The player's whole inventory.
class InventorySyncMsg final : public Message<InventorySyncMsg, MessageId::InventorySync> {
public:
    static constexpr std::string_view TypeName = "InventorySyncMsg";

    // One kind of item and how many.
    struct Entry {
        static constexpr std::string_view TypeName = "Entry";

        std::uint16_t ItemId = 0;
        std::int32_t Count = 0;

        template <typename Self, typename V>
        static void Fields(Self& self, V& visit)
        {
            visit("ItemId", self.ItemId);
            visit("Count", self.Count);
        }

        std::string ToString() const { return Wire::RecordToString(*this); }
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    std::vector<Entry> Entries;

    template <typename Self, typename V>
    static void Fields(Self& self, V& visit)
    {
        visit("Entries", self.Entries, ClampedList{CountWidth::U16, 64});
    }

    // The lists compare element by element, so the same items in another order make unequal
    // messages.
    friend bool operator==(const InventorySyncMsg&, const InventorySyncMsg&) = default;
};

} // namespace Kestrelmoor::Protocol::Messages

// Stands outside the Kestrelmoor namespace because std::hash can't be specialised from within it.
template <>
struct std::hash<Kestrelmoor::Protocol::Messages::InventorySyncMsg::Entry> {
    std::size_t operator()(const Kestrelmoor::Protocol::Messages::InventorySyncMsg::Entry& v) const noexcept
    {
        return Kestrelmoor::Protocol::Wire::RecordHash(v);
    }
};
