#pragma once

#include <string>
#include <string_view>

#include "client/rendering/ShaderNoise.hpp"

namespace Kestrelmoor::Client::Rendering {

// GLSL shared word for word by every program that draws or meets water (near water, the far water
// sheet, the composite's underwater caustics), so surfaces, ripples and sky reflections agree at
// their seams. It declares uTime, uSkyHorizon, uSkyZenith and uSunDisc and the two water colours,
// and defines waveHeight, waveNormal, waterFresnel and skyReflect on top of the shared noise. The
// including program declares uSunDir and uSunColor (the scene lighting's) before it.
inline constexpr std::string_view ShaderWaterBody = R"GLSL(
uniform float uTime;
uniform vec3 uSkyHorizon;
uniform vec3 uSkyZenith;
uniform float uSunDisc;

const vec3 kDeepWater = vec3(0.016, 0.11, 0.14);
const vec3 kShallowTint = vec3(0.35, 0.62, 0.66);

// p is an absolute world XZ position, so ripples stay where they are when the eye moves.
float waveHeight(vec2 p)
{
    float t = uTime;
    float swell = vnoise(0.11 * p + vec2(0.07 * t, -0.05 * t));
    float h = vnoise(0.35 * p + vec2(0.27 * t, 0.19 * t)) + 0.55 * vnoise(0.9 * p + vec2(-0.42 * t, 0.34 * t));
    return h + 0.9 * swell;
}

vec3 waveNormal(vec2 p, float e, float amp)
{
    float hx = waveHeight(p + vec2(e, 0.0)) - waveHeight(p - vec2(e, 0.0));
    float hz = waveHeight(p + vec2(0.0, e)) - waveHeight(p - vec2(0.0, e));
    return normalize(vec3(-amp * hx, 1.0, -amp * hz));
}

// Schlick with F0 = 0.02.
float waterFresnel(float k)
{
    return 0.02 + 0.98 * pow(1.0 - k, 5.0);
}

// The sky seen along world direction d: the horizon-to-zenith gradient and the sun's glint.
vec3 skyReflect(vec3 d)
{
    float up = clamp(d.y, 0.0, 1.0);
    vec3 sky = mix(uSkyHorizon, uSkyZenith, pow(up, 0.5));
    sky += uSunColor * pow(max(dot(normalize(d), uSunDir), 0.0), 200.0) * uSunDisc * 3.0;
    return sky;
}
)GLSL";

// The whole block: the shared noise (hash12, vnoise, ...) followed by the water functions.
inline std::string ShaderWaterSource()
{
    return std::string(ShaderNoiseSource) + std::string(ShaderWaterBody);
}

} // namespace Kestrelmoor::Client::Rendering
