/*
 * Renders a lot as text, handing its fields to Core::RecordText in declaration order; the entrance
 * alone is first converted, by Wfc::ToString.
 */
#include "worldgen/seams/OrganicLot.hpp"

#include "core/RecordText.hpp"

namespace Kestrelmoor::WorldGen::Seams {

std::string OrganicLot::ToString() const
{
    return Core::RecordText("OrganicLot")
        .Field("Seed", Seed)
        .Field("OriginX", OriginX)
        .Field("OriginZ", OriginZ)
        .Field("ModulesX", ModulesX)
        .Field("ModulesZ", ModulesZ)
        .Field("Entrance", Wfc::ToString(Entrance))
        .Field("FrontsStreet", FrontsStreet)
        .Str();
}

} // namespace Kestrelmoor::WorldGen::Seams
