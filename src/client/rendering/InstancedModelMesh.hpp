#pragma once

#include <cstddef>
#include <cstdint>

#include "client/rendering/VehicleMesh.hpp"

namespace Kestrelmoor::Client::Rendering {

// The GL names of a voxel model drawn instanced: its vertex array, static vertex and index
// buffers and the per-instance buffer.
struct InstancedModelMesh {
    std::uint32_t Vao = 0;
    std::uint32_t Vbo = 0;
    std::uint32_t Ebo = 0;
    std::uint32_t InstanceVbo = 0;
    std::int32_t IndexCount = 0;
};

namespace InstancedModelMeshes {

// Uploads the model with position, normal and colour at locations 0, 1, 2 (and the emissive
// weight at 4 when asked), then an empty instance buffer of `instanceVec4s` vec4 attributes from
// location 5 on, advancing once per instance.
InstancedModelMesh Upload(const VehicleMesh& mesh, bool bindEmissive, int instanceVec4s);
// Replaces the instance buffer's contents when `upload` is set, then draws `instances` copies.
void Draw(const InstancedModelMesh& mesh, const void* instanceData, std::size_t bytes, bool upload,
          std::size_t instances);
void Delete(const InstancedModelMesh& mesh);

} // namespace InstancedModelMeshes

} // namespace Kestrelmoor::Client::Rendering
