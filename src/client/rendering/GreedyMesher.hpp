#pragma once

#include <cstdint>

#include "client/rendering/ChunkMeshData.hpp"
#include "client/world/IChunkSource.hpp"
#include "core/Voxels/Chunk32.hpp"

namespace Kestrelmoor::Client::Rendering {

// Turns a chunk and its 26 neighbours into the opaque, transparent and water triangle lists: one
// quad per maximal rectangle of coplanar visible faces that share a material and the same four
// corner occlusion values. Keeps no state; any number of calls may run at once.
class GreedyMesher {
public:
    // Face ids in table order: +X, -X, +Y, -Y, +Z, -Z.
    static constexpr int FaceCount = 6;

    // One face direction: the axis of its normal (0 X, 1 Y, 2 Z), its sign, and the in-plane u
    // and v axes, with u x v along the normal.
    struct Face {
        int Axis;
        int Sign;
        int U;
        int V;
    };
    static constexpr Face Faces[FaceCount] = {
        {0, +1, 1, 2}, {0, -1, 2, 1}, {1, +1, 2, 0}, {1, -1, 0, 2}, {2, +1, 0, 1}, {2, -1, 1, 0},
    };

    // Reads the 26 neighbours through `source` (TryGetChunk, dy outer, dz, dx inner); a missing
    // neighbour reads as air. An empty chunk returns ChunkMeshData::Empty() without reading any.
    // Exceptions of the source propagate.
    static ChunkMeshDataPtr Mesh(const Core::Voxels::Chunk32& chunk, World::IChunkSource& source);

    // Whether a material darkens the corners next to it: not air, not transparent, not a prop.
    static bool Occludes(std::uint16_t material);

    // The corner value from its two side taps and its diagonal tap: 0 when both sides occlude,
    // else 3 - (side1 + side2 + corner).
    static constexpr std::uint8_t ComputeAo(bool side1, bool side2, bool corner)
    {
        if (side1 && side2)
            return 0;
        return static_cast<std::uint8_t>(3 - (int(side1) + int(side2) + int(corner)));
    }
};

} // namespace Kestrelmoor::Client::Rendering
