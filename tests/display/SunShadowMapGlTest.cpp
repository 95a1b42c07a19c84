/*
 * Checks the sun's shadow map in a real GL context, first as GL state and then as light values
 * read back through a shader. One test inspects the depth texture and what Begin and End do to the
 * framebuffer, viewport and polygon offset. The other draws a square between Begin and End, binds
 * the resulting texture to unit 1, hands the map's matrix to the lighting and probes single points
 * on the ground. Those points and the square are relative to the eye, so the eye position given to
 * Begin does not appear in them.
 */
#include "client/rendering/SunShadowMap.hpp"

#include <array>

#include <glm/geometric.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "client/rendering/SceneLighting.hpp"
#include "client/rendering/ShaderProgram.hpp"
#include "display/LightingProbe.hpp"

namespace {

using Kestrelmoor::Client::Rendering::SceneLighting;
using Kestrelmoor::Client::Rendering::ShaderProgram;
using Kestrelmoor::Client::Rendering::SunShadowMap;
using Kestrelmoor::Tests::GlTest;
using Kestrelmoor::Tests::LightingProbe;

constexpr const char* DepthVertex = R"GLSL(#version 330 core
uniform mat4 uLightViewProj;
layout(location = 0) in vec3 aPos;
void main()
{
    gl_Position = uLightViewProj * vec4(aPos, 1.0);
}
)GLSL";
// The empty main is enough, because rasterisation writes depth without any colour output.
constexpr const char* DepthFragment = "#version 330 core\nvoid main()\n{\n}\n";

// Draws a horizontal square of the given half size at camera-relative height y into the bound
// shadow map with a depth-only program.
void DrawOccluder(const glm::mat4& lightViewProj, float y, float half)
{
    ShaderProgram depth(DepthVertex, DepthFragment, "test-depth");
    // Two triangles of three vertices with three floats each make the 18 values; they share one y,
    // so the square is level.
    const std::array<float, 18> quad{-half, y, -half, half, y, -half, half,  y, half,
                                     -half, y, -half, half, y, half,  -half, y, half};
    GLuint vertexArray = 0, buffer = 0;
    glGenVertexArrays(1, &vertexArray);
    glBindVertexArray(vertexArray);
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof(quad), quad.data(), GL_STATIC_DRAW);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 3 * sizeof(float), nullptr);
    glEnableVertexAttribArray(0);
    glUseProgram(depth.Handle());
    glUniformMatrix4fv(depth.Location("uLightViewProj"), 1, GL_FALSE, glm::value_ptr(lightViewProj));
    // GL writes no depth while the depth test is off, so it has to be on even for a single square.
    // Without it the map would gain no occluder and the ground below would stay lit.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    glDisable(GL_DEPTH_TEST);
    glBindVertexArray(0);
    glDeleteBuffers(1, &buffer);
    glDeleteVertexArrays(1, &vertexArray);
    glUseProgram(0);
}

class SunShadowMapGlTest : public GlTest {};

TEST_F(SunShadowMapGlTest, TextureAndPassState)
{
    SunShadowMap map;
    EXPECT_EQ(map.LightViewProj(), glm::mat4(1.0f));
    EXPECT_EQ(map.ShadowMatrix(), glm::mat4(1.0f));
    // Starting at -1 means a query that wrote nothing could not pass for the default framebuffer,
    // which is 0.
    GLint framebuffer = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    EXPECT_EQ(framebuffer, 0);

    map.BindTexture(GL_TEXTURE1);
    GLint active = 0, width = 0, format = 0, compareMode = 0, compareFunc = 0, wrap = 0, filter = 0;
    // The texture queries below read what is bound to the active unit, so BindTexture has to leave
    // unit 1 active for them to see the shadow map.
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, &compareMode);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, &compareFunc);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    std::array<float, 4> border{};
    glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border.data());
    EXPECT_EQ(active, GL_TEXTURE1);
    EXPECT_EQ(width, 2048);
    EXPECT_EQ(format, GL_DEPTH_COMPONENT24);
    EXPECT_EQ(compareMode, GL_COMPARE_REF_TO_TEXTURE);
    EXPECT_EQ(compareFunc, GL_LEQUAL);
    EXPECT_EQ(wrap, GL_CLAMP_TO_BORDER);
    EXPECT_EQ(filter, GL_LINEAR);
    // With a border depth of 1 and a LEQUAL comparison, a lookup outside the map passes for
    // reference depths up to 1, so ground past the edge counts as lit.
    EXPECT_EQ(border, (std::array<float, 4>{1.0f, 1.0f, 1.0f, 1.0f}));
    glActiveTexture(GL_TEXTURE0);

    const glm::vec3 sun = glm::normalize(glm::vec3(0.2f, 0.9f, 0.1f));
    const glm::dvec3 eye(100.3, 40.0, -20.7);
    map.Begin(sun, eye);
    // Both sides start from the same sun and eye, so the matrices are compared exactly, without a
    // tolerance.
    const auto expected = SunShadowMap::ComputeMatrices(sun, eye);
    EXPECT_EQ(map.ShadowMatrix(), expected.ShadowMatrix);
    EXPECT_EQ(map.LightViewProj(), expected.LightViewProj);
    std::array<GLint, 4> viewport{};
    glGetIntegerv(GL_VIEWPORT, viewport.data());
    EXPECT_EQ(viewport, (std::array<GLint, 4>{0, 0, 2048, 2048}));
    EXPECT_TRUE(glIsEnabled(GL_POLYGON_OFFSET_FILL));
    GLfloat factor = 0.0f, units = 0.0f;
    glGetFloatv(GL_POLYGON_OFFSET_FACTOR, &factor);
    glGetFloatv(GL_POLYGON_OFFSET_UNITS, &units);
    EXPECT_EQ(factor, 2.0f);
    EXPECT_EQ(units, 4.0f);
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    EXPECT_NE(framebuffer, 0);

    // The size is not square, so a swapped width and height would show in the viewport check.
    map.End(64, 48);
    EXPECT_FALSE(glIsEnabled(GL_POLYGON_OFFSET_FILL));
    glGetIntegerv(GL_VIEWPORT, viewport.data());
    EXPECT_EQ(viewport, (std::array<GLint, 4>{0, 0, 64, 48}));
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    EXPECT_EQ(framebuffer, 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(SunShadowMapGlTest, AnOccluderShadowsTheGroundAlongTheSun)
{
    SunShadowMap map;
    LightingProbe probe;
    const glm::vec3 sun = glm::normalize(glm::vec3(0.2f, 0.9f, 0.1f));
    map.Begin(sun, glm::dvec3(100.3, 40.0, -20.7));
    // The square spans -8 to 8 in x and z, 20 units above the ground points probed below.
    DrawOccluder(map.LightViewProj(), 20.0f, 8.0f);
    map.End(64, 64);
    map.BindTexture(GL_TEXTURE1);
    glActiveTexture(GL_TEXTURE0);

    SceneLighting lighting;
    lighting.SunDir = sun;
    lighting.SunColor = {0.8f, 0.7f, 0.6f};
    lighting.Ambient = {0.1f, 0.2f, 0.3f};
    lighting.ShadowsEnabled = true;
    // Read after Begin, because a map that has not begun a pass still holds the identity matrix.
    lighting.ShadowMatrix = map.ShadowMatrix();
    lighting.Apply(probe.Use());

    // The ground point whose ray toward the sun hits the middle of the square.
    const glm::vec3 shadowed = glm::vec3(0.0f, 20.0f, 0.0f) - sun * (20.0f / sun.y);
    // Perpendicular to the sun and level, so a step along it moves sideways across the light's
    // view instead of along a ray.
    const glm::vec3 right = glm::normalize(glm::cross(glm::vec3(0.0f, 1.0f, 0.0f), sun));
    // The sun direction is proportional to (0.2, 0.9, 0.1), which puts this point near (-4.44, 0,
    // -2.22); its ray passes (0, 20, 0). The next point lies 30 further along x, so its ray
    // reaches height 20 at (30, 20, 0), well outside the square's edge at 8.
    EXPECT_NEAR(probe.SunShadow(shadowed, 1.0f), 0.0f, 1e-3f);
    EXPECT_NEAR(probe.SunShadow(shadowed + glm::vec3(30.0f, 0.0f, 0.0f), 1.0f), 1.0f, 1e-3f);
    // Beyond the map's half extent everything is lit.
    EXPECT_NEAR(probe.SunShadow(right * 300.0f, 1.0f), 1.0f, 1e-3f);
    // Faces turned from the sun skip the lookup.
    EXPECT_EQ(probe.SunShadow(shadowed, 0.0f), 1.0f);
    // Upward face in the shadow: ambient only; with shadows off, the full sun.
    const glm::vec3 up(0.0f, 1.0f, 0.0f);
    const glm::vec3 inShadow = probe.SceneLight(shadowed, up);
    EXPECT_NEAR(inShadow.r, lighting.Ambient.r, 1e-3f);
    EXPECT_NEAR(inShadow.b, lighting.Ambient.b, 1e-3f);
    lighting.ShadowsEnabled = false;
    // The changed flag has to be applied again before the probe's next reading.
    lighting.Apply(probe.Use());
    const glm::vec3 full = probe.SceneLight(shadowed, up);
    // For an upward face the cosine to the sun is sun.y, about 0.97, so red comes to roughly 0.1 +
    // 0.8 * 0.97 = 0.876.
    EXPECT_NEAR(full.r, lighting.Ambient.r + lighting.SunColor.r * sun.y, 1e-4f);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    glUseProgram(0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

} // namespace
