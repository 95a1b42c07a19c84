/*
 * Writes a stop as record text, with its point rendered by the point's own ToString.
 */
#include "simulation/TransitStop.hpp"

#include "core/RecordText.hpp"

namespace Kestrelmoor::Simulation {

std::string TransitStop::ToString() const
{
    return Core::RecordText("TransitStop").Field("WaypointIndex", WaypointIndex).Field("Point", Point.ToString()).Str();
}

} // namespace Kestrelmoor::Simulation
