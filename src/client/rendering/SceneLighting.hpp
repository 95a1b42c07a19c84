#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

namespace Kestrelmoor::Client::Rendering {

class ShaderProgram;

// The frame's shared lighting: the sky's light source (sun by day, moon by night), ambient, the
// emissive boost, the point-light strength, the sun shadow switch and matrix, and up to 32 point
// lights. Filled once per frame, then uploaded into every lit program with Apply; those programs
// all contain ShaderSource, which reads exactly these uniforms.
class SceneLighting {
public:
    static constexpr int MaxLights = 32;

    // x, y, z camera-relative position, w radius in voxels.
    std::array<glm::vec4, MaxLights> Lights{};
    std::array<glm::vec3, MaxLights> LightColors{};
    float EmissiveBoost = 0.3f;
    float LightStrength = 0.0f;
    std::int32_t LightCount = 0;
    bool ShadowsEnabled = false;
    glm::vec3 SunDir{0.0f, 1.0f, 0.0f};
    glm::vec3 SunColor{1.0f, 1.0f, 1.0f};
    glm::vec3 Ambient{0.5f, 0.5f, 0.5f};
    // Camera-relative position -> shadow-map coordinates (GLM column-vector form).
    glm::mat4 ShadowMatrix{1.0f};

    // Sets the sky's share of the frame from the day fraction: the sun while it stands above the
    // horizon, else the moon, with their colours; ambient, emissive boost and point-light strength;
    // shadows on when the sun is high enough and a shadow map exists. Lights and the shadow matrix
    // are left as they are.
    void SetDayCycle(float dayFraction, bool shadowMapExists);

    // Uploads the fields into the given program, which must be current. The point-light arrays are
    // uploaded only when there is at least one light; a count outside 0..32 is clamped so neither
    // the upload nor the shader loop can run past the 32 entries.
    void Apply(ShaderProgram& program) const;

    // The light count actually uploaded: LightCount clamped to 0..32.
    std::int32_t ActiveLightCount() const;

    // The shared lighting code of every lit program: the uniforms above and
    // float sunShadow(vec3 rel, float ndl), vec3 pointLights(vec3 rel, vec3 n) and
    // vec3 sceneLight(vec3 rel, vec3 n), with rel the camera-relative position and n the normal.
    static constexpr std::string_view ShaderSource = R"GLSL(
uniform vec3 uSunDir;
uniform vec3 uSunColor;
uniform vec3 uAmbient;
uniform float uEmissiveBoost;
uniform float uLightStrength;
uniform float uShadowsEnabled;
uniform mat4 uShadowMatrix;
uniform sampler2DShadow uShadowMap;
uniform int uLightCount;
uniform vec4 uLights[32];
uniform vec3 uLightColors[32];

float sunShadow(vec3 rel, float ndl)
{
    if (uShadowsEnabled < 0.5 || ndl <= 0.0)
        return 1.0;
    vec4 clip = uShadowMatrix * vec4(rel, 1.0);
    vec3 p = clip.xyz / clip.w;
    if (p.x < 0.0 || p.x > 1.0 || p.y < 0.0 || p.y > 1.0 || p.z > 1.0)
        return 1.0;
    float z = p.z - clamp(0.0009 + 0.0028 * (1.0 - ndl), 0.0, 0.004);
    float sum = 0.0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            sum += texture(uShadowMap, vec3(p.xy + vec2(float(dx), float(dy)) / 2048.0, z));
    return sum / 9.0;
}

vec3 pointLights(vec3 rel, vec3 n)
{
    vec3 sum = vec3(0.0);
    int count = min(uLightCount, 32);
    for (int i = 0; i < count; ++i) {
        // Radius 0 would divide 0 by 0 at the light itself; such a light lights nothing.
        if (!(uLights[i].w > 0.0))
            continue;
        vec3 toL = uLights[i].xyz - rel;
        float d = length(toL);
        float att = clamp(1.0 - d / uLights[i].w, 0.0, 1.0);
        if (!(att > 0.0))
            continue;
        att *= att;
        // Half-Lambert, so faces beside a lamp never go black.
        float ndl = clamp(dot(n, toL) / max(d, 0.001) * 0.5 + 0.5, 0.0, 1.0);
        sum += uLightColors[i] * att * ndl;
    }
    return sum * uLightStrength * 1.35;
}

vec3 sceneLight(vec3 rel, vec3 n)
{
    float ndl = max(dot(n, uSunDir), 0.0);
    return uAmbient * (0.78 + 0.22 * max(n.y, 0.0)) + uSunColor * ndl * sunShadow(rel, ndl) + pointLights(rel, n);
}
)GLSL";
};

} // namespace Kestrelmoor::Client::Rendering
