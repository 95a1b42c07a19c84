/*
 * Copies a chunk's processor-side mesh into GL buffers and draws it from there. The constructor
 * gives each list that has indices its own vertex array and two buffers, and the draw methods bind
 * that array and issue one indexed call. A list without indices gets no GL objects, and its index
 * count of 0 is what makes Draw skip it. Dispose returns the lists to that state.
 */
#include "client/rendering/ChunkMeshGpu.hpp"

#include <cstddef>

#include <epoxy/gl.h>

#include "client/rendering/GlThread.hpp"

namespace Kestrelmoor::Client::Rendering {

ChunkMeshGpu::ChunkMeshGpu(const ChunkMeshData& mesh)
{
    KESTRELMOOR_ASSERT_GL_THREAD();
    Upload(m_opaque, mesh.OpaqueVertices, mesh.OpaqueIndices);
    Upload(m_transparent, mesh.TransparentVertices, mesh.TransparentIndices);
    Upload(m_water, mesh.WaterVertices, mesh.WaterIndices);
    m_byteSize = BytesFor(mesh);
}

std::int64_t ChunkMeshGpu::BytesFor(const ChunkMeshData& mesh)
{
    const auto listBytes = [](const std::vector<MeshVertex>& v, const std::vector<std::uint32_t>& i) {
        // Vertices without indices count as 0, because Upload skips such a list. One quad with 4
        // vertices and 6 indices takes 4 x 8 + 6 x 4 = 56 bytes.
        return i.empty() ? std::int64_t{0}
                         : static_cast<std::int64_t>(v.size()) * 8 + static_cast<std::int64_t>(i.size()) * 4;
    };
    return listBytes(mesh.OpaqueVertices, mesh.OpaqueIndices) +
           listBytes(mesh.TransparentVertices, mesh.TransparentIndices) +
           listBytes(mesh.WaterVertices, mesh.WaterIndices);
}

void ChunkMeshGpu::Upload(List& list, std::span<const MeshVertex> vertices, std::span<const std::uint32_t> indices)
{
    if (indices.empty())
        return;
    list.VertexArray = GlVertexArray::Create();
    // Bound before the buffers, since a vertex array records the element buffer bound while it is
    // current.
    glBindVertexArray(list.VertexArray.Get());
    list.Vertices = GlBuffer::Create();
    glBindBuffer(GL_ARRAY_BUFFER, list.Vertices.Get());
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size_bytes()), vertices.data(), GL_STATIC_DRAW);
    list.Indices = GlBuffer::Create();
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, list.Indices.Get());
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size_bytes()), indices.data(),
                 GL_STATIC_DRAW);
    // Five integer attributes over the 8-byte vertex, none normalised or turned into floats.
    struct Attribute {
        GLuint Location;
        GLint Size;
        GLenum Type;
        std::size_t Offset;
    };
    constexpr Attribute attributes[] = {
        {0, 3, GL_UNSIGNED_BYTE, offsetof(MeshVertex, X)},
        {1, 1, GL_UNSIGNED_BYTE, offsetof(MeshVertex, Normal)},
        {2, 1, GL_UNSIGNED_SHORT, offsetof(MeshVertex, Material)},
        {3, 1, GL_UNSIGNED_BYTE, offsetof(MeshVertex, Ao)},
        {4, 1, GL_UNSIGNED_BYTE, offsetof(MeshVertex, Flags)},
    };
    for (const Attribute& a : attributes) {
        glEnableVertexAttribArray(a.Location);
        // Captures the buffer now bound to GL_ARRAY_BUFFER, so the vertex buffer must still be
        // bound here. The integer variant of the call keeps material numbers and flags exact.
        glVertexAttribIPointer(a.Location, a.Size, a.Type, sizeof(MeshVertex),
                               reinterpret_cast<const void*>(static_cast<std::uintptr_t>(a.Offset)));
    }
    // Unbound so that a later element buffer binding does not change this chunk's array.
    glBindVertexArray(0);
    list.IndexCount = static_cast<std::int32_t>(indices.size());
}

void ChunkMeshGpu::Draw(const List& list)
{
    if (list.IndexCount == 0)
        return;
    // The array stays bound afterwards; the caller unbinds once after its whole loop.
    glBindVertexArray(list.VertexArray.Get());
    glDrawElements(GL_TRIANGLES, list.IndexCount, GL_UNSIGNED_INT, nullptr);
}

void ChunkMeshGpu::Dispose()
{
    KESTRELMOOR_ASSERT_GL_THREAD();
    for (List* list : {&m_opaque, &m_transparent, &m_water}) {
        list->VertexArray.Reset();
        list->Vertices.Reset();
        list->Indices.Reset();
        list->IndexCount = 0;
    }
}

} // namespace Kestrelmoor::Client::Rendering
