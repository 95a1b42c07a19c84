/*
 * Renders one station end as a text record, nesting the site's own text; the city fields and the
 * town flag are written whichever of the two the half serves.
 */
#include "worldgen/transit/StationHalf.hpp"

#include "core/RecordText.hpp"

namespace Kestrelmoor::WorldGen::Transit {

std::string StationHalf::ToString() const
{
    return Core::RecordText("StationHalf")
        .Field("Site", Site.ToString())
        .Field("AnchorX", AnchorX)
        .Field("AnchorZ", AnchorZ)
        .Field("AlongX", AlongX)
        .Field("Side", Side)
        .Field("TowerEnd", TowerEnd)
        .Field("CitySeed", CitySeed)
        .Field("CityCenterX", CityCenterX)
        .Field("CityCenterZ", CityCenterZ)
        .Field("Town", Town)
        .Str();
}

} // namespace Kestrelmoor::WorldGen::Transit
