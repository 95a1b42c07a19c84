/*
 * Packs street samples into one-byte column codes and reads them back by world position. Encode
 * builds a code; At finds one with a bounds check, and SampleAt and SurfaceMaterialAt decode what
 * At returns, so columns outside the raster come out as no street.
 */
#include "worldgen/seams/OrganicOverlay.hpp"

#include <array>

#include "core/Errors.hpp"
#include "core/Voxels/MaterialIds.hpp"

namespace Kestrelmoor::WorldGen::Seams {

namespace {

namespace Ids = Core::Voxels::MaterialIds;

// By surface code: none, sidewalk, asphalt, road paint.
constexpr std::array<std::uint16_t, 4> SurfaceMaterials{0, Ids::Sidewalk, Ids::Asphalt, Ids::RoadPaint};

} // namespace

OrganicOverlay::OrganicOverlay(std::vector<std::uint8_t> codes, std::int64_t originX, std::int64_t originZ,
                               std::int32_t size)
    : Codes(std::move(codes)),
      OriginX(originX),
      OriginZ(originZ),
      Size(size)
{
    if (size < 0)
        throw Core::ArgumentOutOfRangeError("The overlay size must not be negative.", "size", size);
    // Tests the member because the parameter has been moved from. The factors are widened first:
    // size * size overflows 32 signed bits from 46341 on.
    if (!Codes.empty() && Codes.size() != static_cast<std::size_t>(size) * static_cast<std::size_t>(size))
        throw Core::ArgumentError("The overlay needs exactly size * size codes.", "codes");
}

const std::shared_ptr<const OrganicOverlay>& OrganicOverlay::Empty()
{
    static const auto empty = std::make_shared<const OrganicOverlay>(std::vector<std::uint8_t>{}, 0, 0, 0);
    return empty;
}

std::uint8_t OrganicOverlay::Encode(const OrganicSample& sample)
{
    // Bit 7 is set even for a bare sample, giving 0x80 rather than 0; asphalt with a lamp gives 2
    // | 0x80 | 8 = 0x8A.
    return static_cast<std::uint8_t>((sample.Surface & 3) | OrganicBit | (sample.StreetTree ? 4 : 0) |
                                     (sample.Lamp ? 8 : 0) | (sample.TrafficSignal ? 16 : 0));
}

std::uint8_t OrganicOverlay::At(std::int64_t x, std::int64_t z) const
{
    if (Codes.empty())
        return 0;
    // A negative difference taken as unsigned is too large, so columns before the origin read 0.
    const std::uint64_t dx = static_cast<std::uint64_t>(x) - static_cast<std::uint64_t>(OriginX);
    const std::uint64_t dz = static_cast<std::uint64_t>(z) - static_cast<std::uint64_t>(OriginZ);
    const auto size = static_cast<std::uint64_t>(Size);
    if (dx >= size || dz >= size)
        return 0;
    // Rows run along x: with size 4 and origin (-2, 10), column (1, 11) has dx 3, dz 1 and index
    // 7.
    return Codes[dx + dz * size];
}

OrganicSample OrganicOverlay::SampleAt(std::int64_t x, std::int64_t z) const
{
    const std::uint8_t code = At(x, z);
    // Bit 7 is dropped here, so a bare organic column and one outside the raster give equal
    // samples; only IsOrganicAt tells them apart.
    return OrganicSample{static_cast<std::uint8_t>(code & 3), (code & 4) != 0, (code & 8) != 0, (code & 16) != 0};
}

std::uint16_t OrganicOverlay::SurfaceMaterialAt(std::int64_t x, std::int64_t z) const
{
    return SurfaceMaterial(At(x, z));
}

std::uint16_t OrganicOverlay::SurfaceMaterial(std::uint8_t surface)
{
    // The mask keeps the index inside the table and lets callers pass a whole column code: 0x8A &
    // 3 = 2, asphalt.
    return SurfaceMaterials[surface & 3];
}

} // namespace Kestrelmoor::WorldGen::Seams
