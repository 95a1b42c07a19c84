/*
 * Carries a list of map columns, each with a kind and a storey count. The outer Fields passes the
 * list to the visitor with a 16-bit count width and a cap of 128, and Entry describes its own
 * members in the same way. Entry also has a text form, equality and a hash.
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

// Landmark points that the map shows.
class LandmarkPoisMsg final : public Message<LandmarkPoisMsg, MessageId::LandmarkPois> {
public:
    static constexpr std::string_view TypeName = "LandmarkPoisMsg";

    // One landmark column (whole voxels).
    struct Entry {
        static constexpr std::string_view TypeName = "Entry";

        // A column has no Y: X and Z alone place it on the map.
        std::int64_t X = 0;
        std::int64_t Z = 0;
        std::uint8_t Kind = 0;
        std::uint16_t Storeys = 0;

        template <typename Self, typename V>
        static void Fields(Self& self, V& visit)
        {
            visit("X", self.X);
            visit("Z", self.Z);
            visit("Kind", self.Kind);
            visit("Storeys", self.Storeys);
        }

        std::string ToString() const { return Wire::RecordToString(*this); }
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    std::vector<Entry> Entries;

    template <typename Self, typename V>
    static void Fields(Self& self, V& visit)
    {
        visit("Entries", self.Entries, ClampedList{CountWidth::U16, 128});
    }

    friend bool operator==(const LandmarkPoisMsg&, const LandmarkPoisMsg&) = default;
};

} // namespace Kestrelmoor::Protocol::Messages

template <>
struct std::hash<Kestrelmoor::Protocol::Messages::LandmarkPoisMsg::Entry> {
    // Being noexcept, an exception thrown while hashing would end the program instead of reaching
    // the container that asked for the hash.
    std::size_t operator()(const Kestrelmoor::Protocol::Messages::LandmarkPoisMsg::Entry& v) const noexcept
    {
        return Kestrelmoor::Protocol::Wire::RecordHash(v);
    }
};
