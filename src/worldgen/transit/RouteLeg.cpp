/*
 * Renders one track leg as a labelled text record, listing the axis flag, both ends and the cross
 * coordinate.
 */
#include "worldgen/transit/RouteLeg.hpp"

#include "core/RecordText.hpp"

namespace Kestrelmoor::WorldGen::Transit {

std::string RouteLeg::ToString() const
{
    return Core::RecordText("RouteLeg")
        .Field("AlongX", AlongX)
        .Field("A0", A0)
        .Field("A1", A1)
        .Field("Cross", Cross)
        .Str();
}

} // namespace Kestrelmoor::WorldGen::Transit
