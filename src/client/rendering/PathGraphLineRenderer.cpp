/*
 * Draws two overlays in the scene with OpenGL: batches of coloured line segments and a tall
 * pulsing beacon. Both renderers record their vertex layout once at construction and shift their
 * geometry by a base uniform at draw time. Line vertices arrive through Upload and stay in the
 * buffer for later Draw calls, while the beacon mesh is fixed. Both Draw methods finish by setting
 * fixed GL state, not by restoring what they found.
 */
#include "client/rendering/PathGraphLineRenderer.hpp"

#include <array>
#include <cmath>

#include <epoxy/gl.h>
#include <glm/gtc/type_ptr.hpp>

namespace Kestrelmoor::Client::Rendering {

namespace PathGraphLineDetail {

// The raw string opens straight into #version, since GLSL allows only whitespace and comments
// before that directive. uBase is added before the matrix, so a batch can move without a new
// upload.
constexpr std::string_view LineVertexText = R"GLSL(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aColor;
uniform mat4 uViewProj;
uniform vec3 uBase;
out vec3 vColor;

void main()
{
    vColor = aColor;
    gl_Position = uViewProj * vec4(uBase + aPos, 1.0);
}
)GLSL";

constexpr std::string_view LineFragmentText = R"GLSL(#version 330 core
uniform float uAlpha;
in vec3 vColor;
out vec4 fragColor;

void main()
{
    fragColor = vec4(vColor, uAlpha);
}
)GLSL";

// vHeight runs from 0 at the foot to 1 at the top. The 520.0 must match the tallest y in
// BeaconMesh, or the fade would end at the wrong height.
constexpr std::string_view BeaconVertexText = R"GLSL(#version 330 core
layout(location = 0) in vec3 aPos;
uniform mat4 uViewProj;
uniform vec3 uBase;
out float vHeight;

void main()
{
    vHeight = aPos.y / 520.0;
    gl_Position = uViewProj * vec4(uBase + aPos, 1.0);
}
)GLSL";

// Fade and pulse multiply: at y = 260 vHeight is 0.5, so a pulse of 1.0 gives an alpha of 0.55 *
// 0.5 = 0.275.
constexpr std::string_view BeaconFragmentText = R"GLSL(#version 330 core
uniform float uPulse;
in float vHeight;
out vec4 fragColor;

void main()
{
    fragColor = vec4(1.0, 0.25, 0.9, 0.55 * (1.0 - vHeight) * uPulse);
}
)GLSL";

// Two crossed quads, 12 vertices of (x, y, z).
constexpr std::array<float, 36> BeaconMesh{-3.0f, 0.0f, 0.0f,  3.0f, 0.0f,   0.0f, 3.0f,  520.0f, 0.0f,
                                           -3.0f, 0.0f, 0.0f,  3.0f, 520.0f, 0.0f, -3.0f, 520.0f, 0.0f,
                                           0.0f,  0.0f, -3.0f, 0.0f, 0.0f,   3.0f, 0.0f,  520.0f, 3.0f,
                                           0.0f,  0.0f, -3.0f, 0.0f, 520.0f, 3.0f, 0.0f,  520.0f, -3.0f};

} // namespace PathGraphLineDetail

std::string PathGraphLineRenderer::VertexSource()
{
    return std::string(PathGraphLineDetail::LineVertexText);
}

std::string PathGraphLineRenderer::FragmentSource()
{
    return std::string(PathGraphLineDetail::LineFragmentText);
}

PathGraphLineRenderer::PathGraphLineRenderer()
    : m_program(VertexSource(), FragmentSource(), "pathgraphlines"),
      m_vertexArray(GlVertexArray::Create()),
      m_buffer(GlBuffer::Create())
{
    // Six floats make a stride of 24 bytes, with the colour 12 bytes in. The vertex array
    // remembers the buffer bound here, so Upload can reallocate its storage without repeating this
    // setup.
    constexpr auto stride = static_cast<GLsizei>(FloatsPerVertex * sizeof(float));
    glBindVertexArray(m_vertexArray.Get());
    glBindBuffer(GL_ARRAY_BUFFER, m_buffer.Get());
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(3 * sizeof(float)));
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void PathGraphLineRenderer::Upload(std::span<const float> floats)
{
    // Integer division drops a partial vertex: 20 floats give 3 vertices, and the last 2 floats
    // are not drawn.
    m_vertexCount = static_cast<std::int32_t>(floats.size() / FloatsPerVertex);
    if (m_vertexCount == 0)
        return;
    glBindBuffer(GL_ARRAY_BUFFER, m_buffer.Get());
    const auto bytes = static_cast<GLsizeiptr>(floats.size_bytes());
    // After a batch of 600 floats, one of 480 overwrites the front of the buffer; the stale tail
    // lies beyond m_vertexCount and is not drawn.
    if (floats.size() > m_capacityFloats) {
        glBufferData(GL_ARRAY_BUFFER, bytes, floats.data(), GL_DYNAMIC_DRAW);
        m_capacityFloats = floats.size();
    } else {
        glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, floats.data());
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void PathGraphLineRenderer::Draw(const glm::mat4& viewProj, const glm::vec3& base, float alpha, float occludedAlpha)
{
    if (m_vertexCount == 0 || m_program.Handle() == 0)
        return;
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glLineWidth(1.5f);
    glUseProgram(m_program.Handle());
    glUniformMatrix4fv(m_program.Location("uViewProj"), 1, GL_FALSE, glm::value_ptr(viewProj));
    glUniform3fv(m_program.Location("uBase"), 1, glm::value_ptr(base));
    glBindVertexArray(m_vertexArray.Get());
    // Faint through walls first, then the depth-tested pass brightens what nothing hides.
    glDisable(GL_DEPTH_TEST);
    // With the depth test off nothing reaches the depth buffer anyway. The mask is for the second
    // pass, whose lines would otherwise hide things drawn later.
    glDepthMask(GL_FALSE);
    glUniform1f(m_program.Location("uAlpha"), occludedAlpha);
    glDrawArrays(GL_LINES, 0, m_vertexCount);
    glEnable(GL_DEPTH_TEST);
    // Visible segments are blended twice: alphas of 0.25 and then 0.8 cover 1 - 0.75 * 0.2 = 0.85
    // of the background.
    glUniform1f(m_program.Location("uAlpha"), alpha);
    glDrawArrays(GL_LINES, 0, m_vertexCount);
    glBindVertexArray(0);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glEnable(GL_CULL_FACE);
}

void PathGraphLineRenderer::Dispose()
{
    m_vertexArray.Reset();
    m_buffer.Reset();
    m_program.Dispose();
    m_capacityFloats = 0;
    // A zero count makes a later Draw return before it uses the deleted objects.
    m_vertexCount = 0;
}

std::string WaypointBeaconRenderer::VertexSource()
{
    return std::string(PathGraphLineDetail::BeaconVertexText);
}

std::string WaypointBeaconRenderer::FragmentSource()
{
    return std::string(PathGraphLineDetail::BeaconFragmentText);
}

WaypointBeaconRenderer::WaypointBeaconRenderer()
    : m_program(VertexSource(), FragmentSource(), "waypointbeacon"),
      m_vertexArray(GlVertexArray::Create()),
      m_buffer(GlBuffer::Create())
{
    glBindVertexArray(m_vertexArray.Get());
    glBindBuffer(GL_ARRAY_BUFFER, m_buffer.Get());
    glBufferData(GL_ARRAY_BUFFER, sizeof(PathGraphLineDetail::BeaconMesh), PathGraphLineDetail::BeaconMesh.data(),
                 GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 3 * sizeof(float), nullptr);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

float WaypointBeaconRenderer::Pulse(double t)
{
    // The sine is taken in double, so a large clock value keeps its precision; t = 0 gives 0.7.
    return static_cast<float>(0.7 + 0.3 * std::sin(2.6 * t));
}

void WaypointBeaconRenderer::Draw(const glm::mat4& viewProj, const glm::vec3& base, double t)
{
    if (m_program.Handle() == 0)
        return;
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    // The destination keeps its full weight, so the beacon can brighten but not darken, and the
    // crossed quads need no sorting.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glDepthMask(GL_FALSE);
    glUseProgram(m_program.Handle());
    glUniformMatrix4fv(m_program.Location("uViewProj"), 1, GL_FALSE, glm::value_ptr(viewProj));
    glUniform3fv(m_program.Location("uBase"), 1, glm::value_ptr(base));
    glUniform1f(m_program.Location("uPulse"), Pulse(t));
    glBindVertexArray(m_vertexArray.Get());
    glDrawArrays(GL_TRIANGLES, 0, 12);
    glBindVertexArray(0);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glEnable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
}

void WaypointBeaconRenderer::Dispose()
{
    m_vertexArray.Reset();
    m_buffer.Reset();
    m_program.Dispose();
}

} // namespace Kestrelmoor::Client::Rendering
