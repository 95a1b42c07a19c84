/*
 * Turns a door layout into text: the two rooms first, then position, direction and width, chained
 * into one record.
 */
#include "worldgen/structures/DoorLayout.hpp"

#include "core/RecordText.hpp"

namespace Kestrelmoor::WorldGen::Structures {

std::string DoorLayout::ToString() const
{
    return Core::RecordText("DoorLayout")
        .Field("RoomA", RoomA)
        .Field("RoomB", RoomB)
        .Field("X", X)
        .Field("Z", Z)
        .Field("AlongZ", AlongZ)
        .Field("Width", Width)
        .Str();
}

} // namespace Kestrelmoor::WorldGen::Structures
