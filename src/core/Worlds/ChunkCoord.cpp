/*
 * Formats a chunk coordinate as a RecordText record with its three indices.
 */
#include "core/Worlds/ChunkCoord.hpp"

#include "core/RecordText.hpp"

namespace Kestrelmoor::Core::Worlds {

std::string ChunkCoord::ToString() const
{
    return RecordText("ChunkCoord").Field("X", X).Field("Y", Y).Field("Z", Z).Str();
}

} // namespace Kestrelmoor::Core::Worlds
