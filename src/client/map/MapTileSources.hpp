#pragma once

#include "client/map/MapTileCache.hpp"
#include "client/map/MapTileRasterizer.hpp"
#include "worldgen/generation/StandardWorld.hpp"

namespace Kestrelmoor::Client {

// The tile sources of the worlds the client shows; each is safe to call from many threads.
class MapTileSources {
public:
    // The standard generated world: its zones, streets, water and building shells.
    static MapTileCache::TileSource ForStandardWorld(const WorldGen::Generation::StandardWorld::Parts& parts);
    // Any other world: the colour of a surface material per pixel.
    static MapTileCache::TileSource ForSurface(MapTileRasterizer::SurfaceSampler sampler);
};

} // namespace Kestrelmoor::Client
