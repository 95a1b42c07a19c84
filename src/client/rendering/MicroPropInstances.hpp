#pragma once

#include <cstdint>
#include <vector>

#include "client/rendering/MicroPropInstance.hpp"
#include "core/Voxels/Chunk32.hpp"

namespace Kestrelmoor::Client::Rendering {

// Finds the small props of a chunk and turns each away from the wall it stands against. Pure and
// stateless: the chunk mesher threads call it for every chunk they mesh.
class MicroPropInstances {
public:
    // The chunk's prop voxels in y, z, x order (x fastest), each with its rotation and variant;
    // empty for an empty chunk or one without props.
    static std::vector<MicroPropInstance> Collect(const Core::Voxels::Chunk32& chunk);

    // The first of the neighbours at -z (2), +x (1), +z (0), -x (3) inside the chunk that is a
    // solid, opaque block other than a prop; without one, a hash of the world position.
    static std::uint8_t RotationOf(const Core::Voxels::Chunk32& chunk, std::int32_t x, std::int32_t y, std::int32_t z,
                                   std::int64_t worldX, std::int64_t worldY, std::int64_t worldZ);
};

} // namespace Kestrelmoor::Client::Rendering
