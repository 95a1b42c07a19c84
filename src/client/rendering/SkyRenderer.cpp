/*
 * Paints the sky behind the scene with a single triangle and no vertex buffer. Render inverts the
 * view-projection, takes directions, colours and weights from SkyMath, and uploads them as
 * uniforms. The vertex stage turns each corner into a view ray, and the fragment stage shades
 * along that ray, layering gradient, glow, stars, sun and moon before the clouds cover them.
 */
#include "client/rendering/SkyRenderer.hpp"

#include <cmath>

#include <epoxy/gl.h>
#include <glm/gtc/type_ptr.hpp>
#include <glm/matrix.hpp>

#include "client/rendering/ShaderNoise.hpp"
#include "client/rendering/SkyMath.hpp"

namespace Kestrelmoor::Client::Rendering {

namespace {

// Vertex numbers 0, 1 and 2 become the corners (-1,-1), (3,-1) and (-1,3), a triangle that covers
// the whole screen without a diagonal seam. Unprojecting the far plane gives the ray directly,
// because positions are relative to the camera. The depth of 0.99999 keeps the triangle just
// inside the far plane.
constexpr std::string_view VertexText = R"GLSL(#version 330 core
uniform mat4 uInvViewProj;
out vec3 vRay;

void main()
{
    vec2 ndc = vec2(float((gl_VertexID * 2) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
    vec4 far = uInvViewProj * vec4(ndc, 1.0, 1.0);
    vRay = far.xyz / far.w;
    gl_Position = vec4(ndc, 0.99999, 1.0);
}
)GLSL";

constexpr std::string_view FragmentHead = R"GLSL(#version 330 core
uniform vec3 uSunDir;
uniform vec3 uMoonDir;
uniform vec3 uZenith;
uniform vec3 uHorizon;
uniform float uNight;
uniform float uTwilight;
uniform float uTime;
in vec3 vRay;
out vec4 fragColor;
)GLSL";

// Stars live in the cells of a grid scaled by 220; only cells whose hash exceeds 0.9975, about one
// in 400, hold one. Its radius never falls below 1.5 times the pixel footprint, so small stars do
// not slip between pixels. The clouds come last and are mixed over the rest, so they hide stars,
// sun and moon. Their plane coordinates stretch towards the horizon, where h fades them out
// between heights 0.015 and 0.16.
constexpr std::string_view FragmentMain = R"GLSL(
void main()
{
    vec3 d = normalize(vRay);
    float sunDot = dot(d, uSunDir);
    float moonDot = dot(d, uMoonDir);
    float night = uNight;
    float twilight = uTwilight;
    float t = uTime;

    // Gradient, darkening below the horizon.
    vec3 sky;
    if (d.y < 0.0) {
        sky = mix(uHorizon, uHorizon * 0.35, clamp(-4.0 * d.y, 0.0, 1.0));
    } else {
        float up = clamp(d.y, 0.0, 1.0);
        sky = mix(uHorizon, uZenith, pow(up, 0.42));
    }

    // Twilight glow around the sun's side of the horizon.
    float s = clamp(0.5 * sunDot + 0.5, 0.0, 1.0);
    sky += vec3(0.75, 0.28, 0.02) * twilight * exp(-5.5 * abs(d.y)) * s * s * 0.9;

    // Stars: derivatives before the branch so every pixel of a quad has them.
    vec3 starDir = d * 220.0;
    float footprint = 220.0 * max(fwidth(d.x), max(fwidth(d.y), fwidth(d.z)));
    if (night > 0.05 && d.y > -0.05) {
        vec3 cell = floor(starDir);
        float brightness = smoothstep(0.9975, 1.0, hash13(cell));
        vec3 starPos = cell + vec3(hash13(cell + 1.3), hash13(cell + 2.7), hash13(cell + 5.1));
        float radius = max(0.10, 1.5 * footprint);
        float star = (1.0 - smoothstep(0.0, radius, distance(starDir, starPos))) * brightness;
        float twinkle = 0.6 + 0.4 * sin(t * (2.0 + 4.0 * hash13(cell + 7.0)) + 40.0 * hash13(cell));
        sky += vec3(0.9, 0.94, 1.0) * star * twinkle * night * 1.4;
    }

    // Sun disc, bright enough to drive bloom and shafts, with its halo.
    float dayGlow = 1.0 - night;
    vec3 tint = mix(vec3(1.0, 0.98, 0.92), vec3(1.0, 0.55, 0.22), twilight);
    float sunFacing = max(sunDot, 0.0);
    sky += tint * smoothstep(0.99935, 0.99975, sunDot) * 6.0 * dayGlow;
    sky += tint * pow(sunFacing, 900.0) * 1.3 * dayGlow;
    sky += tint * pow(sunFacing, 40.0) * 0.12 * dayGlow * (0.4 + twilight);

    // Moon disc and halo.
    sky += vec3(0.92, 0.95, 1.0) * smoothstep(0.99965, 0.99987, moonDot) * 1.7 * night;
    sky += vec3(0.45, 0.52, 0.75) * pow(max(moonDot, 0.0), 700.0) * 0.5 * night;

    // Two drifting cloud layers on a plane above the eye.
    if (d.y > 0.015) {
        vec2 b = d.xz / (d.y + 0.10);
        float h = smoothstep(0.015, 0.16, d.y);
        float slow = fbm(0.42 * b + vec2(0.0060 * t, 0.0022 * t));
        float fast = fbm(1.05 * b + vec2(-0.0140 * t, 0.0050 * t) + 41.7);
        float density = 0.62 * slow + 0.38 * fast;
        float cloud = smoothstep(0.44, 0.70, density) * h
                    * (1.0 - 0.8 * smoothstep(0.9990, 0.99965, sunDot) * dayGlow);
        vec3 lit = mix(vec3(0.97, 0.96, 0.93), vec3(1.05, 0.55, 0.30), twilight);
        vec3 dark = mix(vec3(0.62, 0.66, 0.74), vec3(0.42, 0.30, 0.32), twilight);
        vec3 col = mix(dark, lit, smoothstep(0.5, 1.0, density + 0.25));
        col = mix(col, vec3(0.075, 0.085, 0.13), night);
        col = mix(col, 0.42 * col, smoothstep(0.975, 0.9995, sunDot) * dayGlow);
        col += tint * pow(sunFacing, 60.0) * 0.30 * dayGlow;
        sky = mix(sky, col, cloud * (0.92 - 0.25 * night));
    }

    fragColor = vec4(sky, 1.0);
}
)GLSL";

// True when all sixteen elements are finite. Render applies it to the matrix and again to its
// inverse.
bool IsUsable(const glm::mat4& m)
{
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            if (!std::isfinite(m[c][r]))
                return false;
    return true;
}

} // namespace

std::string SkyRenderer::VertexSource()
{
    return std::string(VertexText);
}

std::string SkyRenderer::FragmentSource()
{
    // The order matters: the version directive must open the source, and GLSL needs hash13 and fbm
    // defined before main calls them.
    return std::string(FragmentHead) + std::string(ShaderNoiseSource) + std::string(FragmentMain);
}

SkyRenderer::SkyRenderer() : m_program(VertexSource(), FragmentSource(), "sky"), m_vertexArray(GlVertexArray::Create())
{}

void SkyRenderer::Render(const glm::mat4& viewProj, float dayFraction, float timeSeconds)
{
    // The finite check has to come before the determinant test, since a NaN determinant compares
    // unequal to zero and would pass. The handle is 0 once the program has been released.
    if (m_program.Handle() == 0 || !IsUsable(viewProj) || glm::determinant(viewProj) == 0.0f)
        return;
    const glm::mat4 inverse = glm::inverse(viewProj);
    // A determinant that is tiny but not zero can still overflow the inverse to infinity.
    if (!IsUsable(inverse))
        return;

    const float f = dayFraction;
    const glm::vec3 sun = SkyMath::SunDirection(f);
    const glm::vec3 moon = SkyMath::MoonDirection(f);
    const glm::vec3 zenith = SkyMath::ZenithColor(f);
    const glm::vec3 horizon = SkyMath::HorizonColor(f);

    // No GL state changes before this point, which is what lets the early returns leave it
    // untouched.
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    // glUniform calls write to the current program, so this must precede the uploads.
    glUseProgram(m_program.Handle());
    glUniformMatrix4fv(m_program.Location("uInvViewProj"), 1, GL_FALSE, glm::value_ptr(inverse));
    glUniform3f(m_program.Location("uSunDir"), sun.x, sun.y, sun.z);
    glUniform3f(m_program.Location("uMoonDir"), moon.x, moon.y, moon.z);
    glUniform3f(m_program.Location("uZenith"), zenith.x, zenith.y, zenith.z);
    glUniform3f(m_program.Location("uHorizon"), horizon.x, horizon.y, horizon.z);
    glUniform1f(m_program.Location("uNight"), SkyMath::Night(f));
    glUniform1f(m_program.Location("uTwilight"), SkyMath::Twilight(f));
    // Moves the clouds and makes the stars twinkle; the day fraction does not affect either speed.
    glUniform1f(m_program.Location("uTime"), timeSeconds);

    // The core profile refuses to draw without a bound vertex array, even though the corners come
    // from gl_VertexID and no attributes are read.
    glBindVertexArray(m_vertexArray.Get());
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
    // Depth writes and the depth test are set to on, not to their earlier values, so a caller that
    // had them off must switch them off again. With the mask left off, a later depth clear would
    // do nothing.
    glDepthMask(GL_TRUE);
    glEnable(GL_DEPTH_TEST);
}

} // namespace Kestrelmoor::Client::Rendering
