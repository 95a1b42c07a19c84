#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "worldgen/structures/ModuleRect.hpp"

namespace Kestrelmoor::WorldGen::Structures {

// The set of 24-voxel modules of a footprint grid of at most 16 x 16 that a storey, a massing
// volume or a room occupies: 256 bits in four words, module (x, z) at bit x + 16 * z. A plain value:
// copies are cheap and equality compares the bits.
class ModuleMask {
public:
    static constexpr std::int32_t Side = 16;

    ModuleMask() = default;
    ModuleMask(std::uint64_t w0, std::uint64_t w1, std::uint64_t w2, std::uint64_t w3) : m_words{w0, w1, w2, w3} {}

    // Every module of columns x .. x + w - 1 and rows z .. z + d - 1, each set through With.
    static ModuleMask Rect(std::int32_t x, std::int32_t z, std::int32_t w, std::int32_t d);

    // False outside 0..15 on either axis.
    bool Get(std::int32_t x, std::int32_t z) const;

    // A copy with module (x, z) set. Callers keep x and z within 0..15; only the bit number
    // x + 16 * z is checked, and one outside 0..255 is an index error.
    ModuleMask With(std::int32_t x, std::int32_t z) const;

    // The modules of this mask that other does not hold.
    ModuleMask Subtract(const ModuleMask& other) const;

    std::int32_t Count() const;
    bool IsEmpty() const { return Count() == 0; }

    // The smallest rectangle holding every set module; all zero for the empty mask.
    ModuleRect BoundingRect() const;

    // W0, W1, W2 for 0, 1, 2 and W3 for any other index.
    std::uint64_t Word(std::int32_t i) const;

    std::size_t Hash() const;
    std::string ToString() const;

    friend bool operator==(const ModuleMask&, const ModuleMask&) = default;

    // Union and intersection, word by word.
    friend ModuleMask operator|(const ModuleMask& a, const ModuleMask& b)
    {
        return {a.m_words[0] | b.m_words[0], a.m_words[1] | b.m_words[1], a.m_words[2] | b.m_words[2],
                a.m_words[3] | b.m_words[3]};
    }
    friend ModuleMask operator&(const ModuleMask& a, const ModuleMask& b)
    {
        return {a.m_words[0] & b.m_words[0], a.m_words[1] & b.m_words[1], a.m_words[2] & b.m_words[2],
                a.m_words[3] & b.m_words[3]};
    }

private:
    std::array<std::uint64_t, 4> m_words{};
};

} // namespace Kestrelmoor::WorldGen::Structures

template <>
struct std::hash<Kestrelmoor::WorldGen::Structures::ModuleMask> {
    std::size_t operator()(const Kestrelmoor::WorldGen::Structures::ModuleMask& mask) const noexcept
    {
        return mask.Hash();
    }
};
