#pragma once

#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "client/text/BitmapFont5x7.hpp"
#include "client/ui/HudBatch.hpp"

namespace Kestrelmoor::Tests {

// One vertex of a batch, read back from its eight floats.
struct BatchVertex {
    glm::vec2 Pos;
    glm::vec2 Uv;
    glm::vec4 Color;
};

// A run of six vertices read as the quad PushQuad writes: top-left corner, size, atlas rectangle.
struct BatchQuad {
    float X, Y, W, H;
    float UMin, VMin, UMax, VMax;
    glm::vec4 Color;

    bool IsSolid() const { return UMin == Client::BitmapFont5x7::SolidU && UMax == Client::BitmapFont5x7::SolidU; }
    // The font cell a glyph quad samples.
    int Cell() const { return static_cast<int>(UMin * Client::BitmapFont5x7::AtlasWidth / 6.0f + 0.5f); }
};

inline std::vector<BatchVertex> VerticesOf(const Client::HudBatch& batch)
{
    std::vector<BatchVertex> out;
    const auto f = batch.Vertices();
    for (std::size_t i = 0; i + 8 <= f.size(); i += 8)
        out.push_back({{f[i], f[i + 1]}, {f[i + 2], f[i + 3]}, {f[i + 4], f[i + 5], f[i + 6], f[i + 7]}});
    return out;
}

inline std::vector<BatchQuad> QuadsOf(const Client::HudBatch& batch)
{
    const std::vector<BatchVertex> v = VerticesOf(batch);
    std::vector<BatchQuad> out;
    for (std::size_t i = 0; i + 6 <= v.size(); i += 6)
        out.push_back({v[i].Pos.x, v[i].Pos.y, v[i + 2].Pos.x - v[i].Pos.x, v[i + 2].Pos.y - v[i].Pos.y, v[i].Uv.x,
                       v[i].Uv.y, v[i + 2].Uv.x, v[i + 2].Uv.y, v[i].Color});
    return out;
}

// The glyph quads of a batch (everything that samples the font rather than the solid texel).
inline std::vector<BatchQuad> GlyphQuadsOf(const Client::HudBatch& batch)
{
    std::vector<BatchQuad> out;
    for (const BatchQuad& q : QuadsOf(batch))
        if (!q.IsSolid())
            out.push_back(q);
    return out;
}

// One line of text read back from the glyph quads of a batch: the position of its first glyph, its
// colour and its characters, a gap of whole advances read as spaces (leading spaces cannot be
// seen) and a glyph the font lacks read as '~'.
struct TextRun {
    float X = 0.0f;
    float Y = 0.0f;
    glm::vec4 Color{0.0f};
    std::string Text;
};

// The lines drawn at one text scale, in drawing order: glyph quads of that scale's size that follow
// each other on one row, in one colour, whole advances apart.
inline std::vector<TextRun> TextRunsOf(const Client::HudBatch& batch, float scale)
{
    const float w = std::nearbyint(5.0f * scale);
    const float h = std::nearbyint(7.0f * scale);
    const float advance = 6.0f * scale;
    std::vector<TextRun> runs;
    float lastX = 0.0f;
    bool open = false;
    for (const BatchQuad& q : GlyphQuadsOf(batch)) {
        if (q.W != w || q.H != h) {
            open = false;
            continue;
        }
        const char c = q.Cell() == 0 ? '~' : static_cast<char>(q.Cell() + 32);
        if (open) {
            TextRun& run = runs.back();
            const float steps = (q.X - lastX) / advance;
            const float whole = std::nearbyint(steps);
            if (q.Y == run.Y && q.Color == run.Color && whole >= 1.0f &&
                std::abs(q.X - lastX - whole * advance) <= 1.0f) {
                run.Text.append(static_cast<std::size_t>(whole) - 1, ' ');
                run.Text.push_back(c);
                lastX = q.X;
                continue;
            }
        }
        runs.push_back({q.X, q.Y, q.Color, std::string(1, c)});
        lastX = q.X;
        open = true;
    }
    return runs;
}

// The texts of TextRunsOf alone.
inline std::vector<std::string> TextsOf(const Client::HudBatch& batch, float scale)
{
    std::vector<std::string> out;
    for (const TextRun& run : TextRunsOf(batch, scale))
        out.push_back(run.Text);
    return out;
}

// A batch that can be emptied between cases, as Begin does.
class TestBatch : public Client::HudBatch {
public:
    using Client::HudBatch::Clear;
};

} // namespace Kestrelmoor::Tests
