/*
 * Draws figures by submitting one 36-vertex cube again for each piece, with its own matrix and
 * colour. The constructor uploads the cube and records its layout; Begin or BeginDepth then
 * selects a program, sets its view and binds the cube. DrawActor relies on that state and sends
 * its uniforms through m_current, so one of the two must come first in each pass. Both passes
 * share the colour cache and the piece buffer.
 */
#include "client/rendering/ActorRenderer.hpp"

#include <string_view>

#include <epoxy/gl.h>
#include <glm/gtc/type_ptr.hpp>

#include "client/rendering/SceneLighting.hpp"
#include "client/rendering/ScreenDoorDither.hpp"

namespace Kestrelmoor::Client::Rendering {

namespace {

// The model matrix yields a camera-relative position, which is handed on as vRel for the lighting
// before the view-projection is applied.
constexpr std::string_view ActorVertexText = R"GLSL(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
uniform mat4 uViewProj;
uniform mat4 uModel;
out vec3 vRel;
out vec3 vNormal;
void main()
{
    vec4 rel = uModel * vec4(aPos, 1.0);
    gl_Position = uViewProj * rel;
    vRel = rel.xyz;
    vNormal = normalize(mat3(uModel) * aNormal);
}
)GLSL";

// Kept apart from main so that the shared lighting and dither functions can be inserted between
// them; the version directive must stay at the very start.
constexpr std::string_view ActorFragmentHead = R"GLSL(#version 330 core
in vec3 vRel;
in vec3 vNormal;
uniform vec3 uColor;
uniform float uFadeAlpha;
out vec4 fragColor;
)GLSL";

// The last factor is 1.0 on a face toward X and 0.92 on one toward Y or Z, which keeps adjoining
// sides of a box distinguishable under equal light.
constexpr std::string_view ActorFragmentMain = R"GLSL(
void main()
{
    // Spawning and despawning figures fade by a screen door, never by blending.
    if (ditherDiscards(gl_FragCoord.xy, uFadeAlpha))
        discard;
    vec3 n = normalize(vNormal);
    vec3 light = sceneLight(vRel, n);
    fragColor = vec4(uColor * light * (0.92 + 0.08 * abs(n.x)), 1.0);
}
)GLSL";

constexpr std::string_view ActorDepthVertexText = R"GLSL(#version 330 core
layout(location = 0) in vec3 aPos;
uniform mat4 uViewProj;
uniform mat4 uModel;
void main()
{
    gl_Position = uViewProj * (uModel * vec4(aPos, 1.0));
}
)GLSL";

// Empty because the shadow pass needs only depth, which GL writes without a colour output.
constexpr std::string_view ActorDepthFragmentText = R"GLSL(#version 330 core
void main()
{
}
)GLSL";

} // namespace

std::string ActorRenderer::VertexSource()
{
    return std::string(ActorVertexText);
}

std::string ActorRenderer::FragmentSource()
{
    // GLSL needs a function declared before its use, so the lighting and dither texts must precede
    // main.
    std::string source(ActorFragmentHead);
    source += SceneLighting::ShaderSource;
    source += ScreenDoorDither::ShaderSource;
    source += ActorFragmentMain;
    return source;
}

std::string ActorRenderer::DepthVertexSource()
{
    return std::string(ActorDepthVertexText);
}

std::string ActorRenderer::DepthFragmentSource()
{
    return std::string(ActorDepthFragmentText);
}

ActorRenderer::ActorRenderer()
    : m_lit(VertexSource(), FragmentSource(), "actor"),
      m_depth(DepthVertexSource(), DepthFragmentSource(), "actor-depth"),
      m_current(&m_lit),
      m_cubeArray(GlVertexArray::Create()),
      m_cubeBuffer(GlBuffer::Create())
{
    const auto cube = ActorFigure::UnitCube();
    glBindVertexArray(m_cubeArray.Get());
    glBindBuffer(GL_ARRAY_BUFFER, m_cubeBuffer.Get());
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(cube)), cube.data(), GL_STATIC_DRAW);
    // Six floats make 24 bytes per vertex, with the normal starting at byte 12. This must match
    // the order in which UnitCube writes its values.
    constexpr GLsizei stride = ActorFigure::CubeFloatsPerVertex * sizeof(float);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(3 * sizeof(float)));
    // The attribute pointers have already captured the buffer, so both bindings can be cleared
    // without losing the layout.
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void ActorRenderer::Begin(const glm::mat4& viewProjection, const SceneLighting& lighting)
{
    m_current = &m_lit;
    glUseProgram(m_lit.Handle());
    glUniformMatrix4fv(m_lit.Location("uViewProj"), 1, GL_FALSE, glm::value_ptr(viewProjection));
    glUniform1f(m_lit.Location("uFadeAlpha"), 1.0f);
    lighting.Apply(m_lit);
    glBindVertexArray(m_cubeArray.Get());
}

void ActorRenderer::BeginDepth(const glm::mat4& lightViewProjection)
{
    m_current = &m_depth;
    glUseProgram(m_depth.Handle());
    glUniformMatrix4fv(m_depth.Location("uViewProj"), 1, GL_FALSE, glm::value_ptr(lightViewProjection));
    glBindVertexArray(m_cubeArray.Get());
}

void ActorRenderer::DrawActor(std::int64_t actorId, const glm::vec3& position, float yaw, bool walking, float gaitPhase,
                              float headYaw, float fade, bool glasses)
{
    const ActorColors& colors = m_colors.Get(actorId);
    ShaderProgram& program = *m_current;
    // The depth program declares no uFadeAlpha and no dither, so a fading figure's shadow changes
    // only through the reduced height from Build.
    glUniform1f(program.Location("uFadeAlpha"), ActorFigure::Alpha(fade));
    const ActorFigure::Pose pose{position, yaw, walking, gaitPhase, headYaw, fade, glasses};
    // The piece array is a member reused for each actor; only the first count entries belong to
    // this one.
    const int count = ActorFigure::Build(colors, pose, m_pieces);
    const std::int32_t model = program.Location("uModel");
    const std::int32_t color = program.Location("uColor");
    for (int i = 0; i < count; ++i) {
        const ActorFigure::Piece& piece = m_pieces[static_cast<std::size_t>(i)];
        // No transpose is asked for, since GLM already stores columns in the order GL expects.
        glUniformMatrix4fv(model, 1, GL_FALSE, glm::value_ptr(piece.Model));
        glUniform3f(color, piece.Color.x, piece.Color.y, piece.Color.z);
        glDrawArrays(GL_TRIANGLES, 0, ActorFigure::CubeVertexCount);
    }
}

void ActorRenderer::Dispose()
{
    // The colour cache is left untouched; only GL objects are released.
    m_cubeArray.Reset();
    m_cubeBuffer.Reset();
    m_lit.Dispose();
    m_depth.Dispose();
}

} // namespace Kestrelmoor::Client::Rendering
