#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace Kestrelmoor::WorldGen::Structures {

// A fixed box of material ids placed into buildings (furniture, small props); 0 is air. Cell
// (x, y, z) is element x + SizeX * z + SizeX * SizeZ * y.
class PropStamp {
public:
    // Fails with an ArgumentError on "cells" when the cell count is not sizeX * sizeY * sizeZ.
    PropStamp(std::string name, std::int32_t sizeX, std::int32_t sizeY, std::int32_t sizeZ,
              std::vector<std::uint16_t> cells);

    const std::string& Name() const { return m_name; }
    std::int32_t SizeX() const { return m_sizeX; }
    std::int32_t SizeY() const { return m_sizeY; }
    std::int32_t SizeZ() const { return m_sizeZ; }
    std::span<const std::uint16_t> Cells() const { return m_cells; }
    // The cell's material; the position must lie inside the box.
    std::uint16_t At(std::int32_t x, std::int32_t y, std::int32_t z) const;

    friend bool operator==(const PropStamp&, const PropStamp&) = default;

private:
    std::string m_name;
    std::int32_t m_sizeX;
    std::int32_t m_sizeY;
    std::int32_t m_sizeZ;
    std::vector<std::uint16_t> m_cells;
};

} // namespace Kestrelmoor::WorldGen::Structures
