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

    std::int32_t Shift() const { return m_shift; }

private:
    ValueFunction m_value;
    std::int32_t m_shift;
};

} // namespace Kestrelmoor::WorldGen::Outdoor
