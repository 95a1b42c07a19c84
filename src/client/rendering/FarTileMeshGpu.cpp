/*
 * Uploads one far-tile mesh into GL buffers and draws ranges of its index list. The constructor
 * copies the vertices and indices and records their layout in a vertex array, keeping only counts
 * and height bounds on the CPU side. Draw needs nothing but that vertex array bound. Construction
 * and disposal belong on the GL thread.
 */
#include "client/rendering/FarTileMeshGpu.hpp"

#include <cstddef>
#include <cstdint>

#include <epoxy/gl.h>

#include "client/rendering/GlThread.hpp"

namespace Kestrelmoor::Client::Rendering {

FarTileMeshGpu::FarTileMeshGpu(const FarTileMesh& mesh)
    : m_terrain(mesh.TerrainIndexCount),
      m_water(mesh.WaterIndexCount),
      m_shells(mesh.ShellIndexCount()),
      m_vertexCount(static_cast<std::int32_t>(mesh.Vertices.size())),
      m_minY(mesh.MinY),
      m_maxY(mesh.MaxY)
{
    KESTRELMOOR_ASSERT_GL_THREAD();
    m_vertexArray = GlVertexArray::Create();
    glBindVertexArray(m_vertexArray.Get());
    m_vertices = GlBuffer::Create();
    glBindBuffer(GL_ARRAY_BUFFER, m_vertices.Get());
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.Vertices.size() * sizeof(FarVertex)),
                 mesh.Vertices.data(), GL_STATIC_DRAW);
    m_indices = GlBuffer::Create();
    // The vertex array records this binding, so it must already be bound here; Draw then finds the
    // indices without binding them again.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_indices.Get());
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.Indices.size() * sizeof(std::uint32_t)),
                 mesh.Indices.data(), GL_STATIC_DRAW);
    // Position as three plain floats; face id and material as integers.
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(FarVertex), nullptr);
    glEnableVertexAttribArray(1);
    // The integer variant hands the shader the face id unconverted, so the input there must be an
    // integer type.
    glVertexAttribIPointer(1, 1, GL_UNSIGNED_BYTE, sizeof(FarVertex),
                           reinterpret_cast<const void*>(static_cast<std::uintptr_t>(offsetof(FarVertex, Normal))));
    glEnableVertexAttribArray(2);
    glVertexAttribIPointer(2, 1, GL_UNSIGNED_SHORT, sizeof(FarVertex),
                           reinterpret_cast<const void*>(static_cast<std::uintptr_t>(offsetof(FarVertex, Material))));
    // Unbound so that a later index buffer binding does not alter this vertex array.
    glBindVertexArray(0);
}

void FarTileMeshGpu::Draw(std::int32_t first, std::int32_t count) const
{
    if (count <= 0)
        return;
    glBindVertexArray(m_vertexArray.Get());
    // `first` counts indices while GL expects a byte offset: 6 becomes 24. The vertex array stays
    // bound afterwards.
    glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_INT,
                   reinterpret_cast<const void*>(static_cast<std::uintptr_t>(first) * sizeof(std::uint32_t)));
}

void FarTileMeshGpu::Dispose()
{
    KESTRELMOOR_ASSERT_GL_THREAD();
    m_vertexArray.Reset();
    m_vertices.Reset();
    m_indices.Reset();
    // With the counts at zero, a Draw given one of them returns before touching GL.
    m_terrain = m_water = m_shells = m_vertexCount = 0;
}

} // namespace Kestrelmoor::Client::Rendering
