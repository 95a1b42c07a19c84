#pragma once

#include <cstdint>

#include "client/rendering/FarTileMesh.hpp"
#include "client/rendering/GlHandle.hpp"

namespace Kestrelmoor::Client::Rendering {

// One far tile's mesh on the GPU: a vertex array over one vertex and one index buffer (static
// draw), drawn in three ranges: terrain, water, shells. GL thread only.
class FarTileMeshGpu {
public:
    explicit FarTileMeshGpu(const FarTileMesh& mesh);

    std::int32_t TerrainIndexCount() const { return m_terrain; }
    std::int32_t WaterIndexCount() const { return m_water; }
    std::int32_t ShellIndexCount() const { return m_shells; }
    std::int32_t VertexCount() const { return m_vertexCount; }
    float MinY() const { return m_minY; }
    float MaxY() const { return m_maxY; }

    // Bind the vertex array and draw the range as triangles; nothing for an empty range.
    void DrawTerrain() const { Draw(0, m_terrain); }
    void DrawWater() const { Draw(m_terrain, m_water); }
    void DrawShells() const { Draw(m_terrain + m_water, m_shells); }

    // Deletes the three GL objects now; safe twice.
    void Dispose();

private:
    void Draw(std::int32_t first, std::int32_t count) const;

    GlVertexArray m_vertexArray;
    GlBuffer m_vertices;
    GlBuffer m_indices;
    std::int32_t m_terrain = 0;
    std::int32_t m_water = 0;
    std::int32_t m_shells = 0;
    std::int32_t m_vertexCount = 0;
    float m_minY = 0.0f;
    float m_maxY = 0.0f;
};

} // namespace Kestrelmoor::Client::Rendering
