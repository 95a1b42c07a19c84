/*
 * Builds a zone cell's text form by adding its fields to a named record, the kind as its name
 * rather than its number.
 */
#include "worldgen/tiers/ZoneCellInfo.hpp"

#include "core/RecordText.hpp"

namespace Kestrelmoor::WorldGen::Tiers {

std::string ZoneCellInfo::ToString() const
{
    return Core::RecordText("ZoneCellInfo")
        .Field("Kind", Tiers::ToString(Kind))
        .Field("Seed", Seed)
        .Field("RoadEdges", RoadEdges)
        .Field("DangerPermille", DangerPermille)
        .Field("Density", Density)
        .Str();
}

} // namespace Kestrelmoor::WorldGen::Tiers
