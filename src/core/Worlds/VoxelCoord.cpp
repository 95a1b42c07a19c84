#include "core/Worlds/VoxelCoord.hpp"

#include "core/RecordText.hpp"
#include "core/Worlds/ChunkCoord.hpp"

namespace Kestrelmoor::Core::Worlds {

ChunkCoord VoxelCoord::ToChunk() const
{
    // Arithmetic shift is floor division by 32; the cast keeps the low 32 bits.
    return {static_cast<std::int32_t>(X >> 5), static_cast<std::int32_t>(Y >> 5), static_cast<std::int32_t>(Z >> 5)};
}

std::string VoxelCoord::ToString() const
{
    return RecordText("VoxelCoord").Field("X", X).Field("Y", Y).Field("Z", Z).Str();
}

} // namespace Kestrelmoor::Core::Worlds
