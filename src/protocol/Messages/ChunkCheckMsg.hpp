/*
 * Carries a batch of chunk coordinates with their checksums, described by one field list for the
 * message and a nested one for each entry, which the Message base runs to write, read and print.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Worlds/ChunkCoord.hpp"
#include "protocol/Message.hpp"

namespace Kestrelmoor::Protocol::Messages {

// Checksums of chunks that the client generated, for the server to verify.
class ChunkCheckMsg final : public Message<ChunkCheckMsg, MessageId::ChunkCheck> {
public:
    static constexpr std::string_view TypeName = "ChunkCheckMsg";

    // One chunk and its checksum (XXH64 of its voxel array).
    struct Entry {
        static constexpr std::string_view TypeName = "Entry";

        Core::Worlds::ChunkCoord Coord;
        std::uint64_t Checksum = 0;

        template <typename Self, typename V>
        static void Fields(Self& self, V& visit)
        {
            visit("Coord", self.Coord);
            visit("Checksum", self.Checksum);
        }

        std::string ToString() const { return Wire::RecordToString(*this); }
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    std::vector<Entry> Entries;

    template <typename Self, typename V>
    static void Fields(Self& self, V& visit)
    {
        // An entry takes 20 bytes: 12 for the coordinate and 8 for the checksum. With the one-byte
        // count, a full batch of 64 makes a body of 1 + 64 x 20 = 1281 bytes.
        visit("Entries", self.Entries, GuardedList{CountWidth::U8, 64, 20, "ChunkCheck batch"});
    }

    friend bool operator==(const ChunkCheckMsg&, const ChunkCheckMsg&) = default;
};

} // namespace Kestrelmoor::Protocol::Messages

template <>
struct std::hash<Kestrelmoor::Protocol::Messages::ChunkCheckMsg::Entry> {
    // Lets entries be keys in unordered containers.
    std::size_t operator()(const Kestrelmoor::Protocol::Messages::ChunkCheckMsg::Entry& v) const noexcept
    {
        return Kestrelmoor::Protocol::Wire::RecordHash(v);
    }
};
