/*
 * Describes one relative step of a path as a fixed-size record. NpcMotionEntry writes and reads
 * these steps one after another and sums the offsets from its own start position while reading.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "protocol/WireFields.hpp"

namespace Kestrelmoor::Protocol::Messages {

// One step of an NPC path, relative to the previous point: an offset in 1/256 voxel reached DTicks later.
struct NpcPathStep {
    static constexpr std::string_view TypeName = "NpcPathStep";
    // Three 4-byte offsets and a 2-byte tick count: 12 + 2 = 14. NpcMotionEntry passes this to its
    // count check, so it must follow the members.
    static constexpr int WireSize = 14;

    std::int32_t DX = 0;
    std::int32_t DY = 0;
    std::int32_t DZ = 0;
    std::uint16_t DTicks = 0;

    template <typename Self, typename V>
    static void Fields(Self& self, V& visit)
    {
        visit("DX", self.DX);
        visit("DY", self.DY);
        visit("DZ", self.DZ);
        visit("DTicks", self.DTicks);
    }

    std::string ToString() const { return Wire::RecordToString(*this); }
    friend bool operator==(const NpcPathStep&, const NpcPathStep&) = default;
};

} // namespace Kestrelmoor::Protocol::Messages

template <>
struct std::hash<Kestrelmoor::Protocol::Messages::NpcPathStep> {
    std::size_t operator()(const Kestrelmoor::Protocol::Messages::NpcPathStep& v) const noexcept
    {
        return Kestrelmoor::Protocol::Wire::RecordHash(v);
    }
};
