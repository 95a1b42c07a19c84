/*
 * Carries a batch of chunk coordinates, which the Message base writes, reads and prints through
 * the field list.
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

// Chunks whose checksum matched the server's.
class ChunkOkMsg final : public Message<ChunkOkMsg, MessageId::ChunkOk> {
public:
    static constexpr std::string_view TypeName = "ChunkOkMsg";

    std::vector<Core::Worlds::ChunkCoord> Coords;

    template <typename Self, typename V>
    static void Fields(Self& self, V& visit)
    {
        // A coordinate takes 12 bytes; with the one-byte count, a full batch of 64 makes a body of
        // 1 + 64 x 12 = 769 bytes.
        visit("Coords", self.Coords, GuardedList{CountWidth::U8, 64, 12, "ChunkOk batch"});
    }

    friend bool operator==(const ChunkOkMsg&, const ChunkOkMsg&) = default;
};

} // namespace Kestrelmoor::Protocol::Messages
