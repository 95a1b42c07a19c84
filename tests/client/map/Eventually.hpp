#pragma once

#include <cstdint>

#include "client/map/MapTileCache.hpp"
#include "client/map/MapView.hpp"
#include "fixtures/WaitUntil.hpp"

namespace Kestrelmoor::Tests {

// Polls a condition that the map's background builders will make true; the guard only stops a
// broken build from hanging the suite.
template <typename Fn>
::testing::AssertionResult Eventually(Fn condition)
{
    return TestFixtures::WaitUntil(condition, "the map's background builders");
}

// Calls `update` (a map's or a minimap's Update, which uploads what the builder thread finished and
// returns the tiles in view) until every tile in view has its texture.
template <typename Update>
::testing::AssertionResult EveryTileInViewUploaded(Client::MapTileCache& tiles, Update&& update)
{
    return TestFixtures::WaitUntil(
        [&] {
            const Client::MapView::TileRange range = update();
            for (std::int64_t z = range.MinZ; z <= range.MaxZ; ++z)
                for (std::int64_t x = range.MinX; x <= range.MaxX; ++x)
                    if (tiles.TextureFor(x, z) == 0)
                        return false;
            return true;
        },
        "every tile in view to be built and uploaded");
}

} // namespace Kestrelmoor::Tests
