/*
 * Checks scene lighting both by its result and by the uniforms it uploads. The tests fill a
 * SceneLighting, send it with Apply to the program that the probe's Use returns, and then either
 * compare the light at a point and normal with a value worked out on the CPU or read the uniforms
 * back from OpenGL. A changed field reaches the shader only with the next Apply, which is why it
 * is called again after each change. The upload tests start from the same dusk values, while the
 * defaults are checked on an untouched object.
 */
#include "client/rendering/SceneLighting.hpp"

#include <array>

#include <glm/geometric.hpp>

#include "display/LightingProbe.hpp"

namespace {

using Kestrelmoor::Client::Rendering::SceneLighting;
using Kestrelmoor::Tests::GlTest;
using Kestrelmoor::Tests::LightingProbe;

// The tolerance is absolute and applies to each component, leaving room for rounding differences
// between shader and CPU arithmetic. A NaN fails it too.
void ExpectVec(const glm::vec3& actual, const glm::vec3& expected, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-4f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-4f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-4f) << what;
}

// The colour channels all differ, so a swapped channel would show. The light count and the shadow
// switch keep their defaults of 0 and off, which the unshadowed test relies on.
SceneLighting DuskLighting()
{
    SceneLighting lighting;
    lighting.SunDir = glm::normalize(glm::vec3(0.3f, 0.8f, 0.5f));
    lighting.SunColor = {0.9f, 0.8f, 0.7f};
    lighting.Ambient = {0.2f, 0.25f, 0.3f};
    lighting.LightStrength = 0.8f;
    lighting.EmissiveBoost = 1.25f;
    return lighting;
}

class SceneLightingGlTest : public GlTest {};

TEST_F(SceneLightingGlTest, DefaultsAreTheDocumentedOnes)
{
    const SceneLighting lighting;
    EXPECT_EQ(lighting.EmissiveBoost, 0.3f);
    EXPECT_EQ(lighting.LightStrength, 0.0f);
    EXPECT_EQ(lighting.LightCount, 0);
    EXPECT_FALSE(lighting.ShadowsEnabled);
    EXPECT_EQ(lighting.SunDir, glm::vec3(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(lighting.SunColor, glm::vec3(1.0f));
    EXPECT_EQ(lighting.Ambient, glm::vec3(0.5f));
    EXPECT_EQ(lighting.ShadowMatrix, glm::mat4(1.0f));
    EXPECT_EQ(lighting.Lights[31], glm::vec4(0.0f));
    EXPECT_EQ(lighting.LightColors[31], glm::vec3(0.0f));
}

TEST_F(SceneLightingGlTest, UnshadowedSunAmbientAndPointLights)
{
    LightingProbe probe;
    SceneLighting lighting = DuskLighting();
    const glm::vec3 rel(3.0f, -2.0f, 5.0f);
    const glm::vec3 up(0.0f, 1.0f, 0.0f);
    const glm::vec3 east(1.0f, 0.0f, 0.0f);
    // For a unit vector the dot product with an axis is just that component. The sun's raw length
    // is about 0.99, giving 0.808 for up and 0.303 for east; expected red facing up is then 0.2 +
    // 0.9 * 0.808 = 0.927.
    const float ndlUp = lighting.SunDir.y;
    const float ndlEast = lighting.SunDir.x;

    lighting.Apply(probe.Use());
    ExpectVec(probe.SceneLight(rel, up), lighting.Ambient + lighting.SunColor * ndlUp, "up, no lights");
    ExpectVec(probe.SceneLight(rel, east), lighting.Ambient * 0.78f + lighting.SunColor * ndlEast, "east, no lights");
    // A face turned away from the sun gets ambient only.
    ExpectVec(probe.SceneLight(rel, -up), lighting.Ambient * 0.78f, "down, no lights");

    // Light 0 two voxels above the point (radius 10); light 1 beyond its radius contributes nothing.
    lighting.LightCount = 2;
    lighting.Lights[0] = {3.0f, 0.0f, 5.0f, 10.0f};
    lighting.LightColors[0] = {1.0f, 0.5f, 0.25f};
    // 27 units away with a radius of 5, and very bright, so any leak past the radius would be
    // plain.
    lighting.Lights[1] = {30.0f, -2.0f, 5.0f, 5.0f};
    lighting.LightColors[1] = {5.0f, 5.0f, 5.0f};
    lighting.Apply(probe.Use());
    // Two units of a radius of 10 leave 0.8, squared 0.64. With the strength of 0.8, which repeats
    // DuskLighting's LightStrength, and the factor 1.35, the lamp adds 0.691 in red.
    const float att = (1.0f - 2.0f / 10.0f) * (1.0f - 2.0f / 10.0f);
    const glm::vec3 lamp = lighting.LightColors[0] * att * 0.8f * 1.35f;
    ExpectVec(probe.SceneLight(rel, up), lighting.Ambient + lighting.SunColor * ndlUp + lamp, "up, lamp above");
    // Half-Lambert: a face beside the lamp gets half, one facing away none of it.
    ExpectVec(probe.SceneLight(rel, east), lighting.Ambient * 0.78f + lighting.SunColor * ndlEast + lamp * 0.5f,
              "east, lamp above");
    ExpectVec(probe.SceneLight(rel, -up), lighting.Ambient * 0.78f, "down, lamp above");

    // A light of radius 0 lights nothing, not even the point it stands on.
    lighting.LightCount = 2;
    // With radius 0, distance over radius would be 0 / 0 for the first light and 1 / 0 for the
    // second, so this covers both divisions.
    lighting.Lights[0] = {3.0f, -2.0f, 5.0f, 0.0f};
    lighting.Lights[1] = {3.0f, -1.0f, 5.0f, 0.0f};
    lighting.Apply(probe.Use());
    ExpectVec(probe.SceneLight(rel, up), lighting.Ambient + lighting.SunColor * ndlUp, "up, radius-0 lamps");
}

TEST_F(SceneLightingGlTest, ApplySetsEveryUniformAndSkipsEmptyLightArrays)
{
    LightingProbe probe;
    SceneLighting lighting = DuskLighting();
    lighting.ShadowsEnabled = true;
    // Matrices are stored by column, so column 3, row 0 is element 3 * 4 + 0 = 12 of the values
    // read back below.
    lighting.ShadowMatrix[3][0] = 7.0f;
    lighting.LightCount = 1;
    lighting.Lights[0] = {1.0f, 2.0f, 3.0f, 4.0f};
    lighting.LightColors[0] = {0.1f, 0.2f, 0.3f};
    auto& program = probe.Use();
    lighting.Apply(program);
    const GLuint handle = program.Handle();
    auto floats = [&](const char* name) {
        // Sixteen floats hold the largest uniform queried, the 4x4 matrix; smaller ones fill only
        // the front.
        std::array<float, 16> value{};
        glGetUniformfv(handle, glGetUniformLocation(handle, name), value.data());
        return value;
    };
    auto integer = [&](const char* name) {
        // Starts at a value no check expects, so a failed query can't pass for a count of 0.
        GLint value = -99;
        glGetUniformiv(handle, glGetUniformLocation(handle, name), &value);
        return value;
    };
    EXPECT_EQ(floats("uShadowsEnabled")[0], 1.0f);
    EXPECT_EQ(floats("uShadowMatrix")[12], 7.0f);
    EXPECT_EQ(floats("uEmissiveBoost")[0], 1.25f);
    EXPECT_EQ(floats("uLightStrength")[0], 0.8f);
    EXPECT_EQ(integer("uShadowMap"), 1);
    EXPECT_EQ(integer("uLightCount"), 1);
    EXPECT_EQ(floats("uLights[0]")[3], 4.0f);
    EXPECT_EQ(floats("uLightColors[0]")[2], 0.3f);

    // No lights: the count goes up as 0 and the arrays keep what they held.
    lighting.LightCount = 0;
    lighting.ShadowsEnabled = false;
    // These values must not arrive: the old radius of 4 read back below proves that the upload was
    // skipped.
    lighting.Lights[0] = {9.0f, 9.0f, 9.0f, 9.0f};
    lighting.Apply(program);
    EXPECT_EQ(integer("uLightCount"), 0);
    EXPECT_EQ(floats("uShadowsEnabled")[0], 0.0f);
    EXPECT_EQ(floats("uLights[0]")[3], 4.0f);

    // A count beyond the 32 slots (or below 0) is clamped rather than read past the arrays.
    lighting.LightCount = 40;
    lighting.Lights[31] = {0.0f, 0.0f, 0.0f, 31.0f};
    lighting.Apply(program);
    EXPECT_EQ(integer("uLightCount"), 32);
    EXPECT_EQ(floats("uLights[31]")[3], 31.0f);
    lighting.LightCount = -3;
    lighting.Apply(program);
    EXPECT_EQ(integer("uLightCount"), 0);
    // Also catches a uniform name that wasn't found, as querying location -1 raises an error.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    glUseProgram(0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

} // namespace
