/*
 * Draws the plants collected by the scan with instanced meshes and a shader that sways them.
 * BeginFrame refreshes the scan and Render then draws one batch per key, so BeginFrame has to run
 * first for the plants to match the eye's column. A key packs species and variant, and is taken
 * apart again to build the model and to choose the sway. The scan's dirty flag links the two
 * steps: a rescan sets it, and Render passes it to each draw and clears it at the end.
 */
#include "client/rendering/UnderwaterFloraRenderer.hpp"

#include <array>
#include <string_view>

#include <epoxy/gl.h>
#include <glm/gtc/type_ptr.hpp>

#include "client/rendering/SceneLighting.hpp"
#include "client/rendering/UnderwaterFloraModels.hpp"
#include "worldgen/outdoor/OutdoorWorld.hpp"

namespace Kestrelmoor::Client::Rendering {

namespace UnderwaterFloraRendererDetail {

// Locations 5 and 6 receive the scan's Instance, PosYaw first and Params second, so the layouts
// must change together. Bending uses the height above the root to the power 1.3: a kelp tip at 7
// voxels moves up to about 12.5 * 0.03 = 0.38 voxels, while the root stays fixed. The max keeps
// pow away from negative bases, for which GLSL leaves it undefined.
constexpr std::string_view FloraVertexText = R"GLSL(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec3 aColor;
layout(location = 5) in vec4 aInstance;
layout(location = 6) in vec4 aParams;
uniform mat4 uViewProj;
uniform vec3 uEye;
uniform float uScale;
uniform float uTime;
uniform float uSwayAmp;
uniform float uSwaySpeed;
out vec3 vRel;
out vec3 vNormal;
out vec3 vColor;

vec3 turn(vec3 p, float c, float s)
{
    return vec3(c * p.x + s * p.z, p.y, -s * p.x + c * p.z);
}

void main()
{
    vec3 p = aPos * uScale;
    p.xz *= aParams.y;
    p.y *= aParams.x;
    float c = cos(aInstance.w);
    float s = sin(aInstance.w);
    vec3 local = turn(p, c, s);
    vec3 world = aInstance.xyz + local;
    // Roots stay put and tips sway; the phase follows the position so neighbours ripple together.
    float phase = 0.14 * (world.x + world.z) + uTime * uSwaySpeed + aParams.z;
    float bend = pow(max(local.y, 0.0), 1.3) * uSwayAmp;
    world.x += sin(phase) * bend;
    world.z += cos(0.7 * phase) * bend;
    vec3 rel = world - uEye;
    gl_Position = uViewProj * vec4(rel, 1.0);
    vRel = rel;
    vNormal = turn(aNormal, c, s);
    vColor = aColor * (0.82 + 0.34 * aParams.w);
}
)GLSL";

// The version line has to come before any other GLSL code, so this part must stay at the front of
// the joined source.
constexpr std::string_view FloraFragmentHead = R"GLSL(#version 330 core
uniform float uCutoff;
uniform float uFadeBand;
in vec3 vRel;
in vec3 vNormal;
in vec3 vColor;
out vec4 fragColor;
)GLSL";

// Coverage is 1 up to 94 voxels from the eye, 0.5 at 103 and 0 at 112. Pixels are discarded rather
// than blended, so the plants need no sorting by distance. The main function calls ditherDiscards
// and sceneLight, which the joined source has to define ahead of it.
constexpr std::string_view FloraFragmentMain = R"GLSL(
void main()
{
    float coverage = 1.0 - smoothstep(uCutoff - uFadeBand, uCutoff, length(vRel));
    if (ditherDiscards(gl_FragCoord.xy, coverage))
        discard;
    // Fronds are lit on the side the camera sees.
    vec3 n = normalize(vNormal);
    if (!gl_FrontFacing)
        n = -n;
    vec3 lit = vColor * sceneLight(vRel, n) * (0.90 + 0.10 * abs(n.y));
    fragColor = vec4(lit, 1.0);
}
)GLSL";

// Indexed by FloraSpecies, so the order must follow the enum: kelp swings widest, and sea grass
// moves fastest.
constexpr std::array<UnderwaterFloraRenderer::Sway, 4> SwayTable{
    {{0.03f, 0.9f}, {0.01f, 1.6f}, {0.018f, 1.1f}, {0.008f, 0.7f}}};

} // namespace UnderwaterFloraRendererDetail

UnderwaterFloraRenderer::Sway UnderwaterFloraRenderer::SwayOf(std::uint32_t species)
{
    // The mask keeps any number inside the four entries; 5, for example, reads entry 1.
    return UnderwaterFloraRendererDetail::SwayTable[species & 3u];
}

std::string UnderwaterFloraRenderer::VertexSource()
{
    return std::string(UnderwaterFloraRendererDetail::FloraVertexText);
}

std::string UnderwaterFloraRenderer::FragmentSource()
{
    return InstancedModelMeshes::LitFragmentSource(UnderwaterFloraRendererDetail::FloraFragmentHead,
                                                   UnderwaterFloraRendererDetail::FloraFragmentMain);
}

UnderwaterFloraRenderer::UnderwaterFloraRenderer() : m_meshes(BuildModel, Upload)
{
    m_program.emplace(VertexSource(), FragmentSource(), "underwaterflora");
}

UnderwaterFloraRenderer::~UnderwaterFloraRenderer()
{
    // Deletes GL objects, so the context must still be current when the renderer is destroyed.
    Dispose();
}

void UnderwaterFloraRenderer::BeginFrame(const WorldGen::Outdoor::OutdoorWorld& world, const glm::dvec3& eye)
{
    // The lambda refers to the world without owning it. That is enough because the scan calls the
    // sampler during Begin and does not store it.
    m_scan.Begin([&world](std::int64_t x, std::int64_t z) { return world.SampleColumn(x, z); }, eye);
}

void UnderwaterFloraRenderer::Render(const glm::mat4& viewProj, const glm::dvec3& eye, const SceneLighting& lighting,
                                     float time)
{
    const auto& batches = m_scan.Batches();
    // Also covers a call after Dispose, when the program is gone. The dirty flag stays set on this
    // path, so a later draw still learns of the rescan.
    if (batches.ActiveKeys().empty() || !m_program)
        return;
    ShaderProgram& program = *m_program;
    // Must come before the uniform calls, since glUniform writes to the program in use.
    glUseProgram(program.Handle());
    glUniformMatrix4fv(program.Location("uViewProj"), 1, GL_FALSE, glm::value_ptr(viewProj));
    glUniform3f(program.Location("uEye"), static_cast<float>(eye.x), static_cast<float>(eye.y),
                static_cast<float>(eye.z));
    glUniform1f(program.Location("uTime"), time);
    glUniform1f(program.Location("uScale"), Scale);
    glUniform1f(program.Location("uCutoff"), Cutoff);
    glUniform1f(program.Location("uFadeBand"), FadeBand);
    lighting.Apply(program);
    const std::int32_t amplitude = program.Location("uSwayAmp");
    const std::int32_t speed = program.Location("uSwaySpeed");
    for (const std::uint32_t key : batches.ActiveKeys()) {
        const auto list = batches.ListOf(key);
        if (list.empty())
            continue;
        const GpuMesh& mesh = MeshFor(key);
        // Undoes the packing of KeyOf: key 17 is species 2, variant 1.
        const Sway sway = SwayOf(key / 8);
        glUniform1f(amplitude, sway.Amplitude);
        glUniform1f(speed, sway.Speed);
        InstancedModelMeshes::Draw(mesh, list.data(), list.size_bytes(), m_scan.Dirty(), list.size());
    }
    // Cleared after the loop because every batch reads the flag; clearing it inside would tell
    // later batches that their instances had not changed.
    m_scan.ClearDirty();
    // Unbinds the last mesh so that later buffer or attribute calls cannot alter its vertex array
    // by accident.
    glBindVertexArray(0);
}

const UnderwaterFloraRenderer::GpuMesh& UnderwaterFloraRenderer::MeshFor(std::uint32_t key)
{
    return m_meshes.MeshFor(key);
}

VehicleMesh UnderwaterFloraRenderer::BuildModel(std::uint32_t key)
{
    // The division and remainder by 8 must match KeyOf in the scan, which leaves room for variants
    // 0 to 7.
    return UnderwaterFloraModels::Build(static_cast<std::int32_t>(key / 8), static_cast<std::int32_t>(key % 8));
}

UnderwaterFloraRenderer::GpuMesh UnderwaterFloraRenderer::Upload(const VehicleMesh& mesh)
{
    return InstancedModelMeshes::Upload(mesh, false, 2);
}

void UnderwaterFloraRenderer::Dispose()
{
    m_meshes.Dispose();
    if (m_program) {
        m_program->Dispose();
        // Emptying the optional makes a second Dispose skip the program and makes Render return
        // early.
        m_program.reset();
    }
}

} // namespace Kestrelmoor::Client::Rendering
