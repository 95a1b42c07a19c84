/*
 * Wraps world generators and samplers into callables that give a tile cache's builder threads one
 * image per call, with everything they read captured in the closure.
 */
#include "client/map/MapTileSources.hpp"

#include <limits>
#include <utility>

namespace Kestrelmoor::Client {

MapTileCache::TileSource MapTileSources::ForStandardWorld(const WorldGen::Generation::StandardWorld::Parts& parts)
{
    // The source holds the parts it reads, so a rebuilt world never frees them under a builder.
    return [outdoor = parts.Outdoor, structures = parts.Structures](std::int64_t x, std::int64_t z) {
        const auto shells = structures->GetBuildingShells(x, z);
        // This plain pointer, also captured by the water test below, stays valid because the
        // closure owns outdoor for longer than the call lasts.
        const WorldGen::Outdoor::OutdoorWorld* world = outdoor.get();
        return MapTileRasterizer::Rasterize(world->Zones().GetZone(x, z), shells, x, z, &world->StreetPlanner(), world,
                                            [world](std::int64_t wx, std::int64_t wz) {
                                                // The smallest int32 marks a column without water,
                                                // so a level of zero or below still counts as water.
                                                return world->WaterLevelAt(wx, wz) !=
                                                       std::numeric_limits<std::int32_t>::min();
                                            });
    };
}

MapTileCache::TileSource MapTileSources::ForSurface(MapTileRasterizer::SurfaceSampler sampler)
{
    // Builder threads share this one sampler, so it must tolerate concurrent calls.
    return [sampler = std::move(sampler)](std::int64_t x, std::int64_t z) {
        return MapTileRasterizer::RasterizeSurface(x, z, sampler);
    };
}

} // namespace Kestrelmoor::Client
