/*
 * Builds the shared empty mesh on the first call; the language runs that initialisation once, even
 * across threads.
 */
#include "client/rendering/ChunkMeshData.hpp"

namespace Kestrelmoor::Client::Rendering {

const std::shared_ptr<const ChunkMeshData>& ChunkMeshData::Empty()
{
    static const std::shared_ptr<const ChunkMeshData> empty = std::make_shared<const ChunkMeshData>();
    return empty;
}

} // namespace Kestrelmoor::Client::Rendering
