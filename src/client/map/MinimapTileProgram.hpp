#pragma once

#include <cstdint>

#include "client/map/MinimapRenderer.hpp"
#include "client/rendering/GlHandle.hpp"
#include "client/rendering/ShaderProgram.hpp"

namespace Kestrelmoor::Client {

// The "minimaptile" program: the map-tile quad of the full map, cut to the minimap's disc, with
// the texels outside the border square darkened to 35 %; the pass is scissored to the panel.
// Main thread with the GL context current.
class MinimapTileProgram final : public IMinimapTileDrawer {
public:
    static constexpr float OutsideBorderShade = 0.35f;

    // Builds the program (a compile or link failure throws out of here) and the quad.
    MinimapTileProgram();

    // Scissor on over the panel (GL window coordinates), depth test and culling off, the program
    // with the pass's uniforms and the quad bound, texture unit 0 active.
    void Begin(const Pass& pass) override;
    void Draw(std::uint32_t texture, float x, float y, float size) override;
    // Culling and the depth test back on, the scissor test off.
    void End() override;
    // Deletes the vertex array, the buffer and the program; safe twice.
    void Dispose() override;

private:
    Rendering::ShaderProgram m_program;
    Rendering::GlBuffer m_buffer;
    Rendering::GlVertexArray m_vertexArray;
};

} // namespace Kestrelmoor::Client
