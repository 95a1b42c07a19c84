/*
 * Checks a stamp's cell payload against its box on construction and reads single cells back by
 * position.
 */
#include "worldgen/structures/PropStamp.hpp"

#include <string>
#include <utility>

#include "core/Errors.hpp"

namespace Kestrelmoor::WorldGen::Structures {

PropStamp::PropStamp(std::string name, std::int32_t sizeX, std::int32_t sizeY, std::int32_t sizeZ,
                     std::vector<std::uint16_t> cells)
    : m_name(std::move(name)),
      m_sizeX(sizeX),
      m_sizeY(sizeY),
      m_sizeZ(sizeZ),
      m_cells(std::move(cells))
{
    // The product is taken in 64 bits: 65536 × 65536 × 1 would wrap to 0 in 32 bits and match an
    // empty payload.
    const std::int64_t expected = static_cast<std::int64_t>(sizeX) * sizeY * sizeZ;
    // Signs need their own test, since sizes -2, -3 and 1 multiply to a plausible 6.
    if (sizeX < 0 || sizeY < 0 || sizeZ < 0 || static_cast<std::int64_t>(m_cells.size()) != expected) {
        throw Core::ArgumentError("Prop '" + m_name + "': cell payload must be " + std::to_string(sizeX) + "\u00D7" +
                                      std::to_string(sizeY) + "\u00D7" + std::to_string(sizeZ) + ".",
                                  "cells");
    }
}

std::uint16_t PropStamp::At(std::int32_t x, std::int32_t y, std::int32_t z) const
{
    // In a 4 × 1 × 4 stamp, cell (1, 0, 2) is element 1 + 4 * 2 = 9.
    const auto index = static_cast<std::size_t>(x + m_sizeX * z + m_sizeX * m_sizeZ * y);
    return m_cells.at(index);
}

} // namespace Kestrelmoor::WorldGen::Structures
