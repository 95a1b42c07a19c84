#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "worldgen/seams/OrganicSample.hpp"

namespace Kestrelmoor::WorldGen::Seams {

// An immutable square raster of one code byte per column (index dx + dz * Size) over the columns
// [OriginX, OriginX + Size) x [OriginZ, OriginZ + Size). Bits 0-1 hold the surface, bit 2 a street
// tree, bit 3 a lamp, bit 4 a traffic signal, and bit 7 marks an organic street column; a column
// outside the raster or with code 0 is not organic, and the caller falls back to the square grid.
class OrganicOverlay {
public:
    static constexpr std::uint8_t OrganicBit = 0x80;

    // No codes (the empty overlay) or exactly size * size of them; anything else is refused.
    OrganicOverlay(std::vector<std::uint8_t> codes, std::int64_t originX, std::int64_t originZ, std::int32_t size);

    // The one shared overlay without codes: no street anywhere. It allocates nothing per request.
    static const std::shared_ptr<const OrganicOverlay>& Empty();

    static std::uint8_t Encode(const OrganicSample& sample);

    // The code of a column, 0 outside the raster (no wrap-around on either side).
    std::uint8_t At(std::int64_t x, std::int64_t z) const;
    bool IsOrganicAt(std::int64_t x, std::int64_t z) const { return (At(x, z) & OrganicBit) != 0; }
    OrganicSample SampleAt(std::int64_t x, std::int64_t z) const;
    // "sidewalk", "asphalt" or "road_paint" by the surface, 0 for none.
    std::uint16_t SurfaceMaterialAt(std::int64_t x, std::int64_t z) const;
    // The material of a surface code (only its two low bits count).
    static std::uint16_t SurfaceMaterial(std::uint8_t surface);

    const std::vector<std::uint8_t> Codes;
    const std::int64_t OriginX;
    const std::int64_t OriginZ;
    const std::int32_t Size;
};

} // namespace Kestrelmoor::WorldGen::Seams
