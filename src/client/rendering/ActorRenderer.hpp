#pragma once

#include <cstdint>
#include <string>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "client/rendering/ActorFigure.hpp"
#include "client/rendering/GlHandle.hpp"
#include "client/rendering/ShaderProgram.hpp"

namespace Kestrelmoor::Client::Rendering {

class SceneLighting;

// Draws the walking figures of the scene (the local player and every actor that is not a
// vehicle) as boxes of one shared unit cube, one draw per piece, in the sun's shadow pass and in
// the lit scene pass. A spawning or despawning figure is drawn shorter and with a screen-door
// dither. One instance, made at window load and disposed at shut-down; main thread, context current.
class ActorRenderer {
public:
    // Builds "actor" and "actor-depth" (a shader error propagates) and the cube mesh.
    ActorRenderer();

    static std::string VertexSource();
    static std::string FragmentSource();
    static std::string DepthVertexSource();
    static std::string DepthFragmentSource();

    // Selects the lit program: view-projection, full opacity, the frame's lighting, the cube.
    void Begin(const glm::mat4& viewProjection, const SceneLighting& lighting);
    // Selects the depth program for the shadow pass.
    void BeginDepth(const glm::mat4& lightViewProjection);
    // One figure with the program the last Begin or BeginDepth selected; the position is relative
    // to the camera (voxels), the head yaw relative to the body. Leaves the program and the cube
    // bound for the next figure.
    void DrawActor(std::int64_t actorId, const glm::vec3& position, float yaw, bool walking, float gaitPhase,
                   float headYaw, float fade, bool glasses);

    // The colour cache: an actor that left the scene is dropped from it.
    const ActorColors& ColorsFor(std::int64_t actorId) { return m_colors.Get(actorId); }
    bool Forget(std::int64_t actorId) { return m_colors.Forget(actorId); }
    std::size_t CachedColorCount() const { return m_colors.Count(); }

    // Deletes the cube and both programs; safe twice.
    void Dispose();

private:
    ShaderProgram m_lit;
    ShaderProgram m_depth;
    ShaderProgram* m_current;
    GlVertexArray m_cubeArray;
    GlBuffer m_cubeBuffer;
    ActorColorCache m_colors;
    ActorFigure::Pieces m_pieces{};
};

} // namespace Kestrelmoor::Client::Rendering
