/*
 * Builds a station's text form from its five fields in declaration order; a field added to the
 * struct must be added here too.
 */
#include "worldgen/transit/SubwayStation.hpp"

#include "core/RecordText.hpp"

namespace Kestrelmoor::WorldGen::Transit {

std::string SubwayStation::ToString() const
{
    return Core::RecordText("SubwayStation")
        .Field("AnchorX", AnchorX)
        .Field("AnchorZ", AnchorZ)
        .Field("AlongX", AlongX)
        .Field("OutSign", OutSign)
        .Field("StreetY", StreetY)
        .Str();
}

} // namespace Kestrelmoor::WorldGen::Transit
