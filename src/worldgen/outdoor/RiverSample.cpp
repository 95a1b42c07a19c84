/*
 * Turns a river sample into text by chaining its four fields, in declaration order, through a
 * Core::RecordText builder.
 */
#include "worldgen/outdoor/RiverSample.hpp"

#include "core/RecordText.hpp"

namespace Kestrelmoor::WorldGen::Outdoor {

std::string RiverSample::ToString() const
{
    return Core::RecordText("RiverSample")
        .Field("Distance", Distance)
        .Field("Along", Along)
        .Field("WaterLevel", WaterLevel)
        .Field("HalfWidth", HalfWidth)
        .Str();
}

} // namespace Kestrelmoor::WorldGen::Outdoor
