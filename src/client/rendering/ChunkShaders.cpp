/*
 * Holds the chunk shaders' GLSL as text fragments and joins them into complete sources on request.
 * The two vertex shaders share one block of attributes, so both programs read the same vertex
 * layout. The lit fragment shader places the lighting, lit-window and dither code between its own
 * declarations and its main function. Each call builds a new string and keeps no state.
 */
#include "client/rendering/ChunkShaders.hpp"

#include <string_view>

#include "client/rendering/LitWindows.hpp"
#include "client/rendering/ScreenDoorDither.hpp"
#include "client/rendering/SceneLighting.hpp"

namespace Kestrelmoor::Client::Rendering {

namespace {

// The text starts right after the opening parenthesis because GLSL allows nothing but white space
// and comments before #version. This block must therefore come first in any join.
constexpr std::string_view Attributes = R"GLSL(#version 330 core
layout(location = 0) in uvec3 aPos;
layout(location = 1) in uint aNormal;
layout(location = 2) in uint aMaterial;
layout(location = 3) in uint aAo;
layout(location = 4) in uint aFlags;
uniform vec3 uChunkOrigin;
)GLSL";

// The length of rel serves as the fog distance, so uChunkOrigin has to be relative to the eye,
// while vWorld keeps the world position for finding voxels. An aAo of 3 becomes 1.0 and 1 becomes
// about 0.33. The integer outputs are flat because GLSL cannot interpolate integers.
constexpr std::string_view ChunkVertexMain = R"GLSL(
uniform mat4 uViewProj;
uniform vec3 uChunkWorldOrigin;
out float vDistance;
out vec3 vRel;
out vec3 vWorld;
out float vAo;
flat out uint vMaterial;
flat out uint vFlags;
flat out uint vNormal;

void main()
{
    vec3 p = vec3(aPos);
    vec3 rel = uChunkOrigin + p;
    gl_Position = uViewProj * vec4(rel, 1.0);
    vDistance = length(rel);
    vRel = rel;
    vWorld = uChunkWorldOrigin + p;
    vAo = float(aAo) / 3.0;
    vMaterial = aMaterial;
    vFlags = aFlags;
    vNormal = aNormal;
}
)GLSL";

constexpr std::string_view ChunkFragmentHead = R"GLSL(#version 330 core
uniform sampler2D uPalette;
uniform float uFadeAlpha;
uniform float uFacadeSheen;
uniform int uRoomLightMat;
uniform int uSimHour;
uniform int uLitPermille;
uniform vec3 uFogColor;
uniform float uFogStart;
uniform float uFogEnd;
in float vDistance;
in vec3 vRel;
in vec3 vWorld;
in float vAo;
flat in uint vMaterial;
flat in uint vFlags;
flat in uint vNormal;
out vec4 fragColor;
)GLSL";

// Clamping the normal index to 5 keeps both table reads in range. A room light finds its voxel by
// stepping half a voxel against the normal: a +X face at x = 5 gives 4.5, hence voxel 4, and a -X
// face there gives 5.5, hence voxel 5. Emissive surfaces skip sun, face shade and occlusion, but
// fog still covers them. The sheen is zero when seen head-on and grows steeply toward grazing
// angles.
constexpr std::string_view ChunkFragmentMain = R"GLSL(
const vec3 kNormals[6] = vec3[6](vec3(1.0, 0.0, 0.0), vec3(-1.0, 0.0, 0.0), vec3(0.0, 1.0, 0.0),
                                 vec3(0.0, -1.0, 0.0), vec3(0.0, 0.0, 1.0), vec3(0.0, 0.0, -1.0));
const float kFaceShade[6] = float[6](0.92, 0.92, 1.0, 0.66, 0.84, 0.84);

void main()
{
    // Screen-door fade: levels of detail never blend, they dissolve through a fixed 4x4 pattern.
    if (ditherDiscards(gl_FragCoord.xy, uFadeAlpha))
        discard;
    vec4 c = texelFetch(uPalette, ivec2(int(vMaterial), 0), 0);
    uint face = min(vNormal, 5u);
    vec3 n = kNormals[face];
    if (int(vMaterial) == uRoomLightMat) {
        // The fixture's own voxel lies half a voxel behind the face.
        ivec3 voxel = ivec3(floor(vWorld - 0.5 * n));
        c.rgb *= litWindow(voxel, uSimHour, uLitPermille) ? 1.0 + uEmissiveBoost : 0.16;
    } else if ((vFlags & 1u) != 0u) {
        c.rgb *= 1.0 + uEmissiveBoost;
    } else {
        float ao = mix(0.55, 1.0, vAo);
        c.rgb *= sceneLight(vRel, n) * kFaceShade[face] * ao;
        if (uFacadeSheen > 0.5) {
            vec3 v = normalize(-vRel);
            float f = pow(1.0 - clamp(dot(v, n), 0.0, 1.0), 5.0);
            c.rgb += (uAmbient * 1.6 + uSunColor * 0.5) * f * 0.35 +
                     uSunColor * pow(max(dot(reflect(-v, n), uSunDir), 0.0), 80.0) * 0.6;
        }
    }
    float fog = clamp((vDistance - uFogStart) / (uFogEnd - uFogStart), 0.0, 1.0);
    fragColor = vec4(mix(c.rgb, uFogColor, fog), c.a);
}
)GLSL";

constexpr std::string_view DepthVertexMain = R"GLSL(
uniform mat4 uLightViewProj;

void main()
{
    gl_Position = uLightViewProj * vec4(uChunkOrigin + vec3(aPos), 1.0);
}
)GLSL";

// The body is empty because the rasterizer writes depth by itself; no colour output is needed.
constexpr std::string_view DepthFragment = R"GLSL(#version 330 core
void main()
{
}
)GLSL";

std::string Join(std::initializer_list<std::string_view> parts)
{
    std::string text;
    for (std::string_view part : parts)
        text += part;
    return text;
}

} // namespace

std::string ChunkShaders::ChunkVertexSource()
{
    return Join({Attributes, ChunkVertexMain});
}

std::string ChunkShaders::ChunkFragmentSource()
{
    // GLSL needs names declared before use, so main comes last, after the pieces that supply
    // sceneLight, litWindow and ditherDiscards.
    return Join({ChunkFragmentHead, SceneLighting::ShaderSource, LitWindows::ShaderSource,
                 ScreenDoorDither::ShaderSource, ChunkFragmentMain});
}

std::string ChunkShaders::DepthVertexSource()
{
    return Join({Attributes, DepthVertexMain});
}

std::string ChunkShaders::DepthFragmentSource()
{
    return std::string(DepthFragment);
}

} // namespace Kestrelmoor::Client::Rendering
