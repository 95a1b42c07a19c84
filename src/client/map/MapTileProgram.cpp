/*
 * Draws map tiles by stretching one static unit square over a pixel rectangle for each tile. Begin
 * sets the state and uniforms that hold for a whole pass, Draw changes just the texture and the
 * rectangle, and End restores culling and the depth test. Draw relies on the program, vertex array
 * and texture unit that Begin selected, so it belongs between the two.
 */
#include "client/map/MapTileProgram.hpp"

#include <array>
#include <string_view>

#include <epoxy/gl.h>

namespace Kestrelmoor::Client {

namespace {

// Pixel y grows downward but clip-space y grows upward, hence the negated ndc.y. In an 800x600
// viewport pixel (0, 0) becomes ndc (-1, -1) and lands at (-1, 1), the top left.
constexpr std::string_view MapTileVertex = R"GLSL(#version 330 core
layout(location = 0) in vec2 aPos;
uniform vec2 uViewport;
uniform vec4 uRect;
out vec2 vUv;

void main()
{
    vec2 px = uRect.xy + aPos * uRect.zw;
    vec2 ndc = px / uViewport * 2.0 - 1.0;
    gl_Position = vec4(ndc.x, -ndc.y, 0.0, 1.0);
    vUv = aPos;
}
)GLSL";

constexpr std::string_view MapTileFragment = R"GLSL(#version 330 core
uniform sampler2D uTile;
in vec2 vUv;
out vec4 fragColor;

void main()
{
    fragColor = vec4(texture(uTile, vUv).rgb, 1.0);
}
)GLSL";

constexpr std::array<float, 12> UnitSquare{0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f};

} // namespace

MapTileProgram::MapTileProgram()
    : m_program(MapTileVertex, MapTileFragment, "maptile"),
      m_buffer(Rendering::GlBuffer::Create()),
      m_vertexArray(Rendering::GlVertexArray::Create())
{
    // The vertex array must be bound first and the buffer before glVertexAttribPointer, which
    // records the buffer bound at that moment.
    glBindVertexArray(m_vertexArray.Get());
    glBindBuffer(GL_ARRAY_BUFFER, m_buffer.Get());
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(UnitSquare)), UnitSquare.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 2 * sizeof(float), nullptr);
    glBindVertexArray(0);
}

std::span<const float> MapTileProgram::UnitQuad()
{
    return UnitSquare;
}

void MapTileProgram::Begin(float width, float height)
{
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glUseProgram(m_program.Handle());
    glUniform2f(m_program.Location("uViewport"), width, height);
    glUniform1i(m_program.Location("uTile"), 0);
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(m_vertexArray.Get());
}

void MapTileProgram::Draw(std::uint32_t texture, float x, float y, float size)
{
    glBindTexture(GL_TEXTURE_2D, texture);
    glUniform4f(m_program.Location("uRect"), x, y, size, size);
    glDrawArrays(GL_TRIANGLES, 0, 6);
}

void MapTileProgram::End()
{
    glBindVertexArray(0);
    glEnable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
}

void MapTileProgram::Dispose()
{
    m_vertexArray.Reset();
    m_buffer.Reset();
    m_program.Dispose();
}

} // namespace Kestrelmoor::Client
