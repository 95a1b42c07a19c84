/*
 * Checks its function and shift once, at construction; Sample then finds the lattice cell and
 * offsets of a point and leaves the blending to Interpolate.
 */
#include "worldgen/outdoor/LatticeField.hpp"

#include "core/Errors.hpp"

namespace Kestrelmoor::WorldGen::Outdoor {

LatticeField::LatticeField(ValueFunction value, std::int32_t shift) : m_value(std::move(value)), m_shift(shift)
{
    if (!m_value)
        throw Core::ArgumentNullError("value");
    if (shift < 0 || shift > 30)
        throw Core::ArgumentOutOfRangeError("Lattice shift must be in [0, 30].", "shift");
}

std::int64_t LatticeField::Sample(std::int64_t x, std::int64_t z) const
{
    const std::int64_t mask = (std::int64_t{1} << m_shift) - 1;
    // The shift rounds down and the mask matches it: with shift 3, x = -3 gives lx = -1 and offset
    // 5.
    const std::int64_t lx = x >> m_shift;
    const std::int64_t lz = z >> m_shift;
    return Interpolate(m_value(lx, lz), m_value(lx + 1, lz), m_value(lx, lz + 1), m_value(lx + 1, lz + 1), x & mask,
                       z & mask, m_shift);
}

} // namespace Kestrelmoor::WorldGen::Outdoor
