/*
 * Draws square map tiles with a shader pair that discards pixels beyond a disc and darkens those
 * outside a border rectangle. The constructor uploads one quad that every tile reuses. Begin sets
 * the GL state and the uniforms shared by the pass, then each Draw changes just the texture and
 * rectangle. Draw relies on the program, vertex array and texture unit that Begin left current, so
 * nothing may rebind them before End.
 */
#include "client/map/MinimapTileProgram.hpp"

#include <cmath>
#include <string>
#include <string_view>

#include <epoxy/gl.h>

#include "client/map/MapTileProgram.hpp"

namespace Kestrelmoor::Client {

namespace {

// Stretches the unit quad over uRect in pixels counted from the top-left, then negates y because
// clip space points up: pixel (0, 0) lands at (-1, 1).
constexpr std::string_view MinimapTileVertex = R"GLSL(#version 330 core
layout(location = 0) in vec2 aPos;
uniform vec2 uViewport;
uniform vec4 uRect;
out vec2 vUv;
out vec2 vScreenPx;

void main()
{
    vec2 px = uRect.xy + aPos * uRect.zw;
    vec2 ndc = px / uViewport * 2.0 - 1.0;
    gl_Position = vec4(ndc.x, -ndc.y, 0.0, 1.0);
    vUv = aPos;
    vScreenPx = px;
}
)GLSL";

// The position from the vertex stage and uCenter must share the top-left pixel space. A pixel
// exactly on the radius or a border edge counts as inside. uBorderOn has to gate the shading,
// because the default zero corners would put nearly the whole screen outside.
constexpr std::string_view MinimapTileFragment = R"GLSL(#version 330 core
uniform sampler2D uTile;
uniform vec2 uCenter;
uniform float uRadius;
uniform float uBorderOn;
uniform vec2 uBorderMin;
uniform vec2 uBorderMax;
uniform float uOutsideShade;
in vec2 vUv;
in vec2 vScreenPx;
out vec4 fragColor;

void main()
{
    if (distance(vScreenPx, uCenter) > uRadius)
        discard;
    vec3 rgb = texture(uTile, vUv).rgb;
    bool outside = vScreenPx.x < uBorderMin.x || vScreenPx.x > uBorderMax.x || vScreenPx.y < uBorderMin.y ||
                   vScreenPx.y > uBorderMax.y;
    if (uBorderOn > 0.5 && outside)
        rgb *= uOutsideShade;
    fragColor = vec4(rgb, 1.0);
}
)GLSL";

} // namespace

MinimapTileProgram::MinimapTileProgram()
    : m_program(MinimapTileVertex, MinimapTileFragment, "minimaptile"),
      m_buffer(Rendering::GlBuffer::Create()),
      m_vertexArray(Rendering::GlVertexArray::Create())
{
    const std::span<const float> quad = MapTileProgram::UnitQuad();
    // Bound before the attribute calls, because the vertex array records the layout and the buffer
    // current at glVertexAttribPointer.
    glBindVertexArray(m_vertexArray.Get());
    glBindBuffer(GL_ARRAY_BUFFER, m_buffer.Get());
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(quad.size_bytes()), quad.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 2 * sizeof(float), nullptr);
    glBindVertexArray(0);
}

void MinimapTileProgram::Begin(const Pass& pass)
{
    // GL's window origin is the bottom-left corner; the panel is given from the top.
    glEnable(GL_SCISSOR_TEST);
    // With Height 720, PanelY 458 and PanelSize 240, the scissor's lower edge is at 22.
    glScissor(static_cast<GLint>(std::lround(pass.PanelX)),
              static_cast<GLint>(std::lround(pass.Height - pass.PanelY - pass.PanelSize)),
              static_cast<GLsizei>(std::lround(pass.PanelSize)), static_cast<GLsizei>(std::lround(pass.PanelSize)));
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glUseProgram(m_program.Handle());
    glUniform2f(m_program.Location("uViewport"), pass.Width, pass.Height);
    glUniform2f(m_program.Location("uCenter"), pass.DiscCentre.x, pass.DiscCentre.y);
    glUniform1f(m_program.Location("uRadius"), pass.Radius);
    glUniform1f(m_program.Location("uBorderOn"), pass.BorderOn ? 1.0f : 0.0f);
    glUniform2f(m_program.Location("uBorderMin"), pass.BorderMin.x, pass.BorderMin.y);
    glUniform2f(m_program.Location("uBorderMax"), pass.BorderMax.x, pass.BorderMax.y);
    glUniform1f(m_program.Location("uOutsideShade"), OutsideBorderShade);
    glUniform1i(m_program.Location("uTile"), 0);
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(m_vertexArray.Get());
}

void MinimapTileProgram::Draw(std::uint32_t texture, float x, float y, float size)
{
    glBindTexture(GL_TEXTURE_2D, texture);
    glUniform4f(m_program.Location("uRect"), x, y, size, size);
    glDrawArrays(GL_TRIANGLES, 0, 6);
}

void MinimapTileProgram::End()
{
    glBindVertexArray(0);
    // Set outright, not restored from values saved in Begin.
    glEnable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_SCISSOR_TEST);
}

void MinimapTileProgram::Dispose()
{
    m_vertexArray.Reset();
    m_buffer.Reset();
    m_program.Dispose();
}

} // namespace Kestrelmoor::Client
