/*
 * Draws vehicles with OpenGL from the meshes of VehicleModels, uploading a model on first use and
 * sharing it between vehicles of the same look. Begin opens a frame by making the shader program
 * current and emptying the glass queue. Draw then renders body and door leaves at once and queues
 * the panes, which DrawGlassPass blends over the finished opaque scene. One program serves both
 * passes, told apart by uAlpha. Dispose frees the GPU objects, and after it Begin and Draw return
 * without doing anything.
 */
#include "client/rendering/VehicleRenderer.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include <epoxy/gl.h>
#include <glm/gtc/type_ptr.hpp>

#include "client/rendering/SceneLighting.hpp"
#include "client/rendering/ScreenDoorDither.hpp"
#include "client/rendering/VehicleModels.hpp"
#include "core/Determinism/DeterministicRng.hpp"
#include "core/Determinism/SeedDerivation.hpp"

namespace Kestrelmoor::Client::Rendering {

namespace VehicleRendererDetail {

// The attribute locations follow the vertex layout set up in Upload. An accent weight of 1
// replaces the vertex colour with uAccent, 0 keeps it. For faces along the model's own axes,
// scaling along those axes changes only the length of the normal, which normalize removes.
constexpr std::string_view VehicleVertexText = R"GLSL(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec3 aColor;
layout(location = 3) in float aAccent;
layout(location = 4) in float aEmissive;
uniform mat4 uViewProj;
uniform mat4 uModel;
uniform vec3 uAccent;
out vec3 vRel;
out vec3 vNormal;
out vec3 vColor;
out float vEmissive;

void main()
{
    vec4 rel = uModel * vec4(aPos, 1.0);
    gl_Position = uViewProj * rel;
    vRel = rel.xyz;
    vNormal = normalize(mat3(uModel) * aNormal);
    vColor = mix(aColor, uAccent, aAccent);
    vEmissive = aEmissive;
}
)GLSL";

// Has to open the joined source, because GLSL wants #version ahead of all other code.
constexpr std::string_view VehicleFragmentHead = R"GLSL(#version 330 core
uniform float uAlpha;
uniform float uFadeAlpha;
uniform float uNightInterior;
in vec3 vRel;
in vec3 vNormal;
in vec3 vColor;
in float vEmissive;
out vec4 fragColor;
)GLSL";

// Above 0.999 uAlpha marks the opaque pass, below it the glass, which whitens from nothing face on
// to 60 percent edge on. That term takes -vRel as the way to the eye, so positions given to Draw
// have to be relative to the camera. With uNightInterior at 1 a light strip shows 3.6 times its
// colour, whatever the scene light.
constexpr std::string_view VehicleFragmentMain = R"GLSL(
void main()
{
    // Only the opaque pass dissolves; glass keeps its one alpha whatever the fade.
    if (uAlpha > 0.999 && ditherDiscards(gl_FragCoord.xy, uFadeAlpha))
        discard;
    vec3 n = normalize(vNormal);
    vec3 lit = vColor * sceneLight(vRel, n) * (0.92 + 0.08 * abs(n.x));
    // Light strips glow by darkness alone, so every vehicle is lit inside at night.
    if (vEmissive > 0.5 && uNightInterior > 0.001) {
        vec3 warm = vColor * (1.0 + 2.6 * uNightInterior);
        lit = mix(lit, warm, uNightInterior);
    }
    if (uAlpha < 0.999) {
        vec3 view = normalize(-vRel);
        float fresnel = pow(1.0 - abs(dot(view, n)), 3.0);
        lit = mix(lit, vec3(1.0), 0.6 * fresnel);
    }
    fragColor = vec4(lit, uAlpha);
}
)GLSL";

// Needs only the position at location 0, so the vertex arrays made by Upload fit it too.
constexpr std::string_view VehicleDepthVertexText = R"GLSL(#version 330 core
layout(location = 0) in vec3 aPos;
uniform mat4 uViewProj;
uniform mat4 uModel;

void main()
{
    gl_Position = uViewProj * uModel * vec4(aPos, 1.0);
}
)GLSL";

constexpr std::string_view VehicleDepthFragmentText = R"GLSL(#version 330 core
void main()
{
}
)GLSL";

// Stored as 0xRRGGBB. AccentColorOf draws its index with NextInt(12), so that number and the
// length have to change together; a new order would recolour vehicles.
constexpr std::array<std::uint32_t, 12> AccentPalette{0xE74C3C, 0xF39C12, 0xF1C40F, 0x2ECC71, 0x1ABC9C, 0x3498DB,
                                                      0x9B59B6, 0xE91E63, 0xFF7043, 0x8BC34A, 0x00BCD4, 0x5C6BC0};

// Has to stay below 0.999, or the fragment shader would treat panes as opaque.
constexpr float GlassAlpha = 0.42f;
// A leaf this far open has vanished into its wall.
constexpr float LeafHiddenOpening = 0.999f;

// glm stores matrices by column, as OpenGL expects, hence no transpose. The uniform goes to the
// program in use, so the one passed in has to be current.
void SetMatrix(ShaderProgram& program, std::string_view name, const glm::mat4& m)
{
    glUniformMatrix4fv(program.Location(name), 1, GL_FALSE, glm::value_ptr(m));
}

void SetVec3(ShaderProgram& program, std::string_view name, const glm::vec3& v)
{
    glUniform3f(program.Location(name), v.x, v.y, v.z);
}

void DeleteMesh(const GpuMesh& mesh)
{
    glDeleteVertexArrays(1, &mesh.Vao);
    glDeleteBuffers(1, &mesh.Vbo);
    glDeleteBuffers(1, &mesh.Ebo);
}

} // namespace VehicleRendererDetail

using VehicleRendererDetail::SetMatrix;
using VehicleRendererDetail::SetVec3;

std::string VehicleRenderer::VertexSource()
{
    return std::string(VehicleRendererDetail::VehicleVertexText);
}

std::string VehicleRenderer::FragmentSource()
{
    std::string text(VehicleRendererDetail::VehicleFragmentHead);
    // The lighting and dither text goes before the main function, which calls sceneLight and
    // ditherDiscards.
    text.append(SceneLighting::ShaderSource);
    text.append(ScreenDoorDither::ShaderSource);
    text.append(VehicleRendererDetail::VehicleFragmentMain);
    return text;
}

std::string VehicleRenderer::DepthVertexSource()
{
    return std::string(VehicleRendererDetail::VehicleDepthVertexText);
}

std::string VehicleRenderer::DepthFragmentSource()
{
    return std::string(VehicleRendererDetail::VehicleDepthFragmentText);
}

// Needs a current OpenGL context, as do Dispose and the destructor.
VehicleRenderer::VehicleRenderer()
{
    m_program.emplace(VertexSource(), FragmentSource(), "vehicle");
    m_depthProgram.emplace(DepthVertexSource(), DepthFragmentSource(), "vehicle-depth");
}

VehicleRenderer::~VehicleRenderer()
{
    Dispose();
}

void VehicleRenderer::Begin(const glm::mat4& viewProj, const SceneLighting& lighting, float night)
{
    if (!m_program)
        return;
    ShaderProgram& program = *m_program;
    glUseProgram(program.Handle());
    SetMatrix(program, "uViewProj", viewProj);
    glUniform1f(program.Location("uAlpha"), 1.0f);
    glUniform1f(program.Location("uFadeAlpha"), 1.0f);
    glUniform1f(program.Location("uNightInterior"), night);
    lighting.Apply(program);
    // The queue is emptied here and not in DrawGlassPass, so each frame has to open with Begin.
    m_glassQueue.clear();
}

// Packs the look into one cache key with separate ranges: plain kinds below 256, car bodies from
// 256, train variants from 512. A hatchback gets 257, a cross-country engine 514. Cars ignore the
// variant and take their body from the vehicle key.
std::uint32_t VehicleRenderer::SetKey(std::int32_t kind, std::uint64_t vehicleKey, std::uint8_t variant)
{
    if (kind == 7)
        return 256u + static_cast<std::uint32_t>(VehicleModels::CarVariantOf(vehicleKey));
    if (kind == 2 && variant != 0)
        return 512u + variant;
    return static_cast<std::uint32_t>(kind);
}

const GpuSet& VehicleRenderer::SetFor(std::uint32_t key)
{
    if (const auto found = m_sets.find(key); found != m_sets.end())
        return found->second;
    VehicleModelSet models;
    // Undoes SetKey, so the ranges have to change in both places: 513 becomes kind 2 with variant
    // 1, 257 kind 7 with variant 1.
    if (key >= 512)
        models = VehicleModels::BuildSet(2, static_cast<std::int32_t>(key - 512));
    else if (key < 256)
        models = VehicleModels::BuildSet(static_cast<std::int32_t>(key), 0);
    else
        models = VehicleModels::BuildSet(7, static_cast<std::int32_t>(key - 256));
    GpuSet set;
    set.Body = Upload(models.Body);
    if (models.Glass)
        set.Glass = Upload(*models.Glass);
    if (models.DoorLeaf)
        set.Leaf = Upload(*models.DoorLeaf);
    set.Doors = std::move(models.Doors);
    return m_sets.emplace(key, std::move(set)).first->second;
}

glm::vec3 VehicleRenderer::AccentColorOf(std::uint64_t vehicleKey)
{
    Core::Determinism::DeterministicRng rng(Core::Determinism::SeedDerivation::Derive(vehicleKey, "route", 0));
    const std::uint32_t rgb = VehicleRendererDetail::AccentPalette[static_cast<std::size_t>(rng.NextInt(12))];
    // For example, 0xE74C3C splits into 231, 76 and 60, which become about 0.91, 0.30 and 0.24.
    return glm::vec3(static_cast<float>((rgb >> 16) & 0xFFu), static_cast<float>((rgb >> 8) & 0xFFu),
                     static_cast<float>(rgb & 0xFFu)) /
           255.0f;
}

glm::vec3 VehicleRenderer::AccentFor(std::uint64_t vehicleKey)
{
    // The colour follows from the key alone, so a stored entry can't go stale; entries stay until
    // Dispose.
    if (const auto found = m_accents.find(vehicleKey); found != m_accents.end())
        return found->second;
    return m_accents.emplace(vehicleKey, AccentColorOf(vehicleKey)).first->second;
}

glm::mat4 VehicleRenderer::ModelMatrix(const glm::vec3& position, float yaw, float pitch, float fade)
{
    // The fade also sets the height, from half at 0 to full at 1.
    const float k = 0.5f + 0.5f * std::clamp(fade, 0.0f, 1.0f);
    glm::mat4 grow(1.0f);
    grow[1][1] = k;
    const float cp = std::cos(pitch);
    const float sp = std::sin(pitch);
    glm::mat4 pitched(1.0f);
    // glm indexes columns first, so each assignment says where an axis ends up. A positive pitch
    // raises the low-z end.
    pitched[1] = glm::vec4(0.0f, cp, sp, 0.0f);
    pitched[2] = glm::vec4(0.0f, -sp, cp, 0.0f);
    const float cy = std::cos(yaw);
    const float sy = std::sin(yaw);
    glm::mat4 yawed(1.0f);
    yawed[0] = glm::vec4(cy, 0.0f, -sy, 0.0f);
    yawed[2] = glm::vec4(sy, 0.0f, cy, 0.0f);
    glm::mat4 moved(1.0f);
    moved[3] = glm::vec4(position, 1.0f);
    // Applied from right to left. The height scale comes first, in the model's own frame, because
    // stretching after the pitch would skew the body.
    return moved * yawed * pitched * grow;
}

float VehicleRenderer::SlotOpening(const VehicleDoorSlot& slot, float doorOpening, std::int32_t doorSide)
{
    // Side 0 opens both walls; otherwise only the sign counts. With side 1, slots at WallX 5.5 get
    // the opening and those at -5.5 stay shut.
    if (doorSide == 0)
        return doorOpening;
    const std::int32_t slotSide = slot.WallX > 0.0f ? 1 : -1;
    return (doorSide > 0 ? 1 : -1) == slotSide ? doorOpening : 0.0f;
}

glm::mat4 VehicleRenderer::LeafMatrix(const glm::mat4& vehicle, const VehicleDoorSlot& slot, float opening)
{
    glm::mat4 offset(1.0f);
    // The leaf mesh starts at its own corner, so 0.3, half its thickness of 0.6, centres it on the
    // wall line. With ZMin -2, width 4 and opening 0.5 it starts at z 0.
    offset[3] = glm::vec4(slot.WallX - 0.3f, slot.SillY, slot.ZMin + slot.Width * opening, 1.0f);
    return vehicle * offset;
}

void VehicleRenderer::LeafTransforms(const glm::mat4& vehicle, std::span<const VehicleDoorSlot> doors,
                                     float doorOpening, std::int32_t doorSide, std::vector<glm::mat4>& out)
{
    // Draw passes the same vector for each vehicle, so the leaves of the previous one have to go
    // first.
    out.clear();
    for (const VehicleDoorSlot& slot : doors) {
        const float opening = SlotOpening(slot, doorOpening, doorSide);
        if (opening < VehicleRendererDetail::LeafHiddenOpening)
            out.push_back(LeafMatrix(vehicle, slot, opening));
    }
}

void VehicleRenderer::Draw(std::int32_t kind, const glm::vec3& position, float yaw, std::uint64_t vehicleKey,
                           float pitch, float doorOpening, float fade, std::uint8_t variant, std::int32_t doorSide)
{
    // Turns away the kinds for which BuildSet would throw.
    if (!VehicleModels::IsVehicle(kind) || !m_program)
        return;
    const std::uint32_t key = SetKey(kind, vehicleKey, variant);
    const GpuSet& set = SetFor(key);
    const glm::vec3 accent = AccentFor(vehicleKey);
    ShaderProgram& program = *m_program;
    glUniform1f(program.Location("uFadeAlpha"), std::clamp(fade, 0.0f, 1.0f));
    const glm::mat4 model = ModelMatrix(position, yaw, pitch, fade);
    SetMatrix(program, "uModel", model);
    SetVec3(program, "uAccent", accent);
    DrawMesh(set.Body);
    if (set.Leaf) {
        LeafTransforms(model, set.Doors, doorOpening, doorSide, m_leafScratch);
        for (const glm::mat4& leaf : m_leafScratch) {
            SetMatrix(program, "uModel", leaf);
            DrawMesh(*set.Leaf);
        }
    }
    // Panes wait for DrawGlassPass, since blending needs the opaque scene behind them to be drawn
    // already.
    if (set.Glass)
        m_glassQueue.push_back({key, model, accent});
}

void VehicleRenderer::DrawGlassPass()
{
    if (m_glassQueue.empty() || !m_program)
        return;
    ShaderProgram& program = *m_program;
    glUseProgram(program.Handle());
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // With depth writes off, a pane can't hide panes drawn after it.
    glDepthMask(GL_FALSE);
    glUniform1f(program.Location("uAlpha"), VehicleRendererDetail::GlassAlpha);
    glUniform1f(program.Location("uFadeAlpha"), 1.0f);
    for (const GlassEntry& entry : m_glassQueue) {
        const GpuSet& set = SetFor(entry.SetKey);
        if (!set.Glass)
            continue;
        SetMatrix(program, "uModel", entry.Model);
        SetVec3(program, "uAccent", entry.Accent);
        DrawMesh(*set.Glass);
    }
    // Back to the opaque state, so that a later Draw or DrawPanel isn't taken for glass.
    glUniform1f(program.Location("uAlpha"), 1.0f);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}

// Does not make the program current itself, so Begin has to come first.
void VehicleRenderer::DrawPanel(const glm::mat4& base, const glm::vec3& size, const glm::vec3& colour)
{
    if (!m_program)
        return;
    // One unit box with accent weight 1 serves all panels: uAccent becomes the whole colour, and
    // the scale gives the size, measured from the corner at the origin of base.
    if (!m_panel)
        m_panel = Upload(VehicleModels::BoxMesh(1.0f, 1.0f, 1.0f, {1.0f, 1.0f, 1.0f}, 1.0f));
    ShaderProgram& program = *m_program;
    glm::mat4 scale(1.0f);
    scale[0][0] = size.x;
    scale[1][1] = size.y;
    scale[2][2] = size.z;
    SetMatrix(program, "uModel", base * scale);
    SetVec3(program, "uAccent", colour);
    // Clears the fade left by the last Draw, which would otherwise dissolve the panel.
    glUniform1f(program.Location("uFadeAlpha"), 1.0f);
    DrawMesh(*m_panel);
}

void VehicleRenderer::DrawMesh(const GpuMesh& mesh)
{
    // The vertex array remembers its index buffer, so nullptr means offset 0 in that buffer.
    glBindVertexArray(mesh.Vao);
    glDrawElements(GL_TRIANGLES, mesh.IndexCount, GL_UNSIGNED_INT, nullptr);
    glBindVertexArray(0);
}

GpuMesh VehicleRenderer::Upload(const VehicleMesh& mesh)
{
    GpuMesh gpu;
    glGenVertexArrays(1, &gpu.Vao);
    glGenBuffers(1, &gpu.Vbo);
    glGenBuffers(1, &gpu.Ebo);
    glBindVertexArray(gpu.Vao);
    glBindBuffer(GL_ARRAY_BUFFER, gpu.Vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.Vertices.size() * sizeof(float)), mesh.Vertices.data(),
                 GL_STATIC_DRAW);
    // Has to be bound while the vertex array is, which records it for DrawMesh.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gpu.Ebo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.Indices.size() * sizeof(std::uint32_t)),
                 mesh.Indices.data(), GL_STATIC_DRAW);
    constexpr GLsizei Stride = static_cast<GLsizei>(VehicleMesh::FloatsPerVertex * sizeof(float));
    // Component count and byte offset per location, at 4 bytes a float. They have to agree with
    // the vertex shader and with the order in which BoxMesh writes its floats.
    constexpr std::array<std::array<int, 2>, 5> Attributes{{{3, 0}, {3, 12}, {3, 24}, {1, 36}, {1, 40}}};
    for (std::size_t i = 0; i < Attributes.size(); ++i) {
        const auto location = static_cast<GLuint>(i);
        glEnableVertexAttribArray(location);
        glVertexAttribPointer(location, Attributes[i][0], GL_FLOAT, GL_FALSE, Stride,
                              reinterpret_cast<const void*>(static_cast<std::uintptr_t>(Attributes[i][1])));
    }
    glBindVertexArray(0);
    gpu.IndexCount = static_cast<std::int32_t>(mesh.Indices.size());
    return gpu;
}

// Can run twice, as when the destructor follows an explicit call: the sets and the panel are
// cleared, so nothing is deleted again.
void VehicleRenderer::Dispose()
{
    for (const auto& [key, set] : m_sets) {
        VehicleRendererDetail::DeleteMesh(set.Body);
        if (set.Glass)
            VehicleRendererDetail::DeleteMesh(*set.Glass);
        if (set.Leaf)
            VehicleRendererDetail::DeleteMesh(*set.Leaf);
    }
    m_sets.clear();
    if (m_panel)
        VehicleRendererDetail::DeleteMesh(*m_panel);
    m_panel.reset();
    m_program.reset();
    m_depthProgram.reset();
    m_glassQueue.clear();
    m_accents.clear();
}

} // namespace Kestrelmoor::Client::Rendering
