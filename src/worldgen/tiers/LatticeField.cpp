/*
 * Samples a smooth integer field from values at lattice points. Sample splits a position into a
 * lattice cell and an offset within it, and Interpolate blends the four corner values by that
 * offset.
 */
#include "worldgen/tiers/LatticeField.hpp"

#include "core/Errors.hpp"

namespace Kestrelmoor::WorldGen::Outdoor {

LatticeField::LatticeField(ValueFunction value, std::int32_t shift) : m_value(std::move(value)), m_shift(shift)
{
    if (!m_value)
        throw Core::ArgumentNullError("value");
    if (shift < 0 || shift > 30)
        throw Core::ArgumentOutOfRangeError("Lattice shift must be in [0, 30].", "shift");
}

// The right shift floors and the mask keeps the offset non-negative, so negative positions work
// too: with shift 4, x = -1 gives lx = -1 and offset 15.
std::int64_t LatticeField::Sample(std::int64_t x, std::int64_t z) const
{
    const std::int64_t mask = (std::int64_t{1} << m_shift) - 1;
    const std::int64_t lx = x >> m_shift;
    const std::int64_t lz = z >> m_shift;
    return Interpolate(m_value(lx, lz), m_value(lx + 1, lz), m_value(lx, lz + 1), m_value(lx + 1, lz + 1), x & mask,
                       z & mask, m_shift);
}

std::int64_t LatticeField::Interpolate(std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t d, std::int64_t fx,
                                       std::int64_t fz, std::int32_t shift)
{
    const std::int64_t size = std::int64_t{1} << shift;
    // Two's-complement steps: the same bits as signed arithmetic, without undefined behaviour
    // should a value function break the documented bound.
    using U = std::uint64_t;
    const U top = U(a) * U(size - fx) + U(b) * U(fx);
    const U bottom = U(c) * U(size - fx) + U(d) * U(fx);
    const U sum = top * U(size - fz) + bottom * U(fz);
    // The four corner weights add up to 4^shift, which this shift divides out again. It must act
    // on the signed value so that negative sums round down.
    return static_cast<std::int64_t>(sum) >> (2 * shift);
}

} // namespace Kestrelmoor::WorldGen::Outdoor
