/*
 * Draws a word as a sign of small lit boxes standing upright in the scene. The constructor turns
 * the text into one static vertex buffer, with a kind and a lighting threshold stored in each
 * vertex, so Draw only sets uniforms and issues a single call. The shaders do the rest: they place
 * the sign, fade it by dithering, light its cells one after another as daylight falls, and add
 * fog. Construction, Draw and Dispose need the GL context current.
 */
#include "client/rendering/VoxelLogoRenderer.hpp"

#include <cstddef>
#include <string>

#include <epoxy/gl.h>
#include <glm/gtc/type_ptr.hpp>

#include "client/rendering/ScreenDoorDither.hpp"
#include "client/rendering/VoxelLogo.hpp"

namespace Kestrelmoor::Client::Rendering {

namespace {

// Positions are in dots, and uScale is the length of one dot. The forward axis is uRight cross up,
// so a right of +x makes the sign face +z, and the winding of the boxes is kept. The distance for
// the fog is the length of the placed position, so uOrigin has to be relative to the camera.
constexpr std::string_view VoxelLogoVertexText = R"GLSL(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in float aKind;
layout(location = 3) in float aThresh;
uniform mat4 uViewProj;
uniform vec3 uOrigin;
uniform vec3 uRight;
uniform float uScale;
out vec3 vNormal;
out float vDist;
flat out float vKind;
flat out float vThresh;
void main()
{
    vec3 up = vec3(0.0, 1.0, 0.0);
    vec3 forward = normalize(cross(uRight, up));
    vec3 rel = uOrigin + uRight * (aPos.x * uScale) + up * (aPos.y * uScale) + forward * (aPos.z * uScale);
    gl_Position = uViewProj * vec4(rel, 1.0);
    vNormal = normalize(uRight * aNormal.x + up * aNormal.y + forward * aNormal.z);
    vDist = length(rel);
    vKind = aKind;
    vThresh = aThresh;
}
)GLSL";

// The version directive must open the shader, so this part comes first in FragmentSource, and the
// dither block follows it because the body calls ditherThreshold.
constexpr std::string_view VoxelLogoFragmentHead = R"GLSL(#version 330 core
uniform float uFade;
uniform vec3 uSunDir;
uniform float uDaylight;
uniform vec3 uFogColor;
uniform vec2 uFog;
in vec3 vNormal;
in float vDist;
flat in float vKind;
flat in float vThresh;
out vec4 fragColor;
)GLSL";

// After the shared screen-door dither block.
constexpr std::string_view VoxelLogoFragmentBody = R"GLSL(
void main()
{
    if (uFade < 0.999 && ditherThreshold(gl_FragCoord.xy) >= uFade)
        discard;
    // The sign takes about a third of the scene's fog, so it stays readable far away.
    float fog = 0.35 * clamp((vDist - uFog.x) / max(uFog.y - uFog.x, 1.0), 0.0, 1.0);
    if (vKind > 0.5) {
        fragColor = vec4(mix(vec3(0.0), uFogColor, fog), 1.0);
        return;
    }
    vec3 day = vec3(1.0, 0.99, 0.96) * (0.82 + 0.35 * max(dot(normalize(vNormal), uSunDir), 0.0));
    float darkness = 1.0 - uDaylight;
    float on = smoothstep(vThresh, vThresh + 0.05, darkness);
    vec3 unlit = vec3(0.16, 0.17, 0.21);
    float w = fract(vThresh * 39.163);
    // Above 1, so the bloom of the post-processing picks the lit windows up.
    vec3 lit = mix(vec3(3.5, 2.8, 1.6), vec3(3.1, 3.05, 2.85), w * 0.45);
    vec3 night = mix(unlit, lit, on);
    vec3 colour = mix(night, day, uDaylight);
    fragColor = vec4(mix(colour, uFogColor, fog), 1.0);
}
)GLSL";

constexpr GLsizei VoxelLogoStride = VoxelLogoRenderer::FloatsPerVertex * sizeof(float);

void PushLogoVertex(std::vector<float>& out, const glm::vec3& p, const glm::vec3& n, float kind, float threshold)
{
    out.insert(out.end(), {p.x, p.y, p.z, n.x, n.y, n.z, kind, threshold});
}

} // namespace

std::string_view VoxelLogoRenderer::VertexSource()
{
    return VoxelLogoVertexText;
}

std::string_view VoxelLogoRenderer::FragmentSource()
{
    // Joined once, on the first call, and kept static so that the returned view stays valid.
    static const std::string text = std::string(VoxelLogoFragmentHead) + std::string(ScreenDoorDither::ShaderSource) +
                                    std::string(VoxelLogoFragmentBody);
    return text;
}

void VoxelLogoRenderer::AppendQuad(std::vector<float>& out, const glm::vec3& p0, const glm::vec3& p1,
                                   const glm::vec3& p2, const glm::vec3& p3, const glm::vec3& normal, float kind,
                                   float threshold)
{
    // Writes two triangles without indices, repeating p0 and p2, so a box takes 6 x 6 = 36
    // vertices. The corners have to run counter-clockwise seen from outside.
    for (const glm::vec3* p : {&p0, &p1, &p2, &p0, &p2, &p3})
        PushLogoVertex(out, *p, normal, kind, threshold);
}

void VoxelLogoRenderer::AppendCube(std::vector<float>& out, float x, float y, float size, float kind, float threshold)
{
    // The size applies to width and height only; the depth is 2 dots for every box, so a cell of
    // 0.25 becomes a long bar through the sign.
    const float x0 = x, x1 = x + size, y0 = y, y1 = y + size, z0 = 0.0f, z1 = 2.0f;
    AppendQuad(out, {x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}, {0, 0, 1}, kind, threshold);
    AppendQuad(out, {x1, y0, z0}, {x0, y0, z0}, {x0, y1, z0}, {x1, y1, z0}, {0, 0, -1}, kind, threshold);
    AppendQuad(out, {x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}, {x0, y1, z0}, {-1, 0, 0}, kind, threshold);
    AppendQuad(out, {x1, y0, z1}, {x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {1, 0, 0}, kind, threshold);
    AppendQuad(out, {x0, y1, z1}, {x1, y1, z1}, {x1, y1, z0}, {x0, y1, z0}, {0, 1, 0}, kind, threshold);
    AppendQuad(out, {x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}, {0, -1, 0}, kind, threshold);
}

std::vector<float> VoxelLogoRenderer::BuildVertices(std::string_view text)
{
    const LogoSubCells sub = VoxelLogo::SubCells(text);
    std::vector<float> vertices;
    vertices.reserve((sub.Cells.size() + sub.Outline.size()) * VerticesPerBox * FloatsPerVertex);
    // Four sub-cells make a dot, so cell 5 starts at 1.25. The threshold runs from 0.4 to just
    // under 1.06: a hash of 0.5 gives 0.73, and that cell lights up while the darkness goes from
    // 0.73 to 0.78. Cells with a threshold of 1 or more stay unlit even at full darkness.
    for (const LogoCell& cell : sub.Cells)
        AppendCube(vertices, static_cast<float>(cell.X) / 4.0f, static_cast<float>(cell.Y) / 4.0f, 0.25f, 0.0f,
                   static_cast<float>(VoxelLogo::LitHash01(cell.X, cell.Y) * 0.66 + 0.4));
    // Kind 1 makes the fragment shader return black mixed with fog before it reads the threshold,
    // so the 0 passed here has no effect.
    for (const LogoCell& cell : sub.Outline)
        AppendCube(vertices, static_cast<float>(cell.X) / 4.0f, static_cast<float>(cell.Y) / 4.0f, 0.25f, 1.0f, 0.0f);
    return vertices;
}

VoxelLogoRenderer::VoxelLogoRenderer(std::string_view text)
    : m_program(VoxelLogoVertexText, FragmentSource(), "voxellogo"),
      m_vertexBuffer(GlBuffer::Create()),
      m_vertexArray(GlVertexArray::Create()),
      m_widthInDots(VoxelLogo::WidthOf(text))
{
    const std::vector<float> vertices = BuildVertices(text);
    // An empty text gives no vertices and a count of 0, for which the draw call draws nothing.
    m_vertexCount = static_cast<int>(vertices.size() / FloatsPerVertex);
    glBindVertexArray(m_vertexArray.Get());
    glBindBuffer(GL_ARRAY_BUFFER, m_vertexBuffer.Get());
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)), vertices.data(),
                 GL_STATIC_DRAW);
    // Components and byte offsets of position, normal, kind and threshold, in the order
    // PushLogoVertex writes them; the last ends at byte 32, or eight floats. The attribute
    // pointers record the buffer bound at the time of the call, so the buffer is bound before this
    // loop.
    const GLint sizes[4] = {3, 3, 1, 1};
    const std::size_t offsets[4] = {0, 12, 24, 28};
    for (GLuint a = 0; a < 4; ++a) {
        glEnableVertexAttribArray(a);
        glVertexAttribPointer(a, sizes[a], GL_FLOAT, GL_FALSE, VoxelLogoStride,
                              reinterpret_cast<const void*>(offsets[a]));
    }
    glBindVertexArray(0);
}

void VoxelLogoRenderer::Draw(const glm::mat4& viewProjection, const glm::vec3& origin, const glm::vec3& right,
                             float scale, const glm::vec3& sunDirection, float daylight, const glm::vec3& fogColor,
                             float fogStart, float fogEnd, float fade)
{
    if (m_program.Handle() == 0)
        return;
    // Must precede the uniforms, since glUniform calls write to the current program.
    glUseProgram(m_program.Handle());
    // From 0.999 up the shader skips the dither test, so a fully faded-in sign loses no pixels.
    glUniform1f(m_program.Location("uFade"), fade);
    glUniformMatrix4fv(m_program.Location("uViewProj"), 1, GL_FALSE, glm::value_ptr(viewProjection));
    glUniform3fv(m_program.Location("uOrigin"), 1, glm::value_ptr(origin));
    glUniform3fv(m_program.Location("uRight"), 1, glm::value_ptr(right));
    glUniform1f(m_program.Location("uScale"), scale);
    glUniform3fv(m_program.Location("uSunDir"), 1, glm::value_ptr(sunDirection));
    glUniform1f(m_program.Location("uDaylight"), daylight);
    glUniform3fv(m_program.Location("uFogColor"), 1, glm::value_ptr(fogColor));
    glUniform2f(m_program.Location("uFog"), fogStart, fogEnd);
    glBindVertexArray(m_vertexArray.Get());
    // Depth, culling and blend state are left as the caller set them.
    glDrawArrays(GL_TRIANGLES, 0, m_vertexCount);
    glBindVertexArray(0);
}

void VoxelLogoRenderer::Dispose()
{
    m_vertexArray.Reset();
    m_vertexBuffer.Reset();
    m_program.Dispose();
}

} // namespace Kestrelmoor::Client::Rendering
