/*
 * Turns an actor id and a pose into coloured boxes, each a model matrix for one unit cube, without
 * calling GL. ColorsOf draws palette entries from a generator seeded by the id, and LimbAnglesFor
 * turns the gait phase into joint angles. Build combines both by chaining frames from body to hip
 * to knee and from body to shoulder to elbow, so a joint carries what hangs below it. The colour
 * cache is the one piece of lasting state.
 */
#include "client/rendering/ActorFigure.hpp"

#include <algorithm>
#include <cmath>

#include "client/scene/ActorGait.hpp"
#include "core/Determinism/DeterministicRng.hpp"
#include "core/Determinism/SeedDerivation.hpp"

namespace Kestrelmoor::Client::Rendering {

namespace {

// The size and order of these tables are part of an actor's look: ColorsOf indexes them with
// random draws, so adding, removing or moving an entry recolours existing actors.
constexpr std::array<std::uint32_t, 16> FigureClothingColors{0xE74C3C, 0xF39C12, 0xF1C40F, 0x2ECC71, 0x1ABC9C, 0x3498DB,
                                                             0x9B59B6, 0xE91E63, 0xFF7043, 0x8BC34A, 0x00BCD4, 0x5C6BC0,
                                                             0xFFB300, 0x26A69A, 0xEC407A, 0x7E57C2};
constexpr std::array<std::uint32_t, 5> FigureShoeColors{0x3E2723, 0x212121, 0x4E342E, 0x263238, 0x37474F};
constexpr std::array<std::uint32_t, 4> FigureSkinTones{0xF6C99F, 0xE8B180, 0xC68642, 0x8D5524};

constexpr float FigurePi = 3.14159265f;

// One box: Scale(size) x Translation(centre) x frame.
void FigurePart(ActorFigure::Pieces& out, int& n, glm::vec3 centre, glm::vec3 size, glm::vec3 colour,
                const glm::mat4& frame)
{
    // The product applies right to left: the box is sized about its own centre, then moved, then
    // placed in the frame. The size stays out of the frame, so it cannot stretch child joints.
    out[static_cast<std::size_t>(n)] = {frame * ActorFigure::Translation(centre) * ActorFigure::Scale(size), colour};
    ++n;
}

void FigureLeg(ActorFigure::Pieces& out, int& n, glm::vec3 hip, float swing, float knee, const ActorColors& colors,
               const glm::mat4& body)
{
    // The hip pivot sits at height 3, and the thigh and shin of 1.5 each reach down from it to y =
    // 0 when the leg is straight.
    const glm::mat4 hipFrame =
        body * ActorFigure::Translation(hip + glm::vec3{0.0f, 3.0f, 0.0f}) * ActorFigure::RotationX(swing);
    const glm::mat4 kneeFrame =
        hipFrame * ActorFigure::Translation({0.0f, -1.5f, 0.0f}) * ActorFigure::RotationX(-knee);
    FigurePart(out, n, {0.0f, -0.75f, 0.0f}, {0.9f, 1.5f, 0.9f}, colors.Pants, hipFrame);
    FigurePart(out, n, {0.0f, -0.75f, 0.0f}, {0.85f, 1.5f, 0.85f}, colors.Pants, kneeFrame);
    FigurePart(out, n, {0.0f, -1.6f, 0.25f}, {1.0f, 0.5f, 1.4f}, colors.Shoe, kneeFrame);
}

void FigureArm(ActorFigure::Pieces& out, int& n, glm::vec3 shoulder, float swing, float elbow,
               const ActorColors& colors, const glm::mat4& body)
{
    const glm::mat4 shoulderFrame = body * ActorFigure::Translation(shoulder) * ActorFigure::RotationX(swing);
    // The elbow hangs 1.2 below the shoulder, the length of the upper arm. A positive bend brings
    // the hand toward +Z, the side the nose is on.
    const glm::mat4 elbowFrame =
        shoulderFrame * ActorFigure::Translation({0.0f, -1.2f, 0.0f}) * ActorFigure::RotationX(-elbow);
    FigurePart(out, n, {0.0f, -0.6f, 0.0f}, {0.6f, 1.2f, 0.6f}, colors.Shirt, shoulderFrame);
    FigurePart(out, n, {0.0f, -0.6f, 0.0f}, {0.55f, 1.2f, 0.55f}, colors.Skin, elbowFrame);
    FigurePart(out, n, {0.0f, -1.3f, 0.0f}, {0.6f, 0.4f, 0.6f}, colors.Skin, elbowFrame);
}

} // namespace

// Bits above the low 24 are masked away. For example 0xF39C12 gives 243, 156 and 18 over 255,
// about 0.953, 0.612 and 0.071.
glm::vec3 ActorFigure::Rgb(std::uint32_t rgb)
{
    return {static_cast<float>((rgb >> 16) & 0xFF) / 255.0f, static_cast<float>((rgb >> 8) & 0xFF) / 255.0f,
            static_cast<float>(rgb & 0xFF) / 255.0f};
}

ActorColors ActorFigure::ColorsOf(std::int64_t actorId)
{
    using Core::Determinism::DeterministicRng;
    using Core::Determinism::SeedDerivation;
    DeterministicRng rng(SeedDerivation::Derive(static_cast<std::uint64_t>(actorId), "visual", 0));
    const auto pick = [&rng](const auto& table) {
        return Rgb(table[static_cast<std::size_t>(rng.NextInt(static_cast<std::int32_t>(table.size())))]);
    };
    ActorColors colors;
    // All five picks consume one random stream, so their order matters: swapping two lines or
    // inserting a pick changes the colours after it. Shirt, pants and hair share a table and may
    // come out equal.
    colors.Shirt = pick(FigureClothingColors);
    colors.Pants = pick(FigureClothingColors);
    colors.Hair = pick(FigureClothingColors);
    colors.Skin = pick(FigureSkinTones);
    colors.Shoe = pick(FigureShoeColors);
    return colors;
}

ActorFigure::LimbAngles ActorFigure::LimbAnglesFor(bool walking, float gaitPhase)
{
    LimbAngles a;
    if (!walking)
        return a;
    // The legs are half a cycle apart: at a phase of pi/2 one swings by 0.5 radians and the other
    // by -0.5.
    a.LegSwingA = 0.5f * std::sin(gaitPhase);
    a.LegSwingB = 0.5f * std::sin(gaitPhase + FigurePi);
    // The max keeps a knee from bending the wrong way through zero. At phase pi KneeA is 0.7 and
    // KneeB is 0; half a cycle later they swap.
    a.KneeA = 0.7f * std::max(0.0f, -std::cos(gaitPhase));
    a.KneeB = 0.7f * std::max(0.0f, -std::cos(gaitPhase + FigurePi));
    a.ArmSwingA = -0.75f * a.LegSwingB;
    a.ArmSwingB = -0.75f * a.LegSwingA;
    a.ElbowA = 0.6f * a.KneeB;
    a.ElbowB = 0.6f * a.KneeA;
    a.Bob = Scene::ActorGait::BodyBob(gaitPhase);
    return a;
}

float ActorFigure::Alpha(float fade)
{
    return std::clamp(fade, 0.0f, 1.0f);
}

// Entries past the returned count keep whatever they held before, so the caller must stop at that
// count. Glasses come last, which leaves the first 16 pieces in the same slots with or without
// them.
int ActorFigure::Build(const ActorColors& colors, const Pose& pose, Pieces& out)
{
    // Clamping here holds the height factor between 0.4 and 1; a fade of 0.5 gives 0.7. The scale
    // acts before the yaw and translation, so the figure shrinks toward its origin instead of
    // sinking.
    const float alpha = Alpha(pose.Fade);
    const LimbAngles a = LimbAnglesFor(pose.Walking, pose.GaitPhase);
    // A fading figure shrinks to 0.4 of its height.
    const glm::mat4 body = Translation(pose.Position + glm::vec3{0.0f, a.Bob, 0.0f}) * RotationY(pose.Yaw) *
                           Scale({1.0f, 0.4f + 0.6f * alpha, 1.0f});
    int n = 0;
    FigureLeg(out, n, {-0.55f, 0.0f, 0.0f}, a.LegSwingA, a.KneeA, colors, body);
    FigureLeg(out, n, {0.55f, 0.0f, 0.0f}, a.LegSwingB, a.KneeB, colors, body);
    // The torso spans y = 3 to 5.5, from the hip pivots to the base of the head frame.
    FigurePart(out, n, {0.0f, 4.25f, 0.0f}, {2.2f, 2.5f, 1.2f}, colors.Shirt, body);
    FigureArm(out, n, {-1.45f, 5.4f, 0.0f}, a.ArmSwingA, a.ElbowA, colors, body);
    FigureArm(out, n, {1.45f, 5.4f, 0.0f}, a.ArmSwingB, a.ElbowB, colors, body);
    // The head turns about the neck on top of the body's yaw, and hair, nose and glasses share
    // this frame so they turn with it.
    const glm::mat4 head = body * Translation({0.0f, 5.5f, 0.0f}) * RotationY(pose.HeadYaw);
    FigurePart(out, n, {0.0f, 0.7f, 0.0f}, {1.7f, 1.4f, 1.7f}, colors.Skin, head);
    // Slightly wider than the head and overlapping its top, so the two boxes have no faces in the
    // same plane.
    FigurePart(out, n, {0.0f, 1.45f, 0.0f}, {1.8f, 0.35f, 1.8f}, colors.Hair, head);
    FigurePart(out, n, {0.0f, 0.6f, 0.9f}, {0.4f, 0.4f, 0.3f}, colors.Skin, head);
    if (pose.Glasses) {
        FigurePart(out, n, {0.0f, 0.9f, 0.82f}, {1.55f, 0.42f, 0.28f}, GlassesColor, head);
        FigurePart(out, n, {-0.82f, 0.9f, 0.2f}, {0.16f, 0.16f, 1.1f}, GlassesColor, head);
        FigurePart(out, n, {0.82f, 0.9f, 0.2f}, {0.16f, 0.16f, 1.1f}, GlassesColor, head);
    }
    return n;
}

std::array<float, ActorFigure::CubeVertexCount * ActorFigure::CubeFloatsPerVertex> ActorFigure::UnitCube()
{
    struct Face {
        glm::vec3 Normal;
        std::array<glm::vec3, 4> Corners;
    };
    constexpr float h = 0.5f;
    const std::array<Face, 6> faces{{
        {{1, 0, 0}, {{{h, -h, h}, {h, -h, -h}, {h, h, -h}, {h, h, h}}}},
        {{-1, 0, 0}, {{{-h, -h, -h}, {-h, -h, h}, {-h, h, h}, {-h, h, -h}}}},
        {{0, 1, 0}, {{{-h, h, h}, {h, h, h}, {h, h, -h}, {-h, h, -h}}}},
        {{0, -1, 0}, {{{-h, -h, -h}, {h, -h, -h}, {h, -h, h}, {-h, -h, h}}}},
        {{0, 0, 1}, {{{-h, -h, h}, {h, -h, h}, {h, h, h}, {-h, h, h}}}},
        {{0, 0, -1}, {{{h, -h, -h}, {-h, -h, -h}, {-h, h, -h}, {h, h, -h}}}},
    }};
    std::array<float, CubeVertexCount * CubeFloatsPerVertex> vertices{};
    std::size_t i = 0;
    for (const Face& face : faces) {
        // Corners 0, 1, 2 and 0, 2, 3 split the face along one diagonal. Vertices are repeated
        // because neighbouring faces need different normals; 6 faces of 6 vertices of 6 floats
        // fill the array's 216 slots exactly.
        for (const int corner : {0, 1, 2, 0, 2, 3}) {
            const glm::vec3& p = face.Corners[static_cast<std::size_t>(corner)];
            for (const float v : {p.x, p.y, p.z, face.Normal.x, face.Normal.y, face.Normal.z})
                vertices[i++] = v;
        }
    }
    return vertices;
}

// The reference survives later insertions, since an unordered_map does not move its elements on
// rehash, but it dangles once Forget erases that id.
const ActorColors& ActorColorCache::Get(std::int64_t actorId)
{
    const auto it = m_colors.find(actorId);
    if (it != m_colors.end())
        return it->second;
    return m_colors.emplace(actorId, ActorFigure::ColorsOf(actorId)).first->second;
}

glm::mat4 ActorFigure::Scale(glm::vec3 s)
{
    glm::mat4 m(1.0f);
    m[0][0] = s.x;
    m[1][1] = s.y;
    m[2][2] = s.z;
    return m;
}

glm::mat4 ActorFigure::Translation(glm::vec3 t)
{
    glm::mat4 m(1.0f);
    // GLM indexes by column first, so the offset goes into the fourth column.
    m[3] = glm::vec4(t, 1.0f);
    return m;
}

glm::mat4 ActorFigure::RotationX(float theta)
{
    // (x, y, z) -> (x, y cos - z sin, y sin + z cos).
    const float c = std::cos(theta);
    const float s = std::sin(theta);
    glm::mat4 m(1.0f);
    // Column first, then row: m[1][2] is the share of y that goes into z. A quarter turn takes +Y
    // to +Z.
    m[1][1] = c;
    m[1][2] = s;
    m[2][1] = -s;
    m[2][2] = c;
    return m;
}

glm::mat4 ActorFigure::RotationY(float theta)
{
    // (x, y, z) -> (x cos + z sin, y, -x sin + z cos).
    const float c = std::cos(theta);
    const float s = std::sin(theta);
    glm::mat4 m(1.0f);
    // A quarter turn takes +Z to +X, so a positive yaw turns the nose side toward +X.
    m[0][0] = c;
    m[0][2] = -s;
    m[2][0] = s;
    m[2][2] = c;
    return m;
}

} // namespace Kestrelmoor::Client::Rendering
