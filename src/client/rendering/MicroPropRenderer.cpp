/*
 * Draws small props as instanced meshes, grouping a frame's props by a key packed from material
 * and variant. BeginFrame refills the batches and marks them dirty; Render then sets the shared
 * uniforms, fetches a mesh per active key and draws its instances. The mesh cache is given
 * BuildModel and Upload, which turn a key into a model and a model into GPU buffers. Construction,
 * drawing and disposal need a current GL context.
 */
#include "client/rendering/MicroPropRenderer.hpp"

#include <string_view>

#include <epoxy/gl.h>
#include <glm/gtc/type_ptr.hpp>

#include "client/rendering/MicroPropModels.hpp"
#include "client/rendering/SceneLighting.hpp"

namespace Kestrelmoor::Client::Rendering {

namespace MicroPropRendererDetail {

// Instance w counts quarter turns about y: with w = 1, c is 0 and s is 1, so a front facing -z
// turns to -x. The normal takes the same turn but no scale, since the fragment stage normalises
// it.
constexpr std::string_view PropVertexText = R"GLSL(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec3 aColor;
layout(location = 4) in float aEmissive;
layout(location = 5) in vec4 aInstance;
uniform mat4 uViewProj;
uniform float uScale;
out vec3 vRel;
out vec3 vNormal;
out vec3 vColor;
out float vEmissive;

vec3 turn(vec3 p, float c, float s)
{
    return vec3(c * p.x + s * p.z, p.y, -s * p.x + c * p.z);
}

void main()
{
    float a = aInstance.w * 1.5707963;
    float c = cos(a);
    float s = sin(a);
    vec3 local = turn(aPos * uScale, c, s);
    // The model's bottom centre stands at the centre of the voxel's floor.
    vec3 rel = aInstance.xyz + vec3(0.5, 0.0, 0.5) + local;
    gl_Position = uViewProj * vec4(rel, 1.0);
    vRel = rel;
    vNormal = turn(aNormal, c, s);
    vColor = aColor;
    vEmissive = aEmissive;
}
)GLSL";

constexpr std::string_view PropFragmentHead = R"GLSL(#version 330 core
uniform float uNightInterior;
uniform float uCutoff;
uniform float uFadeBand;
in vec3 vRel;
in vec3 vNormal;
in vec3 vColor;
in float vEmissive;
out vec4 fragColor;
)GLSL";

// Coverage is 1 up to 84 voxels from the eye, 0.5 at 90 and 0 at 96, which works only if instance
// positions are relative to the eye. Emissive parts ignore scene light: their factor runs from
// 1.15 by day to 3.35 at full night.
constexpr std::string_view PropFragmentMain = R"GLSL(
void main()
{
    float coverage = 1.0 - smoothstep(uCutoff - uFadeBand, uCutoff, length(vRel));
    if (ditherDiscards(gl_FragCoord.xy, coverage))
        discard;
    vec3 n = normalize(vNormal);
    vec3 lit = vColor * sceneLight(vRel, n) * (0.90 + 0.10 * abs(n.y));
    // Screens and lamps glow by day and lift above 1 at night, for the bloom.
    if (vEmissive > 0.5)
        lit = vColor * (1.15 + 2.2 * uNightInterior);
    fragColor = vec4(lit, 1.0);
}
)GLSL";

} // namespace MicroPropRendererDetail

std::string MicroPropRenderer::VertexSource()
{
    return std::string(MicroPropRendererDetail::PropVertexText);
}

std::string MicroPropRenderer::FragmentSource()
{
    return InstancedModelMeshes::LitFragmentSource(MicroPropRendererDetail::PropFragmentHead,
                                                   MicroPropRendererDetail::PropFragmentMain);
}

MicroPropRenderer::MicroPropRenderer() : m_meshes(BuildModel, Upload)
{
    m_program.emplace(VertexSource(), FragmentSource(), "microprop");
}

MicroPropRenderer::~MicroPropRenderer()
{
    Dispose();
}

void MicroPropRenderer::BeginFrame(std::span<const MicroPropFrameInstance> instances)
{
    m_batches.Clear();
    for (const MicroPropFrameInstance& prop : instances)
        m_batches.Add(KeyOf(prop.Material, prop.Variant), glm::vec4(prop.Position, static_cast<float>(prop.Rotation)));
    m_dirty = true;
}

void MicroPropRenderer::Render(const glm::mat4& viewProj, const SceneLighting& lighting, float night)
{
    // An early return leaves m_dirty set, so the pending instances still count as new at the next
    // draw.
    if (m_batches.ActiveKeys().empty() || !m_program)
        return;
    ShaderProgram& program = *m_program;
    glUseProgram(program.Handle());
    glUniformMatrix4fv(program.Location("uViewProj"), 1, GL_FALSE, glm::value_ptr(viewProj));
    glUniform1f(program.Location("uNightInterior"), night);
    glUniform1f(program.Location("uScale"), Scale);
    glUniform1f(program.Location("uCutoff"), Cutoff);
    glUniform1f(program.Location("uFadeBand"), FadeBand);
    lighting.Apply(program);
    for (const std::uint32_t key : m_batches.ActiveKeys()) {
        const auto list = m_batches.ListOf(key);
        if (list.empty())
            continue;
        InstancedModelMeshes::Draw(MeshFor(key), list.data(), list.size_bytes(), m_dirty, list.size());
    }
    // Cleared only after the loop, because the one flag covers all the batches.
    m_dirty = false;
    glBindVertexArray(0);
}

const MicroPropRenderer::GpuMesh& MicroPropRenderer::MeshFor(std::uint32_t key)
{
    return m_meshes.MeshFor(key);
}

VehicleMesh MicroPropRenderer::BuildModel(std::uint32_t key)
{
    // Undoes KeyOf: material 300 with variant 5 packs to 2405, and 2405 >> 3 gives 300 while 2405
    // & 7 gives 5.
    return MicroPropModels::Build(static_cast<std::uint16_t>(key >> 3), static_cast<std::int32_t>(key & 7u));
}

MicroPropRenderer::GpuMesh MicroPropRenderer::Upload(const VehicleMesh& mesh)
{
    return InstancedModelMeshes::Upload(mesh, true, 1);
}

void MicroPropRenderer::Dispose()
{
    m_meshes.Dispose();
    if (m_program) {
        m_program->Dispose();
        // Emptying the optional makes a second Dispose skip the program and a later Render return
        // at once.
        m_program.reset();
    }
}

} // namespace Kestrelmoor::Client::Rendering
