#pragma once

#include <cstdint>
#include <span>

#include "client/rendering/ChunkMeshData.hpp"
#include "client/rendering/GlHandle.hpp"

namespace Kestrelmoor::Client::Rendering {

// One chunk's meshes on the GPU: a vertex array with its vertex and index buffers for each of the
// opaque, transparent and water lists that has indices. Created, drawn and deleted on the GL
// thread only.
class ChunkMeshGpu {
public:
    // Uploads every list whose index array is not empty (static draw).
    explicit ChunkMeshGpu(const ChunkMeshData& mesh);

    // Vertices x 8 + indices x 4 over the uploaded lists.
    std::int64_t ByteSize() const { return m_byteSize; }

    // What uploading `mesh` makes resident, without uploading it.
    static std::int64_t BytesFor(const ChunkMeshData& mesh);

    std::int32_t OpaqueIndexCount() const { return m_opaque.IndexCount; }
    std::int32_t TransparentIndexCount() const { return m_transparent.IndexCount; }
    std::int32_t WaterIndexCount() const { return m_water.IndexCount; }

    // Bind the list's vertex array and draw its indices as triangles; nothing when it is empty.
    void DrawOpaque() const { Draw(m_opaque); }
    void DrawTransparent() const { Draw(m_transparent); }
    void DrawWater() const { Draw(m_water); }

    // Deletes every vertex array and buffer now; the counts become 0. Safe twice.
    void Dispose();

private:
    struct List {
        GlVertexArray VertexArray;
        GlBuffer Vertices;
        GlBuffer Indices;
        std::int32_t IndexCount = 0;
    };

    static void Upload(List& list, std::span<const MeshVertex> vertices, std::span<const std::uint32_t> indices);
    static void Draw(const List& list);

    List m_opaque;
    List m_transparent;
    List m_water;
    std::int64_t m_byteSize = 0;
};

} // namespace Kestrelmoor::Client::Rendering
