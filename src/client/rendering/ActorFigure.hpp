#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "client/rendering/ActorColors.hpp"

namespace Kestrelmoor::Client::Rendering {

// A walking figure as boxes of one unit cube: two legs (thigh, shin, shoe), a torso, two arms
// (upper arm, forearm, hand), a head with a hair cap and a nose, and optional dark glasses. The
// pieces are built here without GL so the renderer only submits them. Matrices are the GLM
// transposes of the row-vector products (a child frame is Parent * Local here).
class ActorFigure {
public:
    static constexpr int PieceCount = 16;
    static constexpr int PieceCountWithGlasses = 19;

    struct Pose {
        // The figure's origin relative to the camera, voxels.
        glm::vec3 Position{0.0f};
        float Yaw = 0.0f;
        bool Walking = false;
        float GaitPhase = 0.0f;
        // Relative to the body.
        float HeadYaw = 0.0f;
        float Fade = 1.0f;
        bool Glasses = false;
    };

    struct LimbAngles {
        float LegSwingA = 0.0f;
        float LegSwingB = 0.0f;
        float KneeA = 0.0f;
        float KneeB = 0.0f;
        float ArmSwingA = 0.0f;
        float ArmSwingB = 0.0f;
        float ElbowA = 0.0f;
        float ElbowB = 0.0f;
        float Bob = 0.0f;
    };

    struct Piece {
        glm::mat4 Model{1.0f};
        glm::vec3 Color{0.0f};
    };

    using Pieces = std::array<Piece, PieceCountWithGlasses>;

    static constexpr glm::vec3 GlassesColor{0.05f, 0.05f, 0.08f};

    // 0xRRGGBB as floats in [0, 1].
    static glm::vec3 Rgb(std::uint32_t rgb);
    // The five colours of an actor, from its id alone (no world seed), the same on every machine.
    static ActorColors ColorsOf(std::int64_t actorId);
    // All zero unless walking.
    static LimbAngles LimbAnglesFor(bool walking, float gaitPhase);
    // The fade clamped to [0, 1].
    static float Alpha(float fade);
    // Fills the pieces in drawing order and returns how many (16, or 19 with glasses).
    static int Build(const ActorColors& colors, const Pose& pose, Pieces& out);

    // The shared box: 36 vertices of position and normal (six floats each), corners at +-0.5, the
    // faces +X, -X, +Y, -Y, +Z, -Z as two counter-clockwise triangles each.
    static constexpr int CubeVertexCount = 36;
    static constexpr int CubeFloatsPerVertex = 6;
    static std::array<float, CubeVertexCount * CubeFloatsPerVertex> UnitCube();

    // The documented row-vector factors, held as their GLM transposes.
    static glm::mat4 Scale(glm::vec3 s);
    static glm::mat4 Translation(glm::vec3 t);
    static glm::mat4 RotationX(float theta);
    static glm::mat4 RotationY(float theta);
};

// The colours of every actor asked for, derived once per id; the shell drops an actor's entry
// when the actor leaves the scene.
class ActorColorCache {
public:
    const ActorColors& Get(std::int64_t actorId);
    // False when the id had no entry.
    bool Forget(std::int64_t actorId) { return m_colors.erase(actorId) > 0; }
    std::size_t Count() const { return m_colors.size(); }

private:
    std::unordered_map<std::int64_t, ActorColors> m_colors;
};

} // namespace Kestrelmoor::Client::Rendering
