#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>

#include "worldgen/structures/BuildingShell.hpp"
#include "worldgen/tiers/ZoneCellInfo.hpp"
#include "worldgen/tiers/ZoneKind.hpp"

namespace Kestrelmoor::WorldGen::Seams {
class IStreetPlanProvider;
}
namespace Kestrelmoor::WorldGen::Tiers {
class IZoneQuery;
}

namespace Kestrelmoor::Client {

// One map tile: 64 rows (Z) of 64 pixels (X), RGBA bytes, each pixel standing for a 4x4-voxel
// square of one 256-voxel zone cell.
inline constexpr std::int32_t MapTilePixels = 64;
inline constexpr std::size_t MapTileBytes = 64 * 64 * 4;
using MapTileImage = std::array<std::uint8_t, MapTileBytes>;

// Computes map tiles from the world's generators alone (zones, roads, street overlays, water and
// building shells), never from voxel chunks. Pure; callable from any thread.
class MapTileRasterizer {
public:
    // Whether water stands over a column; may be empty.
    using WaterTest = std::function<bool(std::int64_t x, std::int64_t z)>;
    // The surface material of a column (0 for none).
    using SurfaceSampler = std::function<std::uint16_t(std::int64_t x, std::int64_t z)>;

    static constexpr std::uint32_t WaterColor = 0x2E7BD6FF;
    static constexpr std::uint32_t ShoreColor = 0x9FE0F5FF;
    static constexpr std::uint32_t NoSurfaceColor = 0x202028FF;

    static constexpr std::uint32_t MallColor = 0xE838C8FF;
    static constexpr std::uint32_t CrownColor = 0xFFA028FF;

    // The standard world's tile of zone cell (tileX, tileZ): zone colour, streets (organic or square
    // grid), water, shore, the building shells and, with a zone query, the block of a mall or crown
    // building, each painting over the one before. streetPlan and zones may be null.
    static MapTileImage Rasterize(const WorldGen::Tiers::ZoneCellInfo& zone,
                                  std::span<const WorldGen::Structures::BuildingShell> shells, std::int64_t tileX,
                                  std::int64_t tileZ, const WorldGen::Seams::IStreetPlanProvider* streetPlan,
                                  const WorldGen::Tiers::IZoneQuery* zones, const WaterTest& water);
    // Each pixel the colour of the surface sampled at its centre column.
    static MapTileImage RasterizeSurface(std::int64_t tileX, std::int64_t tileZ, const SurfaceSampler& sampler);

    static std::uint32_t BaseColorOf(WorldGen::Tiers::ZoneKind kind);
    // The material's colour, opaque.
    static std::uint32_t SurfaceColorOf(std::uint16_t material);
    // Three quarters of the material's colour (rounded down), opaque: roofs read darker than streets.
    static std::uint32_t ShellColorOf(std::uint16_t material);

    // Pixels as 0xRRGGBBAA, stored red first.
    static std::uint32_t PixelAt(const MapTileImage& image, std::int32_t column, std::int32_t row);
    static void WritePixel(MapTileImage& image, std::int32_t column, std::int32_t row, std::uint32_t rgba);
};

} // namespace Kestrelmoor::Client
