/*
 * Gives tests the shared GLSL lighting functions as plain float results, by drawing one pixel and
 * reading it back. The lighting uniforms stay the caller's job: call Use, upload them into the
 * returned program, then ask for a value; they keep their values from one call to the next.
 */
#pragma once

#include <string>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "client/rendering/SceneLighting.hpp"
#include "client/rendering/ShaderProgram.hpp"
#include "display/GlTestContext.hpp"

namespace Kestrelmoor::Tests {

// A one-pixel program around the shared lighting code: evaluates sceneLight or sunShadow at one
// camera-relative position and returns the result.
class LightingProbe {
public:
    // A float target keeps results above 1, which an 8-bit one would clamp. A current GL context
    // is needed by now.
    LightingProbe() : m_program(FullScreenVertexSource, FragmentSource(), "lighting-probe"), m_target(1, 1, GL_RGBA32F)
    {}

    // Makes the probe's program current, so SceneLighting::Apply can upload into it.
    Client::Rendering::ShaderProgram& Use()
    {
        glUseProgram(m_program.Handle());
        return m_program;
    }

    glm::vec3 SceneLight(const glm::vec3& rel, const glm::vec3& normal) { return Evaluate(0, rel, normal, 0.0f); }
    // Mode 1 ignores the normal and writes the same value to all four channels, so x is enough.
    float SunShadow(const glm::vec3& rel, float ndl) { return Evaluate(1, rel, glm::vec3(0.0f, 1.0f, 0.0f), ndl).x; }

private:
    static std::string FragmentSource()
    {
        // GLSL wants #version ahead of all other code, so it goes before the shared source.
        return std::string("#version 330 core\n") + std::string(Client::Rendering::SceneLighting::ShaderSource) +
               R"GLSL(
uniform int uMode;
uniform vec3 uRel;
uniform vec3 uNormal;
uniform float uNdl;
out vec4 fragColor;
void main()
{
    if (uMode == 0)
        fragColor = vec4(sceneLight(uRel, uNormal), uEmissiveBoost);
    else
        fragColor = vec4(sunShadow(uRel, uNdl));
}
)GLSL";
    }

    glm::vec4 Evaluate(int mode, const glm::vec3& rel, const glm::vec3& normal, float ndl)
    {
        // Target and program are bound on each call, so GL work done between two calls cannot
        // redirect the draw.
        m_target.Bind();
        Use();
        glUniform1i(m_program.Location("uMode"), mode);
        glUniform3f(m_program.Location("uRel"), rel.x, rel.y, rel.z);
        glUniform3f(m_program.Location("uNormal"), normal.x, normal.y, normal.z);
        glUniform1f(m_program.Location("uNdl"), ndl);
        DrawFullScreenTriangle();
        const auto pixel = m_target.ReadFloats();
        return {pixel[0], pixel[1], pixel[2], pixel[3]};
    }

    Client::Rendering::ShaderProgram m_program;
    OffscreenTarget m_target;
};

} // namespace Kestrelmoor::Tests
