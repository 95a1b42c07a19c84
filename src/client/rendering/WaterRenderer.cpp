/*
 * Sets up one shader program that shades both water and building glass, and loads its state for a
 * frame. The constructor builds the program from string pieces and makes the palette; Begin then
 * sets matrices, lighting, fog, sky and the captured scene textures, and leaves the program in
 * water mode. BeginGlassPass only switches the mode, so it relies on what Begin set and has to
 * follow it. The fragment stage compares view-space positions with the captured opaque depth, both
 * to measure the water column and to trace reflections.
 */
#include "client/rendering/WaterRenderer.hpp"

#include <string_view>

#include <epoxy/gl.h>
#include <glm/gtc/type_ptr.hpp>
#include <glm/matrix.hpp>

#include "client/rendering/ShaderWater.hpp"

namespace Kestrelmoor::Client::Rendering {

namespace {

// Positions stay relative to the eye, so length(vRel) is the viewing distance that fog uses. Begin
// does not set uChunkOrigin; the code that draws a mesh has to. vViewPos carries the same point in
// view space, to be compared with the captured depth. The integer outputs are flat because GLSL
// cannot interpolate integers.
constexpr std::string_view WaterVertexText = R"GLSL(#version 330 core
layout(location = 0) in uvec3 aPos;
layout(location = 1) in uint aNormal;
layout(location = 2) in uint aMaterial;
layout(location = 3) in uint aAo;
layout(location = 4) in uint aFlags;
uniform vec3 uChunkOrigin;
uniform mat4 uViewProj;
uniform mat4 uView;
out vec3 vRel;
out vec3 vViewPos;
flat out uint vNormal;
flat out uint vMaterial;

void main()
{
    vec3 rel = uChunkOrigin + vec3(aPos);
    vRel = rel;
    vViewPos = (uView * vec4(rel, 1.0)).xyz;
    vNormal = aNormal;
    vMaterial = aMaterial;
    gl_Position = uViewProj * vec4(rel, 1.0);
}
)GLSL";

// Has to come first in the joined source, since #version may only be preceded by blanks and
// comments. The inputs must keep the names, types and flat qualifiers of the vertex outputs, or
// the program does not link.
constexpr std::string_view WaterFragmentHead = R"GLSL(#version 330 core
uniform sampler2D uPalette;
uniform mat4 uView;
uniform mat4 uProj;
uniform mat4 uInvProj;
uniform vec3 uFogColor;
uniform float uFogStart;
uniform float uFogEnd;
uniform sampler2D uSceneColor;
uniform sampler2D uSceneDepth;
uniform vec2 uScreen;
uniform vec3 uCameraWorld;
uniform float uUnderwater;
uniform float uNearZ;
uniform float uGlassPass;
in vec3 vRel;
in vec3 vViewPos;
flat in uint vNormal;
flat in uint vMaterial;
out vec4 fragColor;
)GLSL";

// The reflection march tests points 7.86 voxels apart, from about 11.8 to 224 along the ray. A
// point 0 to 8 behind the scene is a hit; that window is wider than a step, so one step in depth
// cannot leap across it. Five halvings narrow the hit to about 0.25 voxel. Seen from above, a
// column 6 deep is tinted halfway to kDeepWater, and one 1.25 deep has a shore alpha of 0.5 before
// fresnel raises it. Water colour leaves already multiplied by alpha, and glass adds its
// reflection unscaled, so blending has to treat the output as premultiplied.
constexpr std::string_view WaterFragmentMain = R"GLSL(
const vec3 kFaceNormals[6] = vec3[6](vec3(1.0, 0.0, 0.0), vec3(-1.0, 0.0, 0.0), vec3(0.0, 1.0, 0.0),
                                     vec3(0.0, -1.0, 0.0), vec3(0.0, 0.0, 1.0), vec3(0.0, 0.0, -1.0));

float sstep(float t)
{
    t = clamp(t, 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

// The view-space z (negative, more negative is farther) of the captured opaque scene at uv.
float sampleViewZ(vec2 uv)
{
    float d = texture(uSceneDepth, uv).r * 2.0 - 1.0;
    vec4 p = uInvProj * vec4(uv * 2.0 - 1.0, d, 1.0);
    return p.z / p.w;
}

vec2 projectToUv(vec3 viewPos)
{
    vec4 clip = uProj * vec4(viewPos, 1.0);
    return clip.xy / clip.w * 0.5 + 0.5;
}

float edgeFade(vec2 uv)
{
    return sstep(uv.x / 0.12) * sstep((1.0 - uv.x) / 0.12) * sstep(uv.y / 0.12) * sstep((1.0 - uv.y) / 0.12);
}

// Marches the reflected ray in view space against the captured depth. Returns the scene colour at
// the hit in rgb and the confidence in a (0 for a miss).
vec4 screenSpaceReflection(vec3 origin, vec3 dir)
{
    const int kSteps = 28;
    const float kStep = 220.0 / 28.0;
    vec3 p = origin + dir * (0.5 * kStep);
    vec3 prev = p;
    for (int i = 0; i < kSteps; ++i) {
        prev = p;
        p += dir * kStep;
        if (p.z > -uNearZ)
            return vec4(0.0);
        vec2 uv = projectToUv(p);
        if (uv.x < 0.0 || uv.x > 1.0 || uv.y < 0.0 || uv.y > 1.0)
            return vec4(0.0);
        // How far the ray point lies behind the scene surface.
        float delta = sampleViewZ(uv) - p.z;
        if (delta > 0.0 && delta < 8.0) {
            vec3 a = prev;
            vec3 b = p;
            for (int k = 0; k < 5; ++k) {
                vec3 m = 0.5 * (a + b);
                if (sampleViewZ(projectToUv(m)) - m.z > 0.0)
                    b = m;
                else
                    a = m;
            }
            vec2 hitUv = projectToUv(b);
            float hitDelta = sampleViewZ(hitUv) - b.z;
            float confidence = edgeFade(hitUv) * (sstep(1.0 - abs(hitDelta) / 8.0) * 0.5 + 0.5);
            return vec4(texture(uSceneColor, hitUv).rgb, confidence);
        }
    }
    return vec4(0.0);
}

void main()
{
    uint face = min(vNormal, 5u);
    vec3 normal = kFaceNormals[face];
    vec3 base = texelFetch(uPalette, ivec2(int(vMaterial), 0), 0).rgb;
    vec3 viewDir = normalize(vViewPos);
    vec3 eyeRay = normalize(vRel);
    float fog = clamp((length(vRel) - uFogStart) / (uFogEnd - uFogStart), 0.0, 1.0);

    if (uGlassPass > 0.5) {
        vec3 nView = normalize(mat3(uView) * normal);
        float c = clamp(dot(-viewDir, nView), 0.0, 1.0);
        float fresnel = 0.04 + 0.96 * pow(1.0 - c, 5.0);
        vec3 r = reflect(eyeRay, normal);
        vec4 ssr = screenSpaceReflection(vViewPos, reflect(viewDir, nView));
        vec3 reflection = mix(skyReflect(r), ssr.rgb, ssr.a * 0.85);
        float reflectAmount = 0.15 + 0.85 * fresnel;
        float alpha = mix(0.35, 1.0, fresnel);
        vec3 col = base * 0.18 * alpha + reflection * reflectAmount
                 + uSunColor * pow(max(dot(r, uSunDir), 0.0), 90.0) * 0.5;
        col = mix(col, uFogColor * alpha, fog);
        fragColor = vec4(col, alpha);
        return;
    }

    // Horizontal faces ripple; a face seen from its underside turns its normal toward the eye.
    if (face == 2u || face == 3u) {
        normal = waveNormal(vRel.xz + uCameraWorld.xz, 0.6, 0.26);
        if (face == 3u || uUnderwater > 0.5)
            normal.y = -normal.y;
    }
    vec3 nView = normalize(mat3(uView) * normal);
    float c = clamp(dot(-viewDir, nView), 0.0, 1.0);
    float fresnel = waterFresnel(c);

    // Refraction of the opaque scene behind the surface, absorbed with the depth of the column.
    vec2 uv = gl_FragCoord.xy / uScreen;
    vec2 ruv = clamp(uv + normal.xz * 0.035, 0.001, 0.999);
    vec3 behind = texture(uSceneColor, ruv).rgb;
    float depth = max(0.0, vViewPos.z - sampleViewZ(ruv));
    float tint = clamp(depth / 12.0, 0.0, 1.0);
    vec3 refracted = mix(behind * kShallowTint, kDeepWater, tint);
    float shoreAlpha = clamp(depth / 2.5, 0.0, 1.0);

    vec3 r = reflect(eyeRay, normal);
    vec3 col;
    float alpha;
    if (uUnderwater > 0.5) {
        float f = 0.10 + 0.90 * pow(1.0 - c, 3.0);
        vec3 murk = mix(refracted, kDeepWater, 0.5);
        col = mix(behind * kShallowTint, murk, f);
        col += uSunColor * pow(max(dot(r, uSunDir), 0.0), 60.0) * uSunDisc * 0.4;
        alpha = 1.0;
    } else {
        vec4 ssr = screenSpaceReflection(vViewPos, reflect(viewDir, nView));
        vec3 reflection = mix(skyReflect(r), ssr.rgb, ssr.a);
        col = mix(refracted, reflection, fresnel);
        col = mix(col, col * base * 1.4 + base * 0.04, 0.15);
        col += uSunColor * pow(max(dot(r, uSunDir), 0.0), 400.0) * uSunDisc * fresnel * 2.0;
        alpha = mix(shoreAlpha, 1.0, fresnel);
    }
    col = mix(col, uFogColor, fog);
    fragColor = vec4(col * alpha, alpha);
}
)GLSL";

// glUniform calls write to the program in use, so the one passed here must already be current; the
// location alone does not select it.
void SetWaterVec3(ShaderProgram& program, std::string_view name, const glm::vec3& v)
{
    glUniform3f(program.Location(name), v.x, v.y, v.z);
}

void SetWaterMatrix(ShaderProgram& program, std::string_view name, const glm::mat4& m)
{
    // No transpose: GLM stores matrices column by column, the order GL reads.
    glUniformMatrix4fv(program.Location(name), 1, GL_FALSE, glm::value_ptr(m));
}

} // namespace

std::string WaterRenderer::VertexSource()
{
    return std::string(WaterVertexText);
}

std::string WaterRenderer::FragmentSource()
{
    // The order matters because GLSL needs a name declared before its use: the main part calls
    // waveNormal, skyReflect and waterFresnel and reads uSunColor, which the two middle pieces
    // supply.
    return std::string(WaterFragmentHead) + std::string(SceneLighting::ShaderSource) + ShaderWaterSource() +
           std::string(WaterFragmentMain);
}

WaterRenderer::WaterRenderer()
{
    m_program.emplace(VertexSource(), FragmentSource(), "water");
    m_palette.emplace();
}

void WaterRenderer::Begin(const glm::mat4& view, const glm::mat4& projection, const glm::mat4& viewProjection,
                          const SceneLighting& lighting, const FogSettings& fog, std::uint32_t sceneColor,
                          std::uint32_t sceneDepth, const glm::vec3& skyHorizon, const glm::vec3& skyZenith,
                          const glm::vec2& screenSize, float timeSeconds, float sunDisc, bool underwater, FxMode mode,
                          const glm::vec3& eyeWorld)
{
    // Inverted once here rather than in the shader, where each depth sample of the march
    // multiplies by it.
    const glm::mat4 inverseProjection = glm::inverse(projection);
    ShaderProgram& program = *m_program;
    // Has to precede the uniform calls below, which act on the current program.
    glUseProgram(program.Handle());
    m_palette->Bind(GL_TEXTURE0);
    glUniform1i(program.Location("uPalette"), 0);
    SetWaterMatrix(program, "uViewProj", viewProjection);
    SetWaterMatrix(program, "uView", view);
    SetWaterMatrix(program, "uProj", projection);
    SetWaterMatrix(program, "uInvProj", inverseProjection);
    lighting.Apply(program);
    SetWaterVec3(program, "uFogColor", fog.Color);
    // The shader divides by End minus Start, so the two must differ.
    glUniform1f(program.Location("uFogStart"), fog.Start);
    glUniform1f(program.Location("uFogEnd"), fog.End);
    // The water shader samples both scene textures while it draws, so neither may be attached to
    // the framebuffer being drawn to; GL leaves the result of such a loop undefined.
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, sceneColor);
    glUniform1i(program.Location("uSceneColor"), 2);
    glActiveTexture(GL_TEXTURE3);
    glBindTexture(GL_TEXTURE_2D, sceneDepth);
    glUniform1i(program.Location("uSceneDepth"), 3);
    // Later texture binds that do not choose a unit land on unit 0 again instead of replacing the
    // scene depth on unit 3.
    glActiveTexture(GL_TEXTURE0);
    SetWaterVec3(program, "uSkyHorizon", skyHorizon);
    SetWaterVec3(program, "uSkyZenith", skyZenith);
    // gl_FragCoord is divided by this to find the scene texel behind a pixel, so it has to be the
    // size of the target being drawn, and not zero.
    glUniform2f(program.Location("uScreen"), screenSize.x, screenSize.y);
    SetWaterVec3(program, "uCameraWorld", eyeWorld);
    glUniform1f(program.Location("uTime"), timeSeconds);
    glUniform1f(program.Location("uSunDisc"), sunDisc);
    glUniform1f(program.Location("uUnderwater"), underwater ? 1.0f : 0.0f);
    glUniform1f(program.Location("uFacadeSheen"), mode == FxMode::Low ? 1.0f : 0.0f);
    // A reflected ray that comes closer than this to the eye plane ends as a miss, before the
    // division by clip.w in projectToUv nears zero.
    glUniform1f(program.Location("uNearZ"), 0.2f);
    // Uniforms keep their values between frames, so without this reset the water after an earlier
    // glass pass would still be shaded as glass.
    glUniform1f(program.Location("uGlassPass"), 0.0f);
}

// Draw the water first: only Begin turns glass mode off again.
void WaterRenderer::BeginGlassPass()
{
    glUseProgram(m_program->Handle());
    glUniform1f(m_program->Location("uGlassPass"), 1.0f);
}

// An empty optional ignores reset, so a second call does nothing. Begin, BeginGlassPass and
// Program dereference these optionals and must not be called afterwards.
void WaterRenderer::Dispose()
{
    m_program.reset();
    m_palette.reset();
}

} // namespace Kestrelmoor::Client::Rendering
