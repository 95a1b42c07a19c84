#pragma once

#include <string_view>

namespace Kestrelmoor::Client::Rendering {

// GLSL hash and value-noise functions shared word for word by the sky, water and composite
// shaders, so their patterns agree: hash12, hash13, vnoise (bilinear hash12, eased) and fbm (four
// octaves from amplitude 0.55, halving, p = p * 2.13 + 19.7 between octaves).
inline constexpr std::string_view ShaderNoiseSource = R"GLSL(
float hash12(vec2 p)
{
    vec3 q = fract(vec3(p.x, p.y, p.x) * 0.1031);
    q += dot(q, q.yzx + 33.33);
    return fract((q.x + q.y) * q.z);
}

float hash13(vec3 p)
{
    vec3 q = fract(p * 0.1031);
    q += dot(q, q.zyx + 31.32);
    return fract((q.x + q.y) * q.z);
}

float vnoise(vec2 p)
{
    vec2 i = floor(p);
    vec2 f = fract(p);
    vec2 u = f * f * (3.0 - 2.0 * f);
    float a = hash12(i);
    float b = hash12(i + vec2(1.0, 0.0));
    float c = hash12(i + vec2(0.0, 1.0));
    float d = hash12(i + vec2(1.0, 1.0));
    return mix(mix(a, b, u.x), mix(c, d, u.x), u.y);
}

float fbm(vec2 p)
{
    float sum = 0.0;
    float amplitude = 0.55;
    for (int i = 0; i < 4; ++i) {
        sum += amplitude * vnoise(p);
        amplitude *= 0.5;
        p = p * 2.13 + 19.7;
    }
    return sum;
}
)GLSL";

} // namespace Kestrelmoor::Client::Rendering
