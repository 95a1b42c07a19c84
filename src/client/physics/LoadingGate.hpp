#pragma once

#include <vector>

#include <glm/vec3.hpp>

#include "client/world/IChunkSource.hpp"

namespace Kestrelmoor::Client::Physics {

// Whether the ground around the player is loaded, so the shell can hold the player still instead
// of letting it fall into chunks that are not there yet.
class LoadingGate {
public:
    // True when every chunk of the 3 x 3 x 3 block around the chunk of floor(position) is ready.
    // Without `missing` the answer is false at the first chunk that is not; with it, every such
    // chunk is appended (y offsets outer, then z, then x, each -1..1).
    static bool IsAreaResident(World::IChunkSource& world, const glm::vec3& position,
                               std::vector<Core::Worlds::ChunkCoord>* missing = nullptr);
};

} // namespace Kestrelmoor::Client::Physics
