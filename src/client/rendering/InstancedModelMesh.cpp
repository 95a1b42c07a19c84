/*
 * Uploads voxel models to the GPU, draws them instanced and caches the uploads by key. Upload
 * records the buffers and attribute layout in a vertex array; Draw then refills the instance
 * buffer when asked and binds just that array. The cache runs its builder and uploader on the
 * first request for a key and hands out the stored mesh afterwards. The functions that touch GL
 * need a current context, Dispose included.
 */
#include "client/rendering/InstancedModelMesh.hpp"

#include <array>
#include <cstdint>

#include <epoxy/gl.h>

#include "client/rendering/SceneLighting.hpp"
#include "client/rendering/ScreenDoorDither.hpp"

namespace Kestrelmoor::Client::Rendering {

namespace InstancedModelMeshes {

InstancedModelMesh Upload(const VehicleMesh& mesh, bool bindEmissive, int instanceVec4s)
{
    InstancedModelMesh gpu;
    glGenVertexArrays(1, &gpu.Vao);
    glGenBuffers(1, &gpu.Vbo);
    glGenBuffers(1, &gpu.Ebo);
    glGenBuffers(1, &gpu.InstanceVbo);
    // Bound before the index buffer and the attributes, because the vertex array records both;
    // Draw relies on that record.
    glBindVertexArray(gpu.Vao);
    glBindBuffer(GL_ARRAY_BUFFER, gpu.Vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.Vertices.size() * sizeof(float)), mesh.Vertices.data(),
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gpu.Ebo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.Indices.size() * sizeof(std::uint32_t)),
                 mesh.Indices.data(), GL_STATIC_DRAW);
    constexpr GLsizei Stride = static_cast<GLsizei>(VehicleMesh::FloatsPerVertex * sizeof(float));
    // Position, normal, colour; the accent weight at byte 36 is not bound.
    constexpr std::array<std::array<int, 3>, 4> Attributes{{{0, 3, 0}, {1, 3, 12}, {2, 3, 24}, {4, 1, 40}}};
    // The emissive entry is last in the table, so a count of 3 instead of 4 leaves location 4
    // disabled.
    for (std::size_t i = 0; i < (bindEmissive ? 4u : 3u); ++i) {
        const auto location = static_cast<GLuint>(Attributes[i][0]);
        glEnableVertexAttribArray(location);
        glVertexAttribPointer(location, Attributes[i][1], GL_FLOAT, GL_FALSE, Stride,
                              reinterpret_cast<const void*>(static_cast<std::uintptr_t>(Attributes[i][2])));
    }
    // glVertexAttribPointer captures the buffer bound at the time of the call, so the instance
    // buffer must replace the vertex buffer before the loop below.
    glBindBuffer(GL_ARRAY_BUFFER, gpu.InstanceVbo);
    glBufferData(GL_ARRAY_BUFFER, 0, nullptr, GL_STREAM_DRAW);
    // With 2 vec4s per instance the stride is 32 bytes and locations 5 and 6 read at offsets 0 and
    // 16.
    const auto instanceStride = static_cast<GLsizei>(instanceVec4s * 4 * static_cast<int>(sizeof(float)));
    for (int i = 0; i < instanceVec4s; ++i) {
        const auto location = static_cast<GLuint>(5 + i);
        glEnableVertexAttribArray(location);
        glVertexAttribPointer(location, 4, GL_FLOAT, GL_FALSE, instanceStride,
                              reinterpret_cast<const void*>(static_cast<std::uintptr_t>(16 * i)));
        glVertexAttribDivisor(location, 1);
    }
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    gpu.IndexCount = static_cast<std::int32_t>(mesh.Indices.size());
    return gpu;
}

void Draw(const InstancedModelMesh& mesh, const void* instanceData, std::size_t bytes, bool upload,
          std::size_t instances)
{
    // Without an upload the buffer keeps its previous contents, which must still cover the number
    // of instances drawn.
    if (upload) {
        glBindBuffer(GL_ARRAY_BUFFER, mesh.InstanceVbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), instanceData, GL_STREAM_DRAW);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    }
    glBindVertexArray(mesh.Vao);
    glDrawElementsInstanced(GL_TRIANGLES, mesh.IndexCount, GL_UNSIGNED_INT, nullptr, static_cast<GLsizei>(instances));
}

void Delete(const InstancedModelMesh& mesh)
{
    glDeleteVertexArrays(1, &mesh.Vao);
    glDeleteBuffers(1, &mesh.Vbo);
    glDeleteBuffers(1, &mesh.Ebo);
    glDeleteBuffers(1, &mesh.InstanceVbo);
}

std::string LitFragmentSource(std::string_view head, std::string_view main)
{
    std::string text(head);
    text.append(SceneLighting::ShaderSource);
    text.append(ScreenDoorDither::ShaderSource);
    text.append(main);
    return text;
}

} // namespace InstancedModelMeshes

const InstancedModelMesh& InstancedModelCache::MeshFor(std::uint32_t key)
{
    if (const auto found = m_meshes.find(key); found != m_meshes.end())
        return found->second;
    // Map nodes do not move on insertion, so returned references stay valid until Dispose clears
    // the map.
    return m_meshes.emplace(key, m_upload(m_build(key))).first->second;
}

void InstancedModelCache::Dispose()
{
    for (const auto& [key, mesh] : m_meshes)
        InstancedModelMeshes::Delete(mesh);
    m_meshes.clear();
}

} // namespace Kestrelmoor::Client::Rendering
