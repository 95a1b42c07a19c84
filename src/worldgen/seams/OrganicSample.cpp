/*
 * Renders a column's street sample as text, handing the surface code and the furniture flags to
 * Core::RecordText in declaration order.
 */
#include "worldgen/seams/OrganicSample.hpp"

#include "core/RecordText.hpp"

namespace Kestrelmoor::WorldGen::Seams {

std::string OrganicSample::ToString() const
{
    return Core::RecordText("OrganicSample")
        .Field("Surface", Surface)
        .Field("StreetTree", StreetTree)
        .Field("Lamp", Lamp)
        .Field("TrafficSignal", TrafficSignal)
        .Str();
}

} // namespace Kestrelmoor::WorldGen::Seams
