/*
 * Picks plazas by reducing a salted mix of the zone's seed to 0-999 and accepting values below
 * 150, after ruling out cell (0, 0) and cells that are not junctions.
 */
#include "worldgen/tiers/PlazaJunctions.hpp"

#include "core/Determinism/SeedDerivation.hpp"
#include "worldgen/tiers/RoadGeometry.hpp"

namespace Kestrelmoor::WorldGen::Tiers {

bool PlazaJunctions::IsPlaza(const ZoneCellInfo& zone, std::int64_t zx, std::int64_t zz)
{
    if (zx == 0 && zz == 0)
        return false;
    return RoadGeometry::IsJunction(zone.RoadEdges) &&
           Core::Determinism::SeedDerivation::Mix(zone.Seed, PlazaSalt) % 1000 < 150;
}

} // namespace Kestrelmoor::WorldGen::Tiers
