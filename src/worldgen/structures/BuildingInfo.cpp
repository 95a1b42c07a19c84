/*
 * Renders a building summary as one text record, in which the small props appear only as a count.
 */
#include "worldgen/structures/BuildingInfo.hpp"

#include "core/RecordText.hpp"

namespace Kestrelmoor::WorldGen::Structures {

std::string BuildingInfo::ToString() const
{
    // The archetype's ToString is qualified because the plain name would find this member instead.
    return Core::RecordText("BuildingInfo")
        .Field("MicroProps", MicroProps.size())
        .Field("Seed", Seed)
        .Field("Archetype", Structures::ToString(Archetype))
        .Field("Storeys", static_cast<int>(Storeys))
        .Field("Ruined", Ruined)
        .Field("StampBounds", StampBounds.ToString())
        .Field("Entrance", Entrance.ToString())
        .Str();
}

} // namespace Kestrelmoor::WorldGen::Structures
