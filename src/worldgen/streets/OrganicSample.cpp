/*
 * Builds the readable text of a sample from its four fields, in a fixed order, through the shared
 * record text builder.
 */
#include "worldgen/streets/OrganicSample.hpp"

#include "core/RecordText.hpp"

namespace Kestrelmoor::WorldGen::Streets {

std::string OrganicSample::ToString() const
{
    return Core::RecordText("OrganicSample")
        .Field("Surface", Surface)
        .Field("StreetTree", StreetTree)
        .Field("Lamp", Lamp)
        .Field("TrafficSignal", TrafficSignal)
        .Str();
}

} // namespace Kestrelmoor::WorldGen::Streets
