/*
 * Defines a five-byte record that sets one voxel, with its text form, equality and hash. Writing,
 * reading, printing and hashing all walk Fields, so its order fixes both the layout and the text.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "protocol/WireFields.hpp"

namespace Kestrelmoor::Protocol::Messages {

// One voxel of a chunk correction: chunk-local X, Y, Z and the material it must have.
struct VoxelDelta {
    static constexpr std::string_view TypeName = "VoxelDelta";
    // Three one-byte coordinates and a two-byte material: 3 + 2 = 5. Keep it equal to what Fields
    // writes.
    static constexpr int WireSize = 5;

    std::uint8_t X = 0;
    std::uint8_t Y = 0;
    std::uint8_t Z = 0;
    std::uint16_t Material = 0;

    template <typename Self, typename V>
    static void Fields(Self& self, V& visit)
    {
        visit("X", self.X);
        visit("Y", self.Y);
        visit("Z", self.Z);
        visit("Material", self.Material);
    }

    std::string ToString() const { return Wire::RecordToString(*this); }
    friend bool operator==(const VoxelDelta&, const VoxelDelta&) = default;
};

} // namespace Kestrelmoor::Protocol::Messages

// Allows use as a key in unordered containers; equal deltas hash alike because the hash covers the
// same four fields that equality compares.
template <>
struct std::hash<Kestrelmoor::Protocol::Messages::VoxelDelta> {
    std::size_t operator()(const Kestrelmoor::Protocol::Messages::VoxelDelta& v) const noexcept
    {
        return Kestrelmoor::Protocol::Wire::RecordHash(v);
    }
};
