/*
 * Turns rectangles, triangles, discs, lines and text into triangles appended to one vertex list.
 * Solid shapes give the same solid-texel coordinate at each corner, so the texture leaves their
 * colour alone, while text maps each quad onto a glyph cell of the atlas. The list grows in
 * PushVertex, and append order is draw order: a panel has to be appended before the text that lies
 * on it.
 */
#include "client/ui/HudBatch.hpp"

#include <cmath>
#include <numbers>

#include "client/text/BitmapFont5x7.hpp"
#include "client/text/HudText.hpp"
#include "core/Utf16.hpp"

namespace Kestrelmoor::Client {

namespace {

constexpr float SolidU = BitmapFont5x7::SolidU;
constexpr float SolidV = BitmapFont5x7::SolidV;
constexpr float AtlasWidth = static_cast<float>(BitmapFont5x7::AtlasWidth);
constexpr float GlyphV = static_cast<float>(BitmapFont5x7::GlyphRows) / static_cast<float>(BitmapFont5x7::AtlasHeight);

} // namespace

void HudBatch::Quad(float x, float y, float w, float h, const glm::vec4& color)
{
    PushQuad(x, y, w, h, SolidU, SolidV, SolidU, SolidV, color);
}

void HudBatch::Triangle(glm::vec2 a, glm::vec2 b, glm::vec2 c, const glm::vec4& color)
{
    PushVertex(a.x, a.y, SolidU, SolidV, color);
    PushVertex(b.x, b.y, SolidU, SolidV, color);
    PushVertex(c.x, c.y, SolidU, SolidV, color);
}

void HudBatch::DiscFan(glm::vec2 centre, float radius, int segments, const glm::vec4& color)
{
    // Keeps a zero or negative count out of the division below.
    if (segments <= 0)
        return;
    const float step = 2.0f * std::numbers::pi_v<float> / static_cast<float>(segments);
    glm::vec2 previous = centre + glm::vec2(radius, 0.0f);
    for (int i = 1; i <= segments; ++i) {
        // The last step, i == segments, comes to a full turn and closes the rim.
        const float angle = step * static_cast<float>(i);
        const glm::vec2 next = centre + radius * glm::vec2(std::cos(angle), std::sin(angle));
        Triangle(centre, previous, next, color);
        previous = next;
    }
}

void HudBatch::Line(float x0, float y0, float x1, float y1, float thickness, const glm::vec4& color)
{
    const float dx = x1 - x0;
    const float dy = y1 - y0;
    const float length = std::sqrt(dx * dx + dy * dy);
    // Written as a negation so that a length that is not a number returns too.
    if (!(length >= 0.001f))
        return;
    // Half the thickness along the segment's unit normal: from (0, 0) to (10, 0) with thickness 2,
    // n is (0, 1) and the band covers y from -1 to 1.
    const glm::vec2 n(-dy / length * thickness * 0.5f, dx / length * thickness * 0.5f);
    const glm::vec2 p0(x0, y0);
    const glm::vec2 p1(x1, y1);
    Triangle(p0 + n, p1 + n, p1 - n, color);
    Triangle(p0 + n, p1 - n, p0 - n, color);
}

void HudBatch::Text(float x, float y, std::string_view text, float scale, const glm::vec4& color)
{
    // At scale 1.8 the box is 9 x 13 pixels but the advance stays 10.8, so glyphs land at x, x +
    // 11 and x + 22 for a whole-number x.
    const float glyphWidth = HudText::Round(5.0f * scale);
    const float glyphHeight = HudText::Round(7.0f * scale);
    const float advance = HudText::Advance * scale;
    float penX = x;
    float penY = y;
    Core::ForEachUtf16Unit(text, [&](char16_t code) {
        if (code == u'\n') {
            penY += HudText::LinePitch * scale;
            penX = x;
            return;
        }
        if (code != u' ') {
            const int cell = BitmapFont5x7::CellIndexOf(code);
            const float u0 = static_cast<float>(BitmapFont5x7::CellPitch * cell);
            PushQuad(HudText::Round(penX), HudText::Round(penY), glyphWidth, glyphHeight, u0 / AtlasWidth, 0.0f,
                     (u0 + static_cast<float>(BitmapFont5x7::GlyphColumns)) / AtlasWidth, GlyphV, color);
        }
        penX += advance;
    });
}

void HudBatch::PushVertex(float x, float y, float u, float v, const glm::vec4& color)
{
    // This order of floats must match the attribute offsets set up in HudRenderer's constructor.
    m_vertices.insert(m_vertices.end(), {x, y, u, v, color.r, color.g, color.b, color.a});
}

void HudBatch::PushQuad(float x, float y, float w, float h, float uMin, float vMin, float uMax, float vMax,
                        const glm::vec4& color)
{
    // Two triangles share the diagonal from top-left to bottom-right; its corners are repeated
    // because the batch is drawn without indices.
    PushVertex(x, y, uMin, vMin, color);
    PushVertex(x + w, y, uMax, vMin, color);
    PushVertex(x + w, y + h, uMax, vMax, color);
    PushVertex(x, y, uMin, vMin, color);
    PushVertex(x + w, y + h, uMax, vMax, color);
    PushVertex(x, y + h, uMin, vMax, color);
}

} // namespace Kestrelmoor::Client
