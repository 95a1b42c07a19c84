#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "client/rendering/EmissiveLight.hpp"
#include "client/rendering/MeshVertex.hpp"
#include "client/rendering/MicroPropInstance.hpp"

namespace Kestrelmoor::Client::Rendering {

// The result of meshing one chunk, handed from a mesher thread to the main thread and never
// changed afterwards. Six indices per quad, drawn as a triangle list.
struct ChunkMeshData {
    std::vector<MeshVertex> OpaqueVertices;
    std::vector<std::uint32_t> OpaqueIndices;
    std::vector<MeshVertex> TransparentVertices; // transparent materials that are not liquid
    std::vector<std::uint32_t> TransparentIndices;
    std::vector<MeshVertex> WaterVertices; // liquids
    std::vector<std::uint32_t> WaterIndices;
    std::vector<EmissiveLight> Lights;
    // The small-prop voxels, drawn as models instead of blocks.
    std::vector<MicroPropInstance> MicroProps;

    // No geometry at all (lights and props do not count).
    bool IsEmpty() const { return OpaqueIndices.empty() && TransparentIndices.empty() && WaterIndices.empty(); }

    // The one shared mesh without anything, for empty, missing and failed chunks.
    static const std::shared_ptr<const ChunkMeshData>& Empty();
};

using ChunkMeshDataPtr = std::shared_ptr<const ChunkMeshData>;

} // namespace Kestrelmoor::Client::Rendering
