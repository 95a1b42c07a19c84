#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

namespace Kestrelmoor::Client {

// The vertex list of one 2-D batch and the shapes that fill it: separate triangles of 8 floats per
// vertex (x, y in framebuffer pixels with the origin top-left and y down; u, v in the font atlas;
// r, g, b, a straight alpha). Untextured shapes sample the atlas's solid white texel, so one draw
// call with one texture covers every mix of shapes and text. Pure CPU: HudRenderer uploads and
// draws it; overlays draw into it and can be checked without a GL context.
class HudBatch {
public:
    static constexpr int FloatsPerVertex = 8;

    // Solid rectangle with its top-left corner at (x, y).
    void Quad(float x, float y, float w, float h, const glm::vec4& color);
    // Solid triangle, vertices in the order given.
    void Triangle(glm::vec2 a, glm::vec2 b, glm::vec2 c, const glm::vec4& color);
    // Solid band of the given thickness centred on the segment, square ends flush with the end
    // points; nothing for a segment shorter than 0.001 pixel.
    void Line(float x0, float y0, float x1, float y1, float thickness, const glm::vec4& color);
    // A filled disc as a fan of `segments` triangles (centre, previous rim point, next rim point),
    // the rim starting at centre + (radius, 0) and turning towards +y.
    void DiscFan(glm::vec2 centre, float radius, int segments, const glm::vec4& color);
    // UTF-8 text in the 5x7 font, walked as UTF-16 code units, the first glyph's top-left corner at
    // (x, y). At scale s a glyph box is round(5s) x round(7s) pixels, every code unit (space
    // included) advances 6s and a line feed moves down 9s. Codes without a glyph draw the blank
    // cell with a normal advance. The pen is never rounded, so rounding does not accumulate.
    void Text(float x, float y, std::string_view text, float scale, const glm::vec4& color);

    // One raw vertex, for callers that build their own shapes (fans of discs).
    void PushVertex(float x, float y, float u, float v, const glm::vec4& color);
    // Six vertices of the rectangle (x, y, w, h) mapped onto the atlas rectangle (uMin, vMin)-(uMax, vMax).
    void PushQuad(float x, float y, float w, float h, float uMin, float vMin, float uMax, float vMax,
                  const glm::vec4& color);

    std::span<const float> Vertices() const { return m_vertices; }
    std::size_t VertexCount() const { return m_vertices.size() / FloatsPerVertex; }

protected:
    // Empties the list and keeps its capacity, so a steady HUD appends without reallocating.
    void Clear() { m_vertices.clear(); }

private:
    std::vector<float> m_vertices;
};

} // namespace Kestrelmoor::Client
