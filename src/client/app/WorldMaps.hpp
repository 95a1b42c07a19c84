#pragma once

#include <memory>

#include "client/map/MapDataLayer.hpp"
#include "client/map/MapTileCache.hpp"

namespace Kestrelmoor::Client {

struct BuiltWorld;

// What the maps of one world read: the tile source (the same function the map-tile tool uses)
// and, for a generated world, the one map data layer shared by the full map and the minimap.
// Rebuilt with every world; main thread.
class WorldMaps {
public:
    // Drops the previous world's layer (waiting for its query) and sets up the new world's.
    void Rebuild(const std::shared_ptr<const BuiltWorld>& world);
    void Dispose();

    // Empty before the first world.
    const MapTileCache::TileSource& TileSource() const { return m_tileSource; }
    // None without a generated world: the maps then draw no transit, towns or points of interest.
    MapDataLayer* DataLayer() const { return m_dataLayer.get(); }

private:
    MapTileCache::TileSource m_tileSource;
    std::unique_ptr<MapDataLayer> m_dataLayer;
};

} // namespace Kestrelmoor::Client
