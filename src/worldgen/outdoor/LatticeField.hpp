#pragma once

#include <cstdint>
#include <functional>

namespace Kestrelmoor::WorldGen::Outdoor {

// A value per lattice point every 2^s cells, interpolated bilinearly in integers between the four
// corners of a lattice cell.
class LatticeField {
public:
    using ValueFunction = std::function<std::int64_t(std::int64_t lx, std::int64_t lz)>;

    // The shift s is in [0, 30]; values must stay within +-2^62 / 4^s so that no step overflows.
    LatticeField(ValueFunction value, std::int32_t shift);

    std::int64_t Sample(std::int64_t x, std::int64_t z) const;

    // The bilinear blend of corner values a (lx, lz), b (lx + 1, lz), c (lx, lz + 1) and
    // d (lx + 1, lz + 1) at offsets fx, fz (0 ... 2^shift - 1) inside the lattice cell. Inline:
    // every column sample blends several lattices.
    static std::int64_t Interpolate(std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t d, std::int64_t fx,
                                    std::int64_t fz, std::int32_t shift)
    {
        const std::int64_t size = std::int64_t{1} << shift;
        // Two's-complement steps: the same bits as signed arithmetic, without undefined behaviour
        // should a value function break the documented bound.
        using U = std::uint64_t;
        const U top = U(a) * U(size - fx) + U(b) * U(fx);
        const U bottom = U(c) * U(size - fx) + U(d) * U(fx);
        const U sum = top * U(size - fz) + bottom * U(fz);
        return static_cast<std::int64_t>(sum) >> (2 * shift);
    }

    std::int32_t Shift() const { return m_shift; }

private:
    ValueFunction m_value;
    std::int32_t m_shift;
};

} // namespace Kestrelmoor::WorldGen::Outdoor
