/*
 * Draws a translucent quad for each border side near the player, all stretched from one unit quad
 * in the vertex shader. Draw asks the border which sides are near and leaves before touching GL if
 * there are none. Otherwise it sets up blending, places each wall by a corner and two axes
 * relative to the camera, takes its opacity from AlphaFor and then puts the state back. The
 * fragment shader multiplies that opacity by a vertical fade.
 */
#include "client/rendering/BoundaryWallRenderer.hpp"

#include <algorithm>
#include <array>

#include <epoxy/gl.h>
#include <glm/gtc/type_ptr.hpp>

namespace Kestrelmoor::Client::Rendering {

namespace BoundaryWallDetail {

// The quad's coordinates act as weights on the two axes: (0, 0) lands on the corner and (1, 1) on
// the corner plus both axes.
constexpr std::string_view VertexText = R"GLSL(#version 330 core
layout(location = 0) in vec2 aUV;
uniform mat4 uViewProj;
uniform vec3 uCorner;
uniform vec3 uAxisH;
uniform vec3 uAxisV;
out vec2 vUV;

void main()
{
    vUV = aUV;
    gl_Position = uViewProj * vec4(uCorner + aUV.x * uAxisH + aUV.y * uAxisV, 1.0);
}
)GLSL";

// The fourth power keeps the wall near full opacity over much of its height and drops it close to
// the edges: a quarter of the way up, e is 0.5 and the fade is still 0.9375.
constexpr std::string_view FragmentText = R"GLSL(#version 330 core
uniform float uAlpha;
in vec2 vUV;
out vec4 fragColor;

void main()
{
    // Opaque at mid-height, nothing at the top and bottom edges.
    float e = abs(2.0 * vUV.y - 1.0);
    float vfade = 1.0 - e * e * e * e;
    fragColor = vec4(0.85, 0.05, 0.05, uAlpha * vfade);
}
)GLSL";

// Six two-float vertices form two triangles that share the diagonal from (0, 0) to (1, 1).
constexpr std::array<float, 12> Quad{0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f};

} // namespace BoundaryWallDetail

std::string BoundaryWallRenderer::VertexSource()
{
    return std::string(BoundaryWallDetail::VertexText);
}

std::string BoundaryWallRenderer::FragmentSource()
{
    return std::string(BoundaryWallDetail::FragmentText);
}

BoundaryWallRenderer::BoundaryWallRenderer()
    : m_program(VertexSource(), FragmentSource(), "boundarywall"),
      m_vertexArray(GlVertexArray::Create()),
      m_buffer(GlBuffer::Create())
{
    glBindVertexArray(m_vertexArray.Get());
    glBindBuffer(GL_ARRAY_BUFFER, m_buffer.Get());
    glBufferData(GL_ARRAY_BUFFER, sizeof(BoundaryWallDetail::Quad), BoundaryWallDetail::Quad.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 2 * sizeof(float), nullptr);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

float BoundaryWallRenderer::AlphaFor(double d)
{
    // A negative distance, with the player past the side, clamps to 0 and gives the strongest
    // opacity; distances beyond 400 clamp to 1.
    const float a = std::clamp(static_cast<float>(d) / static_cast<float>(NearDistance), 0.0f, 1.0f);
    // 0.35f - 0.25f in single precision: one unit in the last place below 0.1f.
    constexpr float Range = 0.35f - 0.25f;
    // Halfway, at 200 voxels, a is 0.5 and the result is about 0.3.
    return (1.0f - a) * Range + 0.25f;
}

void BoundaryWallRenderer::Draw(const glm::mat4& viewProj, const MapBorder& border, const glm::vec3& camera,
                                const glm::vec3& player)
{
    if (border.Radius <= 0 || m_program.Handle() == 0)
        return;
    const BorderSides sides = border.NearSides(player.x, player.z, NearDistance);
    if (sides == BorderSides::None)
        return;

    // Restored afterwards as found, whatever the caller had.
    const GLboolean depthTest = glIsEnabled(GL_DEPTH_TEST);
    // Culling is turned off below because the four quads do not all wind the same way toward the
    // inside, and a wall must show from both sides.
    const GLboolean cullFace = glIsEnabled(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Depth is tested but not written: nearer opaque geometry hides a wall, while a wall does not
    // hide what is drawn after it.
    glDepthMask(GL_FALSE);

    glUseProgram(m_program.Handle());
    glUniformMatrix4fv(m_program.Location("uViewProj"), 1, GL_FALSE, glm::value_ptr(viewProj));
    glBindVertexArray(m_vertexArray.Get());

    // The sides' coordinates are formed without overflow, made single precision, and only then
    // made camera-relative, which keeps the values small.
    const auto minX = static_cast<float>(border.MinX());
    const auto maxX = static_cast<float>(border.MaxX());
    const auto minZ = static_cast<float>(border.MinZ());
    const auto maxZ = static_cast<float>(border.MaxZ());
    // The base lies half the wall height below the player, so the wall reaches 512 voxels down and
    // 512 up from the player's height.
    const float y0 = player.y - WallHeight / 2.0f - camera.y;
    const auto length = static_cast<float>(2.0 * static_cast<double>(border.Radius));
    // The vertical axis is the same for the four walls, so it is set once outside the loop.
    glUniform3f(m_program.Location("uAxisV"), 0.0f, WallHeight, 0.0f);

    struct Wall {
        BorderSides Side;
        glm::vec3 Corner;
        glm::vec3 AxisH;
        double Distance;
    };
    // Each wall starts at the minimum end of its side and runs the full length in the positive
    // direction: X sides along Z, Z sides along X. The distances are signed and turn negative once
    // the player is beyond that side.
    const std::array<Wall, 4> walls{{
        {BorderSides::MaxX, {maxX - camera.x, y0, minZ - camera.z}, {0.0f, 0.0f, length}, border.MaxX() - player.x},
        {BorderSides::MinX, {minX - camera.x, y0, minZ - camera.z}, {0.0f, 0.0f, length}, player.x - border.MinX()},
        {BorderSides::MaxZ, {minX - camera.x, y0, maxZ - camera.z}, {length, 0.0f, 0.0f}, border.MaxZ() - player.z},
        {BorderSides::MinZ, {minX - camera.x, y0, minZ - camera.z}, {length, 0.0f, 0.0f}, player.z - border.MinZ()},
    }};
    // Near a map corner two walls can overlap on screen. They share one colour, so blending them
    // in table order gives the same result as sorting them.
    for (const Wall& wall : walls) {
        if (!Has(sides, wall.Side))
            continue;
        glUniform3fv(m_program.Location("uCorner"), 1, glm::value_ptr(wall.Corner));
        glUniform3fv(m_program.Location("uAxisH"), 1, glm::value_ptr(wall.AxisH));
        glUniform1f(m_program.Location("uAlpha"), AlphaFor(wall.Distance));
        glDrawArrays(GL_TRIANGLES, 0, 6);
    }

    glBindVertexArray(0);
    // Depth writes end up on and blending off whatever they were before; only culling and the
    // depth test return to their saved values.
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    if (cullFace)
        glEnable(GL_CULL_FACE);
    if (!depthTest)
        glDisable(GL_DEPTH_TEST);
}

void BoundaryWallRenderer::Dispose()
{
    m_vertexArray.Reset();
    m_buffer.Reset();
    m_program.Dispose();
}

} // namespace Kestrelmoor::Client::Rendering
