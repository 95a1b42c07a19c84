#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "client/rendering/GlHandle.hpp"
#include "client/rendering/ShaderProgram.hpp"

namespace Kestrelmoor::Client::Rendering {

// The voxel sign of a word (VoxelLogo) in the 3-D scene: white cells sun-lit by day whose windows
// light one by one as night falls, a black outline, a third of the scene's fog and an ordered-dither
// dissolve. Built once into one static buffer and drawn with one call in the opaque pass. Main
// thread, GL context current.
class VoxelLogoRenderer {
public:
    static constexpr int FloatsPerVertex = 8; // position 3, normal 3, kind, threshold
    static constexpr int VerticesPerBox = 36;

    // The sign's vertices: one box per letter sub-cell, then one per outline cell.
    static std::vector<float> BuildVertices(std::string_view text);
    // The six faces of the box x..x+size, y..y+size, z 0..2.
    static void AppendCube(std::vector<float>& out, float x, float y, float size, float kind, float threshold);
    // Two triangles (p0, p1, p2) and (p0, p2, p3) with the face's normal, kind and threshold.
    static void AppendQuad(std::vector<float>& out, const glm::vec3& p0, const glm::vec3& p1, const glm::vec3& p2,
                           const glm::vec3& p3, const glm::vec3& normal, float kind, float threshold);

    static std::string_view VertexSource();
    static std::string_view FragmentSource();

    // Builds the "voxellogo" program (a build failure throws) and uploads the word's sign.
    explicit VoxelLogoRenderer(std::string_view text);

    // origin: the sign's origin relative to the eye (voxels); right: unit horizontal direction of
    // the text; scale: voxels per dot; sunDirection towards the sun; daylight 0 night .. 1 day;
    // fade 1 present .. 0 dissolved. Sets its program and vertex array only: depth test and
    // culling are the caller's.
    void Draw(const glm::mat4& viewProjection, const glm::vec3& origin, const glm::vec3& right, float scale,
              const glm::vec3& sunDirection, float daylight, const glm::vec3& fogColor, float fogStart, float fogEnd,
              float fade);

    // Deletes the vertex array, the vertex buffer and the program; safe twice.
    void Dispose();

    int VertexCount() const { return m_vertexCount; }
    int WidthInDots() const { return m_widthInDots; }
    std::uint32_t VertexArray() const { return m_vertexArray.Get(); }

private:
    ShaderProgram m_program;
    GlBuffer m_vertexBuffer;
    GlVertexArray m_vertexArray;
    int m_vertexCount = 0;
    int m_widthInDots = 0;
};

} // namespace Kestrelmoor::Client::Rendering
