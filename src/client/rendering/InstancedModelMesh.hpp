#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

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

// A fragment program of a lit, dithered model: the head, the shared lighting block, the
// screen-door dither block, then the main function.
std::string LitFragmentSource(std::string_view head, std::string_view main);

} // namespace InstancedModelMeshes

// The uploaded models of one instanced renderer, built on first use of their key and kept until
// Dispose.
class InstancedModelCache {
public:
    using Builder = VehicleMesh (*)(std::uint32_t key);
    using Uploader = InstancedModelMesh (*)(const VehicleMesh& mesh);

    InstancedModelCache(Builder build, Uploader upload) : m_build(build), m_upload(upload) {}

    const InstancedModelMesh& MeshFor(std::uint32_t key);
    std::size_t Count() const { return m_meshes.size(); }
    // Deletes every mesh's vertex array and buffers.
    void Dispose();

private:
    Builder m_build;
    Uploader m_upload;
    std::unordered_map<std::uint32_t, InstancedModelMesh> m_meshes;
};

} // namespace Kestrelmoor::Client::Rendering
