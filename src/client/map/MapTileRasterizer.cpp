/*
 * Turns generator data into tile images in ordered passes: ground and streets for each pixel, then
 * shore from the water mask filled on the way, then shell rectangles, then the block of a large
 * site. Nothing is blended, so the order of the passes decides what stays visible.
 * RasterizeSurface is the shorter route, asking a sampler for one material per pixel. Both write
 * through WritePixel, which fixes the byte order, and neither keeps state between calls.
 */
#include "client/map/MapTileRasterizer.hpp"

#include <algorithm>
#include <memory>

#include "core/Voxels/MaterialRegistry.hpp"
#include "worldgen/outdoor/OrganicStreetPlanner.hpp"
#include "worldgen/seams/IStreetPlanProvider.hpp"
#include "worldgen/seams/OrganicOverlay.hpp"
#include "worldgen/structures/BuildingArchetype.hpp"
#include "worldgen/structures/MegaSites.hpp"
#include "worldgen/tiers/IZoneQuery.hpp"
#include "worldgen/tiers/RoadGeometry.hpp"

namespace Kestrelmoor::Client {

namespace {

using WorldGen::Tiers::ZoneKind;

// TileVoxels / PixelVoxels has to equal MapTilePixels (256 / 4 = 64), or the image would no longer
// cover exactly one cell.
constexpr std::int64_t TileVoxels = 256;
constexpr std::int32_t PixelVoxels = 4;

// The first and last pixel of a shell edge: truncated toward zero, a start raised to the tile's
// first pixel and an end lowered to its last (a shell wholly outside the tile paints nothing).
std::int32_t ShellPixelStart(std::int64_t localVoxel)
{
    // The upper limit is 64, one past the last pixel. A shell starting at local voxel 300 gives
    // 75, clamped to 64, while its end is at most 63, so the paint loop does not run.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(localVoxel / PixelVoxels, 0, MapTilePixels));
}

std::int32_t ShellPixelEnd(std::int64_t localVoxel)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(localVoxel / PixelVoxels, -1, MapTilePixels - 1));
}

} // namespace

std::uint32_t MapTileRasterizer::BaseColorOf(ZoneKind kind)
{
    switch (kind) {
    case ZoneKind::Water: return WaterColor;
    case ZoneKind::Park: return 0x7FD06AFF;
    case ZoneKind::Farmland: return 0xC9C25EFF;
    case ZoneKind::SuburbanResidential: return 0xB8CFA0FF;
    case ZoneKind::HighDensityResidential: return 0xC9B8A8FF;
    case ZoneKind::Commercial: return 0x9FB4C9FF;
    case ZoneKind::Industrial: return 0xB09A86FF;
    case ZoneKind::Civic: return 0xD8D2C4FF;
    case ZoneKind::TransportHub: return 0xBEB9CEFF;
    case ZoneKind::Ruins: return 0x8A8378FF;
    case ZoneKind::Nature:
    // A kind without a case of its own is shown as Nature.
    default: return 0x6FAF58FF;
    }
}

std::uint32_t MapTileRasterizer::SurfaceColorOf(std::uint16_t material)
{
    return Core::Voxels::MaterialRegistry::Get(material).Rgba | 0xFFu;
}

std::uint32_t MapTileRasterizer::ShellColorOf(std::uint16_t material)
{
    const std::uint32_t rgba = Core::Voxels::MaterialRegistry::Get(material).Rgba;
    // Each channel is isolated before the multiplication because the product can need more than
    // eight bits: 200 * 3 = 600, shifted right by two gives 150, which then moves back to its
    // place.
    const auto dim = [rgba](int shift) { return (((rgba >> shift) & 0xFFu) * 3u >> 2) << shift; };
    return dim(24) | dim(16) | dim(8) | 0xFFu;
}

std::uint32_t MapTileRasterizer::PixelAt(const MapTileImage& image, std::int32_t column, std::int32_t row)
{
    // Column and row must both lie in 0..63. Column 2 of row 1 is pixel 66, byte 264. The at()
    // calls catch only offsets beyond the image; column 64 would quietly address the first pixel
    // of the next row.
    const std::size_t at = static_cast<std::size_t>(column + MapTilePixels * row) * 4;
    return (static_cast<std::uint32_t>(image.at(at)) << 24) | (static_cast<std::uint32_t>(image.at(at + 1)) << 16) |
           (static_cast<std::uint32_t>(image.at(at + 2)) << 8) | image.at(at + 3);
}

void MapTileRasterizer::WritePixel(MapTileImage& image, std::int32_t column, std::int32_t row, std::uint32_t rgba)
{
    const std::size_t at = static_cast<std::size_t>(column + MapTilePixels * row) * 4;
    image.at(at) = static_cast<std::uint8_t>(rgba >> 24);
    image.at(at + 1) = static_cast<std::uint8_t>(rgba >> 16);
    image.at(at + 2) = static_cast<std::uint8_t>(rgba >> 8);
    image.at(at + 3) = static_cast<std::uint8_t>(rgba);
}

MapTileImage MapTileRasterizer::Rasterize(const WorldGen::Tiers::ZoneCellInfo& zone,
                                          std::span<const WorldGen::Structures::BuildingShell> shells,
                                          std::int64_t tileX, std::int64_t tileZ,
                                          const WorldGen::Seams::IStreetPlanProvider* streetPlan,
                                          const WorldGen::Tiers::IZoneQuery* zones, const WaterTest& water)
{
    const std::int64_t x0 = tileX * TileVoxels, z0 = tileZ * TileVoxels;
    std::shared_ptr<const WorldGen::Seams::OrganicOverlay> overlay;
    // The cast yields null for a null plan as well as for another kind of planner. In both cases,
    // and for cells whose verdict is not organic, overlay stays empty and the cell's road edges
    // are used.
    if (const auto* organic = dynamic_cast<const WorldGen::Outdoor::OrganicStreetPlanner*>(streetPlan);
        organic != nullptr && organic->Verdict(tileX, tileZ).Organic)
        overlay = organic->GetOverlay(x0, z0, static_cast<std::int32_t>(TileVoxels));

    const bool waterCell = zone.Kind == ZoneKind::Water;
    const std::uint32_t zoneColor = BaseColorOf(zone.Kind);
    // Water is kept apart from the image because a street painted over water hides it there, yet
    // the pixels beside it still need to know it is wet.
    std::array<bool, MapTilePixels * MapTilePixels> wet{};
    MapTileImage image{};
    for (std::int32_t i = 0; i < MapTilePixels; ++i)
        for (std::int32_t j = 0; j < MapTilePixels; ++j) {
            // The offset of 2 samples the middle of the 4-voxel square: pixel 0 reads local voxel
            // 2 and pixel 63 reads 254.
            const std::int32_t lx = PixelVoxels * j + 2, lz = PixelVoxels * i + 2;
            const std::int64_t x = x0 + lx, z = z0 + lz;
            std::uint16_t surface = 0;
            // With an overlay the road edges are not consulted, even where the overlay reports no
            // surface. The overlay takes world coordinates, the road geometry takes cell-local
            // ones.
            if (overlay)
                surface = overlay->SurfaceMaterialAt(x, z);
            else if (zone.RoadEdges != 0)
                surface = WorldGen::Tiers::RoadGeometry::Surface(zone.RoadEdges, lx, lz);
            // An empty test function counts as no water, and a water cell is wet throughout
            // without calling the test.
            const bool isWater = waterCell || (water && water(x, z));
            wet[static_cast<std::size_t>(j + MapTilePixels * i)] = isWater;
            // Streets and paths are drawn over water: bridges and quays stay visible.
            WritePixel(image, j, i, surface != 0 ? SurfaceColorOf(surface) : isWater ? WaterColor : zoneColor);
        }

    if (water || waterCell) {
        // The bounds are checked before the mask is indexed. Positions outside the tile count as
        // dry, so water in a neighbouring tile gives no shore here. The loop below also compares
        // against the zone colour, which keeps streets from being turned into shore.
        const auto wetAt = [&wet](std::int32_t j, std::int32_t i) {
            return j >= 0 && j < MapTilePixels && i >= 0 && i < MapTilePixels &&
                   wet[static_cast<std::size_t>(j + MapTilePixels * i)];
        };
        // Decided from the unchanged mask, so a shore pixel never makes its neighbour shore.
        for (std::int32_t i = 0; i < MapTilePixels; ++i)
            for (std::int32_t j = 0; j < MapTilePixels; ++j)
                if (!wetAt(j, i) && PixelAt(image, j, i) == zoneColor &&
                    (wetAt(j - 1, i) || wetAt(j + 1, i) || wetAt(j, i - 1) || wetAt(j, i + 1)))
                    WritePixel(image, j, i, ShoreColor);
    }

    for (const auto& shell : shells) {
        const auto& b = shell.Bounds;
        if (b.IsEmpty())
            continue;
        // The maximum bounds are exclusive, hence the -1. A shell from local voxel 8 to 20 covers
        // voxels 8 to 19 and so pixels 2 to 4.
        const std::int32_t c0 = ShellPixelStart(b.MinX - x0), c1 = ShellPixelEnd(b.MaxX - 1 - x0);
        const std::int32_t r0 = ShellPixelStart(b.MinZ - z0), r1 = ShellPixelEnd(b.MaxZ - 1 - z0);
        const std::uint32_t color = ShellColorOf(shell.ColorMaterial);
        for (std::int32_t i = r0; i <= r1; ++i)
            for (std::int32_t j = c0; j <= c1; ++j)
                WritePixel(image, j, i, color);
    }

    // Malls and crown buildings stand out over their whole block of parcel tiles.
    if (zones != nullptr) {
        using WorldGen::Structures::BuildingArchetype;
        const WorldGen::Structures::MegaSites::Site site =
            WorldGen::Structures::MegaSites::TryGetMegaSite(*zones, tileX, tileZ, zone);
        if (site.Found && (site.Archetype == BuildingArchetype::Mall || site.Archetype == BuildingArchetype::Arcology ||
                           site.Archetype == BuildingArchetype::Landmark)) {
            const std::uint32_t color = site.Archetype == BuildingArchetype::Mall ? MallColor : CrownColor;
            const auto clamp = [](std::int32_t v) { return std::clamp(v, 0, MapTilePixels - 1); };
            // Site positions and sizes count in steps of 16 pixels, four to a tile side. X = 1 and
            // W = 2 paint columns 16 to 47; X = 2 and W = 4 would end at 95 and is cut to 63.
            const std::int32_t c0 = clamp(site.X * 16), c1 = clamp((site.X + site.W) * 16 - 1);
            const std::int32_t r0 = clamp(site.Z * 16), r1 = clamp((site.Z + site.D) * 16 - 1);
            for (std::int32_t i = r0; i <= r1; ++i)
                for (std::int32_t j = c0; j <= c1; ++j)
                    WritePixel(image, j, i, color);
        }
    }
    return image;
}

MapTileImage MapTileRasterizer::RasterizeSurface(std::int64_t tileX, std::int64_t tileZ, const SurfaceSampler& sampler)
{
    MapTileImage image{};
    for (std::int32_t i = 0; i < MapTilePixels; ++i)
        for (std::int32_t j = 0; j < MapTilePixels; ++j) {
            // The centre column is sampled here too, and negative tiles need no special case: tile
            // -1 reads voxels -254 to -2.
            const std::uint16_t id =
                sampler(tileX * TileVoxels + PixelVoxels * j + 2, tileZ * TileVoxels + PixelVoxels * i + 2);
            WritePixel(image, j, i, id == 0 ? NoSurfaceColor : SurfaceColorOf(id));
        }
    return image;
}

} // namespace Kestrelmoor::Client
