#pragma once

#include <cstddef>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "client/ui/BitmapFont5x7.hpp"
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

// A batch that can be emptied between cases, as Begin does.
class TestBatch : public Client::HudBatch {
public:
    using Client::HudBatch::Clear;
};

} // namespace Kestrelmoor::Tests
