/*
 * Implements the 256-bit module set: filling rectangles, testing and setting modules, difference,
 * counting, bounds, hashing and text. Module (x, z) sits in word bit / 64 at position bit % 64, so
 * one word covers four rows of the grid. No method changes the mask it is called on; edits are
 * made in a copy that is returned.
 */
#include "worldgen/structures/ModuleMask.hpp"

#include <algorithm>
#include <bit>

#include <fmt/format.h>

#include "core/Determinism/SeedDerivation.hpp"
#include "core/Errors.hpp"
#include "core/RecordText.hpp"

namespace Kestrelmoor::WorldGen::Structures {

ModuleMask ModuleMask::Rect(std::int32_t x, std::int32_t z, std::int32_t w, std::int32_t d)
{
    ModuleMask mask;
    // Both ends are summed in 64 bits so x + w and z + d cannot overflow. A width or depth of zero
    // or less runs no iteration and gives the empty mask.
    const std::int64_t endZ = static_cast<std::int64_t>(z) + d, endX = static_cast<std::int64_t>(x) + w;
    for (std::int64_t row = z; row < endZ; ++row)
        for (std::int64_t column = x; column < endX; ++column)
            mask = mask.With(static_cast<std::int32_t>(column), static_cast<std::int32_t>(row));
    return mask;
}

bool ModuleMask::Get(std::int32_t x, std::int32_t z) const
{
    // Without this check x = 16 would read the bit of module (0, z + 1).
    if (x < 0 || x >= Side || z < 0 || z >= Side)
        return false;
    const std::int32_t bit = x + Side * z;
    return ((m_words[static_cast<std::size_t>(bit >> 6)] >> (bit & 63)) & 1u) != 0;
}

ModuleMask ModuleMask::With(std::int32_t x, std::int32_t z) const
{
    // Computed in 64 bits so a large z cannot wrap back into range before the check. Module (3, 5)
    // is bit 83, which is word 1, position 19.
    const std::int64_t bit = static_cast<std::int64_t>(x) + Side * static_cast<std::int64_t>(z);
    if (bit < 0 || bit >= Side * Side)
        throw Core::IndexError(fmt::format("Module bit {} is outside the 16 x 16 grid.", bit));
    ModuleMask copy = *this;
    copy.m_words[static_cast<std::size_t>(bit >> 6)] |= std::uint64_t{1} << (bit & 63);
    return copy;
}

ModuleMask ModuleMask::Subtract(const ModuleMask& other) const
{
    ModuleMask result;
    for (std::size_t i = 0; i < m_words.size(); ++i)
        result.m_words[i] = m_words[i] & ~other.m_words[i];
    return result;
}

std::int32_t ModuleMask::Count() const
{
    std::int32_t count = 0;
    for (std::uint64_t word : m_words)
        count += std::popcount(word);
    return count;
}

ModuleRect ModuleMask::BoundingRect() const
{
    // The minimums start past the last module and the maximums before the first, so the first set
    // module replaces all four; maxX still at -1 means the mask is empty.
    std::int32_t minX = Side, minZ = Side, maxX = -1, maxZ = -1;
    for (std::int32_t z = 0; z < Side; ++z)
        for (std::int32_t x = 0; x < Side; ++x)
            if (Get(x, z)) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minZ = std::min(minZ, z);
                maxZ = std::max(maxZ, z);
            }
    if (maxX < 0)
        return {};
    // The bounds are inclusive, hence the + 1: columns 2 to 4 give a width of 3.
    return {minX, minZ, maxX - minX + 1, maxZ - minZ + 1};
}

std::uint64_t ModuleMask::Word(std::int32_t i) const
{
    return m_words[static_cast<std::size_t>(i >= 0 && i < 3 ? i : 3)];
}

std::size_t ModuleMask::Hash() const
{
    // Folds the words in order into one value, so masks that compare equal hash equal, as hashed
    // containers require.
    std::uint64_t h = 0;
    for (std::uint64_t word : m_words)
        h = Core::Determinism::SeedDerivation::Mix(h, word);
    return static_cast<std::size_t>(h);
}

std::string ModuleMask::ToString() const
{
    return Core::RecordText("ModuleMask")
        .Field("W0", m_words[0])
        .Field("W1", m_words[1])
        .Field("W2", m_words[2])
        .Field("W3", m_words[3])
        .Str();
}

} // namespace Kestrelmoor::WorldGen::Structures
