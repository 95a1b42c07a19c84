/*
 * Renders a line reference as record text, with the kind written as its enumerator name and the
 * other members as plain values.
 */
#include "worldgen/transit/LineRef.hpp"

#include "core/RecordText.hpp"

namespace Kestrelmoor::WorldGen::Transit {

std::string LineRef::ToString() const
{
    return Core::RecordText("LineRef")
        .Field("Id", Id)
        .Field("Kind", Simulation::EnumName(Kind))
        .Field("ColorIndex", ColorIndex)
        .Field("FTerminus", FTerminus)
        .Field("STerminus", STerminus)
        .Str();
}

} // namespace Kestrelmoor::WorldGen::Transit
