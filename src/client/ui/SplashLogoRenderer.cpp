/*
 * Decodes the embedded logo once, uploads it as a texture and draws it as a blended quad in pixel
 * coordinates. The constructor creates the GL objects and records the vertex layout; each Draw
 * then computes six vertices, refills the buffer and sets the state it needs. HeightForWidth
 * supplies the quad's height from the stored image size, so callers choose only the width. A GL
 * context must be current for construction, Draw and Dispose.
 */
#include "client/ui/SplashLogoRenderer.hpp"

#include <algorithm>
#include <string>

#include <epoxy/gl.h>
#include <stb_image.h>

#include "client/config/ProgramResources.hpp"
#include "client/rendering/GlState.hpp"
#include "core/Errors.hpp"

namespace Kestrelmoor::Client {

namespace {

// Positions arrive in pixels from the top left, while clip space has y upwards, hence the minus
// sign: pixel (0, 0) becomes ndc (-1, -1) and ends at (-1, 1), the top left corner. The text
// starts right at the opening bracket because #version must come first in a shader.
constexpr std::string_view SplashLogoVertexText = R"GLSL(#version 330 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
uniform vec2 uViewport;
out vec2 vUv;
void main()
{
    vec2 ndc = aPos / uViewport * 2.0 - 1.0;
    gl_Position = vec4(ndc.x, -ndc.y, 0.0, 1.0);
    vUv = aUv;
}
)GLSL";

// Only the alpha is scaled; the colour stays unmultiplied, which is what the GL_SRC_ALPHA blending
// in Draw expects.
constexpr std::string_view SplashLogoFragmentText = R"GLSL(#version 330 core
uniform sampler2D uTex;
uniform float uAlpha;
in vec2 vUv;
out vec4 fragColor;
void main()
{
    vec4 t = texture(uTex, vUv);
    fragColor = vec4(t.rgb, t.a * uAlpha);
}
)GLSL";

constexpr GLsizei SplashLogoStride = SplashLogoRenderer::FloatsPerVertex * sizeof(float);

} // namespace

LogoImage SplashLogoRenderer::LoadEmbedded(const Core::ResourceTable& resources)
{
    auto resource = resources.Find(ResourceName);
    // The suffix search is the fallback when the full resource name is not in the table.
    if (!resource)
        resource = resources.FindEndingWith(ResourceSuffix);
    if (!resource)
        throw Core::InvalidOperationError("embedded splash logo '" + std::string(ResourceName) + "' not found");
    LogoImage image;
    int channels = 0;
    // The final 4 makes the decoder deliver RGBA whatever the file holds; channels merely receives
    // the file's own count and is not used.
    stbi_uc* pixels = stbi_load_from_memory(resource->Bytes.data(), static_cast<int>(resource->Bytes.size()),
                                            &image.Width, &image.Height, &channels, 4);
    if (pixels == nullptr)
        throw Core::InvalidDataError(std::string("splash logo: ") + stbi_failure_reason());
    // The sizes are widened before they are multiplied, so the product is not formed in int. The
    // copy lets the decoder's buffer be freed right after.
    image.Rgba.assign(pixels,
                      pixels + static_cast<std::size_t>(image.Width) * static_cast<std::size_t>(image.Height) * 4);
    stbi_image_free(pixels);
    return image;
}

LogoImage SplashLogoRenderer::LoadEmbedded()
{
    return LoadEmbedded(ProgramResources());
}

std::array<float, 24> SplashLogoRenderer::QuadVertices(int framebufferWidth, float centreY, float width, float height)
{
    const float x0 = static_cast<float>(framebufferWidth) / 2.0f - width / 2.0f;
    const float y0 = centreY - height / 2.0f;
    const float x1 = x0 + width;
    const float y1 = y0 + height;
    // Two triangles share the diagonal from top left to bottom right. For a framebuffer 800 wide,
    // centreY 300 and a 400 by 100 logo, the corners are (200, 250) and (600, 350).
    return {x0, y0, 0, 0, x1, y0, 1, 0, x1, y1, 1, 1, x0, y0, 0, 0, x1, y1, 1, 1, x0, y1, 0, 1};
}

std::string_view SplashLogoRenderer::VertexSource()
{
    return SplashLogoVertexText;
}

std::string_view SplashLogoRenderer::FragmentSource()
{
    return SplashLogoFragmentText;
}

// The decoded image is a temporary that lives until the delegated constructor has uploaded it.
SplashLogoRenderer::SplashLogoRenderer() : SplashLogoRenderer(LoadEmbedded()) {}

SplashLogoRenderer::SplashLogoRenderer(const LogoImage& image)
    : m_program(SplashLogoVertexText, SplashLogoFragmentText, "splash-logo"),
      m_texture(Rendering::GlTexture::Create()),
      m_vertexBuffer(Rendering::GlBuffer::Create()),
      m_vertexArray(Rendering::GlVertexArray::Create()),
      m_imageWidth(image.Width),
      m_imageHeight(image.Height)
{
    glBindTexture(GL_TEXTURE_2D, m_texture.Get());
    // RGBA rows are whole 4-byte words, so the default unpack alignment reads them as stored.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image.Width, image.Height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 image.Rgba.data());
    // The default minifying filter needs mipmaps, and only level 0 is uploaded; without this line
    // the texture would be incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glBindVertexArray(m_vertexArray.Get());
    // glVertexAttribPointer records the buffer bound at that moment in the vertex array, so both
    // binds must come first.
    glBindBuffer(GL_ARRAY_BUFFER, m_vertexBuffer.Get());
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, SplashLogoStride, reinterpret_cast<const void*>(0));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, SplashLogoStride, reinterpret_cast<const void*>(2 * sizeof(float)));
    glBindVertexArray(0);
}

float SplashLogoRenderer::HeightForWidth(float width) const
{
    // Multiplies in float before dividing: a 512 by 128 image at width 400 gives 128 * 400 / 512 =
    // 100.
    return static_cast<float>(m_imageHeight) * width / static_cast<float>(m_imageWidth);
}

void SplashLogoRenderer::Draw(int framebufferWidth, int framebufferHeight, float centreY, float width, float alpha)
{
    if (alpha <= 0.001f || m_program.Handle() == 0)
        return;
    const float clamped = std::clamp(alpha, 0.0f, 1.0f);
    const std::array<float, 24> vertices = QuadVertices(framebufferWidth, centreY, width, HeightForWidth(width));
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(m_program.Handle());
    // Uniforms go to the program in use, so these calls must follow glUseProgram.
    glUniform2f(m_program.Location("uViewport"), static_cast<float>(framebufferWidth),
                static_cast<float>(framebufferHeight));
    glUniform1f(m_program.Location("uAlpha"), clamped);
    glUniform1i(m_program.Location("uTex"), 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, m_texture.Get());
    glBindVertexArray(m_vertexArray.Get());
    glBindBuffer(GL_ARRAY_BUFFER, m_vertexBuffer.Get());
    // Position and size may differ on each call, so the whole buffer is replaced; the vertex array
    // refers to the buffer object and needs no new setup.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(vertices)), vertices.data(), GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    glBindVertexArray(0);
    // Undoes the state set above, so that what is drawn next does not inherit it.
    glDisable(GL_BLEND);
    Rendering::GlState::EnableSceneDefaults();
}

void SplashLogoRenderer::Dispose()
{
    m_vertexArray.Reset();
    m_vertexBuffer.Reset();
    m_texture.Reset();
    m_program.Dispose();
}

} // namespace Kestrelmoor::Client
