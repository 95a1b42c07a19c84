#pragma once

#include <cstdint>
#include <span>

#include "client/map/MapOverlay.hpp"
#include "client/rendering/GlHandle.hpp"
#include "client/rendering/ShaderProgram.hpp"

namespace Kestrelmoor::Client {

// The "maptile" program: one tile texture over a screen rectangle given in pixels with the origin
// top-left, drawn from a static unit quad. Main thread with the GL context current.
class MapTileProgram final : public IMapTileDrawer {
public:
    // Builds the program (a compile or link failure throws out of here) and the quad.
    MapTileProgram();

    // Depth test and face culling off, the program and the quad bound, texture unit 0 active.
    void Begin(float width, float height) override;
    void Draw(std::uint32_t texture, float x, float y, float size) override;
    // Unbinds the quad and turns culling and the depth test back on.
    void End() override;
    // Deletes the vertex array, the buffer and the program; safe twice.
    void Dispose() override;

    // Two triangles of the unit square, the quad every tile is drawn from.
    static std::span<const float> UnitQuad();

private:
    Rendering::ShaderProgram m_program;
    Rendering::GlBuffer m_buffer;
    Rendering::GlVertexArray m_vertexArray;
};

} // namespace Kestrelmoor::Client
