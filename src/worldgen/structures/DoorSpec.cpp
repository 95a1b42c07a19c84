/*
 * Renders a DoorSpec as a named record, from the pair of rooms through to the width, in one
 * chained expression.
 */
#include "worldgen/structures/DoorSpec.hpp"

#include "core/RecordText.hpp"

namespace Kestrelmoor::WorldGen::Structures {

std::string DoorSpec::ToString() const
{
    return Core::RecordText("DoorSpec")
        .Field("RoomA", RoomA)
        .Field("RoomB", RoomB)
        .Field("X", X)
        .Field("Z", Z)
        .Field("AlongZ", AlongZ)
        .Field("Width", Width)
        .Str();
}

} // namespace Kestrelmoor::WorldGen::Structures
