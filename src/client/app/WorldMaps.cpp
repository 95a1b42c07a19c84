/*
 * Chooses what the map draws for the current world: a tile source, plus a data layer when the
 * world is a generated one with its outdoor and structure parts. Rebuild drops the old pair first
 * and then picks by the kind of world, and Dispose leaves both empty.
 */
#include "client/app/WorldMaps.hpp"

#include "client/app/joining/WorldConstruction.hpp"
#include "client/map/MapTileSources.hpp"
#include "client/world/DevPatternWorld.hpp"
#include "client/world/GeneratedChunkSource.hpp"
#include "core/Voxels/MaterialIds.hpp"

namespace Kestrelmoor::Client {

void WorldMaps::Rebuild(const std::shared_ptr<const BuiltWorld>& world)
{
    // Done before the null test, so passing no world clears the maps.
    Dispose();
    if (!world)
        return;
    // Both parts are required; a generated world that lacks either falls through to the plain
    // surfaces below, which have no data layer.
    if (world->Generated && world->Generated->Parts().Outdoor && world->Generated->Parts().Structures) {
        const auto& parts = world->Generated->Parts();
        m_tileSource = MapTileSources::ForStandardWorld(parts);
        m_dataLayer = std::make_unique<MapDataLayer>(MapDataLayer::Sources{.Rail = parts.RailNetwork,
                                                                           .Bus = parts.BusNetwork,
                                                                           .Metro = parts.MetroNetwork,
                                                                           .Themes = parts.Themes,
                                                                           .Towns = parts.Outdoor,
                                                                           .Zones = parts.Outdoor,
                                                                           .World = world});
        return;
    }
    // Only the source itself is tested, so a pattern world wrapped in another source gets the
    // stone map.
    if (auto pattern = std::dynamic_pointer_cast<World::DevPatternWorld>(world->Source)) {
        // Ground level of the pattern world is pure; the sampler never touches its chunk cache.
        m_tileSource = MapTileSources::ForSurface(
            [pattern](std::int64_t x, std::int64_t z) { return pattern->MaterialAt(x, 8, z); });
        return;
    }
    // Last resort for other sources: stone at every column.
    m_tileSource =
        MapTileSources::ForSurface([](std::int64_t, std::int64_t) { return Core::Voxels::MaterialIds::Stone; });
}

void WorldMaps::Dispose()
{
    m_dataLayer.reset();
    m_tileSource = nullptr;
}

} // namespace Kestrelmoor::Client
