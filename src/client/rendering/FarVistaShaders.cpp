#include "client/rendering/FarVistaShaders.hpp"

#include <initializer_list>
#include <string_view>

#include "client/rendering/ScreenDoorDither.hpp"
#include "client/rendering/ShaderWater.hpp"

namespace Kestrelmoor::Client::Rendering {

namespace {

constexpr std::string_view FarVertexStage = R"GLSL(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in uint aNormal;
layout(location = 2) in uint aMaterial;
uniform mat4 uViewProj;
uniform vec3 uTileOrigin;
uniform vec3 uTileWorldOrigin;
out float vDistance;
out vec3 vWorld;
out vec3 vRel;
flat out uint vMaterial;
flat out uint vNormal;

void main()
{
    vec3 rel = uTileOrigin + aPos;
    gl_Position = uViewProj * vec4(rel, 1.0);
    vDistance = length(rel);
    vWorld = uTileWorldOrigin + aPos;
    vRel = rel;
    vMaterial = aMaterial;
    vNormal = aNormal;
}
)GLSL";

// What both fragment stages share: inputs, fog, and the two screen-door tests. The chunk pass keeps
// exactly the pixels whose threshold lies below its alpha, which over a cut tile is at least the
// cut, so discarding below the cut leaves each pixel to exactly one of the two layers.
constexpr std::string_view FarFragmentHead = R"GLSL(#version 330 core
uniform sampler2D uPalette;
uniform float uFadeAlpha;
uniform float uDetailCut;
uniform vec3 uSunDir;
uniform vec3 uSunColor;
uniform vec3 uFogColor;
uniform float uFogStart;
uniform float uFogEnd;
in float vDistance;
in vec3 vWorld;
in vec3 vRel;
flat in uint vMaterial;
flat in uint vNormal;
out vec4 fragColor;
)GLSL";

// The far sheet's own use of the dither: the tile's fade, then the complementary cut.
constexpr std::string_view FarFragmentDiscards = R"GLSL(
bool screenDoorDiscards()
{
    if (ditherDiscards(gl_FragCoord.xy, uFadeAlpha))
        return true;
    return uDetailCut > 0.0 && ditherThreshold(gl_FragCoord.xy) < uDetailCut;
}

vec3 applyFog(vec3 c)
{
    float fog = clamp((vDistance - uFogStart) / (uFogEnd - uFogStart), 0.0, 1.0);
    return mix(c, uFogColor, fog);
}
)GLSL";

constexpr std::string_view TerrainMain = R"GLSL(
uniform vec3 uAmbient;
uniform float uWindowGlow;
uniform float uGlowBoost;
uniform int uGlowMat;

const vec3 kNormals[6] = vec3[6](vec3(1.0, 0.0, 0.0), vec3(-1.0, 0.0, 0.0), vec3(0.0, 1.0, 0.0),
                                 vec3(0.0, -1.0, 0.0), vec3(0.0, 0.0, 1.0), vec3(0.0, 0.0, -1.0));
const float kFaceShade[6] = float[6](0.92, 0.92, 1.0, 0.66, 0.84, 0.84);

float windowHash(vec2 cell, float face)
{
    vec3 q = fract(vec3(cell.x * 0.1031, cell.y * 0.1030, face * 0.0973 + 0.42));
    q += dot(q, q.yzx + 33.33);
    return fract((q.x + q.y) * q.z);
}

void main()
{
    if (screenDoorDiscards())
        discard;
    vec4 c = texelFetch(uPalette, ivec2(int(vMaterial), 0), 0);
    uint face = min(vNormal, 5u);
    vec3 n = kNormals[face];
    vec3 light = uAmbient * (0.78 + 0.22 * max(n.y, 0.0)) + uSunColor * max(dot(n, uSunDir), 0.0);
    vec3 colour = c.rgb * light * kFaceShade[face];
    // Night windows: 8-voxel bays by 20-voxel storeys on the walls of the shells.
    if (face != 2u && face != 3u && uWindowGlow > 0.001) {
        float along = face <= 1u ? vWorld.z : vWorld.x;
        vec2 p = vec2(along / 8.0, vWorld.y / 20.0);
        vec2 cell = floor(p);
        vec2 f = p - cell;
        if (f.x >= 0.25 && f.x <= 0.75 && f.y >= 0.2 && f.y <= 0.6 &&
            windowHash(cell, float(face)) <= 0.6 * uWindowGlow)
            colour = texelFetch(uPalette, ivec2(uGlowMat, 0), 0).rgb * (1.0 + uGlowBoost);
    }
    fragColor = vec4(applyFog(colour), 1.0);
}
)GLSL";

// The water of the far sheet: the shared water block (waves, Fresnel, sky reflection) that the
// near water uses too, so that the two agree where they meet.
constexpr std::string_view WaterMain = R"GLSL(
void main()
{
    if (screenDoorDiscards())
        discard;
    vec3 n = waveNormal(vWorld.xz, 0.6, 0.26);
    vec3 v = normalize(-vRel);
    // Seen from below, the surface faces down toward the eye.
    if (vRel.y > 0.0)
        n = -n;
    float fresnel = waterFresnel(clamp(dot(n, v), 0.0, 1.0));
    vec3 r = reflect(-v, n);
    vec3 colour = mix(kDeepWater, skyReflect(r), fresnel);
    vec3 tint = texelFetch(uPalette, ivec2(int(vMaterial), 0), 0).rgb;
    colour = mix(colour, colour * tint * 1.4 + tint * 0.04, 0.15);
    colour += uSunColor * pow(max(dot(r, uSunDir), 0.0), 400.0) * uSunDisc * fresnel * 2.0;
    fragColor = vec4(applyFog(colour), 1.0);
}
)GLSL";

std::string JoinFarSource(std::initializer_list<std::string_view> parts)
{
    std::string text;
    for (std::string_view part : parts)
        text += part;
    return text;
}

} // namespace

std::string FarVistaShaders::VertexSource()
{
    return std::string(FarVertexStage);
}

std::string FarVistaShaders::TerrainFragmentSource()
{
    return JoinFarSource({FarFragmentHead, ScreenDoorDither::ShaderSource, FarFragmentDiscards, TerrainMain});
}

std::string FarVistaShaders::WaterFragmentSource()
{
    return JoinFarSource(
        {FarFragmentHead, ScreenDoorDither::ShaderSource, FarFragmentDiscards, ShaderWaterSource(), WaterMain});
}

} // namespace Kestrelmoor::Client::Rendering
