/*
 * Uploads the batch collected since Begin and draws it as textured, blended triangles with a
 * single program. The constructor creates the font texture and records the vertex layout once;
 * Begin stores the viewport size and empties the list, and End turns the list into one draw call.
 * The vertex layout is shared by HudBatch::PushVertex, the attribute pointers and the shader
 * inputs, so these must change together.
 */
#include "client/ui/HudRenderer.hpp"

#include <cstddef>
#include <vector>

#include <epoxy/gl.h>

#include "client/rendering/GlState.hpp"
#include "client/text/BitmapFont5x7.hpp"

namespace Kestrelmoor::Client {

namespace {

// In an 800 x 600 viewport pixel (0, 0) goes to clip position (-1, 1) and (800, 600) to (1, -1).
constexpr std::string_view VertexText = R"GLSL(#version 330 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform vec2 uViewport;
out vec2 vUv;
out vec4 vColor;

void main()
{
    // Pixels with the origin top-left and y down to clip space with y up.
    vec2 ndc = aPos / uViewport * 2.0 - 1.0;
    gl_Position = vec4(ndc.x, -ndc.y, 0.0, 1.0);
    vUv = aUv;
    vColor = aColor;
}
)GLSL";

// The product tints glyph texels with the vertex colour; solid shapes sample white and keep their
// own colour.
constexpr std::string_view FragmentText = R"GLSL(#version 330 core
uniform sampler2D uFont;
in vec2 vUv;
in vec4 vColor;
out vec4 fragColor;

void main()
{
    fragColor = vColor * texture(uFont, vUv);
}
)GLSL";

// 8 floats of 4 bytes: 32 bytes from one vertex to the next.
constexpr GLsizei Stride = HudBatch::FloatsPerVertex * sizeof(float);

} // namespace

std::string_view HudRenderer::VertexSource()
{
    return VertexText;
}

std::string_view HudRenderer::FragmentSource()
{
    return FragmentText;
}

HudRenderer::HudRenderer()
    : m_program(VertexText, FragmentText, "hud"),
      m_fontTexture(Rendering::GlTexture::Create()),
      m_vertexBuffer(Rendering::GlBuffer::Create()),
      m_vertexArray(Rendering::GlVertexArray::Create())
{
    const std::vector<std::uint8_t> atlas = BitmapFont5x7::BuildAtlasRgba();
    glBindTexture(GL_TEXTURE_2D, m_fontTexture.Get());
    // Rows of 2,208 bytes are 4-aligned, so the default unpack alignment reads them as stored.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, BitmapFont5x7::AtlasWidth, BitmapFont5x7::AtlasHeight, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, atlas.data());
    // Only level 0 is uploaded, and the default minification filter expects mipmaps, so without
    // this the texture would be incomplete. Nearest sampling also keeps neighbouring cells from
    // bleeding into a glyph.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

    glBindVertexArray(m_vertexArray.Get());
    // Must be bound before the glVertexAttribPointer calls, which record the current array buffer
    // in the vertex array.
    glBindBuffer(GL_ARRAY_BUFFER, m_vertexBuffer.Get());
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, Stride, reinterpret_cast<const void*>(0));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, Stride, reinterpret_cast<const void*>(2 * sizeof(float)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, Stride, reinterpret_cast<const void*>(4 * sizeof(float)));
    glBindVertexArray(0);
}

void HudRenderer::Begin(int framebufferWidth, int framebufferHeight)
{
    m_viewportWidth = static_cast<float>(framebufferWidth);
    m_viewportHeight = static_cast<float>(framebufferHeight);
    Clear();
}

void HudRenderer::End()
{
    const std::span<const float> vertices = Vertices();
    // A program handle of 0 skips the draw just as an empty batch does.
    if (vertices.empty() || m_program.Handle() == 0)
        return;

    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    // The program has to be in use before the glUniform calls, which write to the current program.
    glUseProgram(m_program.Handle());
    glUniform2f(m_program.Location("uViewport"), m_viewportWidth, m_viewportHeight);
    // Sampler value 0 means texture unit GL_TEXTURE0, where the font is bound next.
    glUniform1i(m_program.Location("uFont"), 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, m_fontTexture.Get());

    glBindVertexArray(m_vertexArray.Get());
    // The vertex array does not bring back the GL_ARRAY_BUFFER binding, and glBufferData writes to
    // whatever is bound there.
    glBindBuffer(GL_ARRAY_BUFFER, m_vertexBuffer.Get());
    // New storage every batch: the driver need not wait for the previous draw to finish reading.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size_bytes()), vertices.data(), GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(VertexCount()));
    glBindVertexArray(0);

    glDisable(GL_BLEND);
    Rendering::GlState::EnableSceneDefaults();
}

void HudRenderer::Dispose()
{
    m_vertexArray.Reset();
    m_vertexBuffer.Reset();
    m_fontTexture.Reset();
    m_program.Dispose();
}

} // namespace Kestrelmoor::Client
