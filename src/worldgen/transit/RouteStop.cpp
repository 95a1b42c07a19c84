/*
 * Renders a stop as a text record; the crossing coordinate is written even when the stop is not an
 * interchange.
 */
#include "worldgen/transit/RouteStop.hpp"

#include "core/RecordText.hpp"

namespace Kestrelmoor::WorldGen::Transit {

std::string RouteStop::ToString() const
{
    return Core::RecordText("RouteStop")
        .Field("Leg", Leg)
        .Field("Along", Along)
        .Field("Interchange", Interchange)
        .Field("CrossAlong", CrossAlong)
        .Field("Host", Host)
        .Str();
}

} // namespace Kestrelmoor::WorldGen::Transit
