/*
 * Pins down the geometry of a figure assembled from unit cubes: its model matrices, joint angles,
 * colours derived from an id, and the cube mesh itself. Most tests fill a Pose, let Build write
 * the pieces into an array owned by the test, and push cube points through the resulting matrices,
 * so they check where a piece ends up and not how its matrix was composed. Pieces are addressed by
 * fixed index, for example 0 for thigh A, 6 for the torso, 13 to 15 for head, hair and nose and 16
 * to 18 for the glasses, so a new order in Build breaks the tests.
 */
#include "client/rendering/ActorFigure.hpp"

#include <cmath>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "client/Pi.hpp"

namespace Kestrelmoor::Client::Rendering {
namespace {

using Tests::Pi;

// A point of the unit cube through a piece's model matrix.
glm::vec3 Through(const ActorFigure::Piece& piece, glm::vec3 p)
{
    // The w of 1 lets the matrix's translation take effect; with 0 the point would only be scaled
    // and rotated.
    return glm::vec3(piece.Model * glm::vec4(p, 1.0f));
}

// Compares axis by axis, so a failure shows which component is off, and the label says which point
// was measured.
void ExpectFigureNear(glm::vec3 a, glm::vec3 b, float tolerance, const char* what)
{
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

// The lowest and highest y over the corners of the given pieces.
std::pair<float, float> HeightSpan(const ActorFigure::Pieces& pieces, int count)
{
    // Both start far outside a figure's height, so the first corner replaces them. With a count of
    // 0 they come back unchanged, low above high.
    float low = 1e9f;
    float high = -1e9f;
    for (int i = 0; i < count; ++i) {
        for (int c = 0; c < 8; ++c) {
            // Bits 0, 1 and 2 of c pick the sign of x, y and z: c = 5 gives (0.5, -0.5, 0.5). All
            // eight corners are tried because a rotated piece can have its highest point at any of
            // them.
            const glm::vec3 corner{(c & 1) ? 0.5f : -0.5f, (c & 2) ? 0.5f : -0.5f, (c & 4) ? 0.5f : -0.5f};
            const float y = Through(pieces[static_cast<std::size_t>(i)], corner).y;
            low = std::min(low, y);
            high = std::max(high, y);
        }
    }
    return {low, high};
}

// A documented row-vector matrix: rows[i][j] is row i, column j; p' = p x M.
struct RowMatrix {
    // Starts as all zeros, which operator* depends on because it adds its sums into a fresh
    // matrix.
    float rows[4][4]{};

    static RowMatrix Identity()
    {
        RowMatrix m;
        for (int i = 0; i < 4; ++i)
            m.rows[i][i] = 1.0f;
        return m;
    }
    // With row vectors the left factor acts on the point first, so a * b means a and then b, the
    // reverse of the order in which glm's products act.
    RowMatrix operator*(const RowMatrix& o) const
    {
        RowMatrix m;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                for (int k = 0; k < 4; ++k)
                    m.rows[i][j] += rows[i][k] * o.rows[k][j];
        return m;
    }
};

// Builds one transform twice, by hand in the row-vector convention and with the ActorFigure
// helpers, and compares first the matrices and then a point carried through each.
TEST(ActorFigureTest, RowVectorFactorsMatchTheirGlmForms)
{
    const float c = std::cos(0.7f);
    const float s = std::sin(0.7f);
    RowMatrix scale = RowMatrix::Identity();
    scale.rows[0][0] = 2.0f;
    scale.rows[1][1] = 3.0f;
    scale.rows[2][2] = 0.5f;
    RowMatrix rotX = RowMatrix::Identity(); // (x, y cos - z sin, y sin + z cos)
    rotX.rows[1][1] = c;
    rotX.rows[1][2] = s;
    rotX.rows[2][1] = -s;
    rotX.rows[2][2] = c;
    RowMatrix rotY = RowMatrix::Identity(); // (x cos + z sin, y, -x sin + z cos)
    rotY.rows[0][0] = c;
    rotY.rows[0][2] = -s;
    rotY.rows[2][0] = s;
    rotY.rows[2][2] = c;
    RowMatrix move = RowMatrix::Identity();
    move.rows[3][0] = 4.0f;
    move.rows[3][1] = 5.0f;
    move.rows[3][2] = 6.0f;
    // Documented Scale x RotationX x RotationY x Translation is Translation * RotY * RotX * Scale here.
    const RowMatrix documented = scale * rotX * rotY * move;
    const glm::mat4 ours = ActorFigure::Translation({4.0f, 5.0f, 6.0f}) * ActorFigure::RotationY(0.7f) *
                           ActorFigure::RotationX(0.7f) * ActorFigure::Scale({2.0f, 3.0f, 0.5f});
    // The indices match without a transpose. glm takes the column first, and the column-vector
    // form is the transpose of the row-vector one, so ours[3][0] and rows[3][0] both hold the x
    // translation, 4.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(ours[i][j], documented.rows[i][j], 1e-6f) << i << "," << j;
    // The row form weights rows 0 to 2 by the point's x, y and z and adds row 3, the translation,
    // while glm puts the matrix to the left of the point.
    const glm::vec3 p{0.3f, -1.2f, 2.5f};
    glm::vec3 rowResult{0.0f};
    for (int j = 0; j < 3; ++j)
        rowResult[j] = p.x * documented.rows[0][j] + p.y * documented.rows[1][j] + p.z * documented.rows[2][j] +
                       documented.rows[3][j];
    ExpectFigureNear(glm::vec3(ours * glm::vec4(p, 1.0f)), rowResult, 1e-5f, "point");
}

TEST(ActorFigureTest, PieceCountsAndColours)
{
    const ActorColors colors = ActorFigure::ColorsOf(77);
    ActorFigure::Pieces pieces;
    ActorFigure::Pose pose;
    EXPECT_EQ(ActorFigure::Build(colors, pose, pieces), 16);
    EXPECT_EQ(pieces[0].Color, colors.Pants);
    EXPECT_EQ(pieces[2].Color, colors.Shoe);
    EXPECT_EQ(pieces[6].Color, colors.Shirt);
    EXPECT_EQ(pieces[8].Color, colors.Skin);
    EXPECT_EQ(pieces[14].Color, colors.Hair);
    // Glasses add three pieces behind the 16 of the figure, so the count Build returns decides how
    // many entries may be read.
    pose.Glasses = true;
    EXPECT_EQ(ActorFigure::Build(colors, pose, pieces), 19);
    for (int i = 16; i < 19; ++i)
        EXPECT_EQ(pieces[static_cast<std::size_t>(i)].Color, ActorFigure::GlassesColor);
}

TEST(ActorFigureTest, LimbAnglesAtPhaseZeroAndAQuarter)
{
    // At phase 0 the limbs hang without swing, yet knee B and elbow A are bent (0.7 and 0.42)
    // while their counterparts are straight: the two sides run half a cycle apart.
    const auto zero = ActorFigure::LimbAnglesFor(true, 0.0f);
    EXPECT_NEAR(zero.LegSwingA, 0.0f, 1e-6f);
    EXPECT_NEAR(zero.LegSwingB, 0.0f, 1e-6f);
    EXPECT_NEAR(zero.KneeA, 0.0f, 1e-6f);
    EXPECT_NEAR(zero.KneeB, 0.7f, 1e-6f);
    EXPECT_NEAR(zero.ArmSwingA, 0.0f, 1e-6f);
    EXPECT_NEAR(zero.ArmSwingB, 0.0f, 1e-6f);
    EXPECT_NEAR(zero.ElbowA, 0.42f, 1e-6f);
    EXPECT_NEAR(zero.ElbowB, 0.0f, 1e-6f);
    EXPECT_NEAR(zero.Bob, 0.0f, 1e-6f);

    // A quarter of the cycle on, the swings stand at 0.5 with opposite signs, the knees and elbows
    // are straight and the figure is raised by 0.13. The arms swing by three quarters of the leg
    // angle: 0.5 x 0.75 = 0.375.
    const auto quarter = ActorFigure::LimbAnglesFor(true, Pi / 2.0f);
    EXPECT_NEAR(quarter.LegSwingA, 0.5f, 1e-6f);
    EXPECT_NEAR(quarter.LegSwingB, -0.5f, 1e-6f);
    EXPECT_NEAR(quarter.ArmSwingA, 0.375f, 1e-6f);
    EXPECT_NEAR(quarter.ArmSwingB, -0.375f, 1e-6f);
    EXPECT_NEAR(quarter.KneeA, 0.0f, 1e-6f);
    EXPECT_NEAR(quarter.KneeB, 0.0f, 1e-6f);
    EXPECT_NEAR(quarter.ElbowA, 0.0f, 1e-6f);
    EXPECT_NEAR(quarter.ElbowB, 0.0f, 1e-6f);
    EXPECT_NEAR(quarter.Bob, 0.13f, 1e-6f);
}

TEST(ActorFigureTest, StandingFiguresHangStraightWhateverThePhase)
{
    const ActorColors colors = ActorFigure::ColorsOf(5);
    ActorFigure::Pieces still;
    ActorFigure::Pieces phased;
    ActorFigure::Pose pose;
    ActorFigure::Build(colors, pose, still);
    // Only the phase changes and the pose is still not walking, so the matrices must match
    // exactly, without a tolerance.
    pose.GaitPhase = 1.3f;
    ActorFigure::Build(colors, pose, phased);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(still[static_cast<std::size_t>(i)].Model, phased[static_cast<std::size_t>(i)].Model) << i;
    const auto limbs = ActorFigure::LimbAnglesFor(false, 1.3f);
    EXPECT_EQ(limbs.LegSwingA, 0.0f);
    EXPECT_EQ(limbs.Bob, 0.0f);
    // Straight limbs: the shins end at 0, the shoes at -0.35 and 0.95 forward, the hair at 7.125.
    const auto [low, high] = HeightSpan(still, 16);
    EXPECT_NEAR(low, -0.35f, 1e-5f);
    EXPECT_NEAR(high, 7.125f, 1e-5f);
    // The local point (0, 0, 0.5) is the middle of the cube's +Z face, so its z tells how far the
    // shoe reaches.
    EXPECT_NEAR(Through(still[2], {0.0f, 0.0f, 0.5f}).z, 0.95f, 1e-5f);
    ExpectFigureNear(Through(still[6], {0.0f, 0.0f, 0.0f}), {0.0f, 4.25f, 0.0f}, 1e-6f, "torso centre");
}

TEST(ActorFigureTest, WalkingSwingsTheLegsAndBobs)
{
    const ActorColors colors = ActorFigure::ColorsOf(5);
    ActorFigure::Pieces pieces;
    ActorFigure::Pose pose;
    pose.Walking = true;
    pose.GaitPhase = Pi / 2.0f;
    ActorFigure::Build(colors, pose, pieces);
    // The torso rises by the bob; thigh A swings forward (+Z) about the hip at height 3.
    ExpectFigureNear(Through(pieces[6], {0.0f, 0.0f, 0.0f}), {0.0f, 4.38f, 0.0f}, 1e-5f, "torso");
    const glm::vec3 thighA = Through(pieces[0], {0.0f, 0.0f, 0.0f});
    // The hip at 3 rises with the bob to 3.13, and the thigh's centre hangs 0.75 below it. Turned
    // by 0.5 radians about the hip, that centre lies at a height of about 2.47 and a z of about
    // -0.36; thigh B has the opposite z.
    EXPECT_NEAR(thighA.y, 3.13f - 0.75f * std::cos(0.5f), 1e-5f);
    EXPECT_NEAR(thighA.z, -0.75f * std::sin(0.5f), 1e-5f);
    const glm::vec3 thighB = Through(pieces[3], {0.0f, 0.0f, 0.0f});
    EXPECT_NEAR(thighB.z, 0.75f * std::sin(0.5f), 1e-5f);
}

TEST(ActorFigureTest, FadingFiguresAreShorter)
{
    const ActorColors colors = ActorFigure::ColorsOf(5);
    ActorFigure::Pieces pieces;
    ActorFigure::Pose pose;
    struct Case {
        float fade;
        float scale;
    };
    // The scale grows in a straight line from 0.4 at fade 0 to 1 at fade 1, so 0.5 gives 0.4 + 0.6
    // x 0.5 = 0.7. Fades outside that range are clamped: -3 counts as 0 and 2 as 1.
    for (const Case c : {Case{0.0f, 0.4f}, Case{0.5f, 0.7f}, Case{1.0f, 1.0f}, Case{-3.0f, 0.4f}, Case{2.0f, 1.0f}}) {
        pose.Fade = c.fade;
        ActorFigure::Build(colors, pose, pieces);
        // The top shrinks by the plain factor, so the scaling is about the figure's origin at
        // height 0 and not about its middle: at fade 0.5 the hair ends at 7.125 x 0.7 = 4.9875.
        EXPECT_NEAR(HeightSpan(pieces, 16).second, 7.125f * c.scale, 1e-5f) << c.fade;
    }
    // The opacity follows the fade itself, with negative values cut to 0, and not the 0.4 to 1
    // range of the height.
    EXPECT_EQ(ActorFigure::Alpha(0.5f), 0.5f);
    EXPECT_EQ(ActorFigure::Alpha(-1.0f), 0.0f);
}

TEST(ActorFigureTest, TheHeadTurnsAboutTheNeckAlone)
{
    const ActorColors colors = ActorFigure::ColorsOf(5);
    ActorFigure::Pieces straight;
    ActorFigure::Pieces turned;
    ActorFigure::Pose pose;
    // A position and body yaw other than zero expose a head turn that is made about the world
    // origin or before the body's own turn is accounted for.
    pose.Position = {10.0f, 20.0f, 30.0f};
    pose.Yaw = 0.4f;
    pose.Glasses = true;
    ActorFigure::Build(colors, pose, straight);
    pose.HeadYaw = Pi / 2.0f;
    ActorFigure::Build(colors, pose, turned);
    // Pieces 0 to 12 lie below the neck and must keep bit-identical matrices whatever the head
    // does.
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(straight[static_cast<std::size_t>(i)].Model, turned[static_cast<std::size_t>(i)].Model) << i;
    // Head, hair, nose and glasses: turned a quarter about the vertical through the neck point.
    const glm::vec3 neck = pose.Position + glm::vec3{0.0f, 5.5f, 0.0f};
    const glm::mat4 quarter = ActorFigure::RotationY(Pi / 2.0f);
    for (int i = 13; i < 19; ++i) {
        // Measured from the neck, the head's turn is a pure rotation. The sample point is off the
        // cube's centre, so a piece that moved to the right place without turning would be noticed
        // too.
        const glm::vec3 before = Through(straight[static_cast<std::size_t>(i)], {0.2f, 0.1f, 0.3f}) - neck;
        const glm::vec3 after = Through(turned[static_cast<std::size_t>(i)], {0.2f, 0.1f, 0.3f}) - neck;
        ExpectFigureNear(after, glm::vec3(quarter * glm::vec4(before, 1.0f)), 1e-4f, "head piece");
    }
    // The nose now points along the body's side B (+X turned by the body yaw).
    const glm::vec3 nose = Through(turned[15], {0.0f, 0.0f, 0.0f}) - neck;
    // The nose sits 0.9 in front of the neck's vertical. Body yaw and head yaw add up to 0.4 +
    // pi/2, and 0.9 sin(0.4 + pi/2) = 0.9 cos(0.4), about 0.83; in the same way z becomes -0.9
    // sin(0.4), about -0.35.
    EXPECT_NEAR(nose.x, 0.9f * std::cos(0.4f), 1e-4f);
    EXPECT_NEAR(nose.z, -0.9f * std::sin(0.4f), 1e-4f);
}

TEST(ActorFigureTest, ColoursDependOnTheIdAlone)
{
    struct Case {
        // Ids use the signed 64-bit range, so the cases include a negative one and the largest
        // value.
        std::int64_t id;
        std::uint32_t shirt;
        std::uint32_t pants;
        std::uint32_t hair;
        std::uint32_t skin;
        std::uint32_t shoe;
    };
    // Fixed across runs, machines and world seeds: the id is the only seed.
    const Case cases[] = {
        {1, 0xF39C12, 0xEC407A, 0xFF7043, 0xC68642, 0x263238},
        {42, 0x9B59B6, 0xFF7043, 0xFFB300, 0xE8B180, 0x263238},
        {-9, 0x2ECC71, 0xF39C12, 0x3498DB, 0xC68642, 0x37474F},
        {0x7FFFFFFFFFFFFFFF, 0xEC407A, 0x8BC34A, 0xFFB300, 0x8D5524, 0x37474F},
    };
    for (const auto& c : cases) {
        const ActorColors colors = ActorFigure::ColorsOf(c.id);
        EXPECT_EQ(colors.Shirt, ActorFigure::Rgb(c.shirt)) << c.id;
        EXPECT_EQ(colors.Pants, ActorFigure::Rgb(c.pants)) << c.id;
        EXPECT_EQ(colors.Hair, ActorFigure::Rgb(c.hair)) << c.id;
        EXPECT_EQ(colors.Skin, ActorFigure::Rgb(c.skin)) << c.id;
        EXPECT_EQ(colors.Shoe, ActorFigure::Rgb(c.shoe)) << c.id;
    }
    // Neighbouring ids must differ in at least one of the five colours; sharing some of them is
    // allowed.
    EXPECT_NE(ActorFigure::ColorsOf(1), ActorFigure::ColorsOf(2));
    // Rgb reads 0xRRGGBB from the high byte down: 0xE7 is 231, 0x4C is 76 and 0x3C is 60, each
    // divided by 255.
    EXPECT_EQ(ActorFigure::Rgb(0xE74C3C), (glm::vec3{231.0f / 255.0f, 76.0f / 255.0f, 60.0f / 255.0f}));
}

TEST(ActorFigureTest, UnitCubeFacesPointOutAndWindCounterClockwise)
{
    const auto cube = ActorFigure::UnitCube();
    // Face i of the mesh is compared with entry i, so this order is part of what the test fixes.
    const glm::vec3 normals[] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    const auto vertex = [&cube](int v) {
        // A vertex is six floats, position and then normal. 36 vertices of 24 bytes make the 864
        // bytes checked at the end.
        const auto i = static_cast<std::size_t>(v * 6);
        return std::pair{glm::vec3{cube[i], cube[i + 1], cube[i + 2]},
                         glm::vec3{cube[i + 3], cube[i + 4], cube[i + 5]}};
    };
    for (int face = 0; face < 6; ++face) {
        for (int tri = 0; tri < 2; ++tri) {
            // Each face owns six consecutive vertices, three per triangle: the second triangle of
            // face 2 starts at vertex 15.
            const int first = face * 6 + tri * 3;
            const auto [a, na] = vertex(first);
            const auto [b, nb] = vertex(first + 1);
            const auto [c, nc] = vertex(first + 2);
            EXPECT_EQ(na, normals[face]);
            EXPECT_EQ(nb, normals[face]);
            EXPECT_EQ(nc, normals[face]);
            // Counter-clockwise seen from outside: the winding's normal points along the face's.
            const glm::vec3 winding = glm::cross(b - a, c - a);
            // Swapping two corners would turn the cross product round and make this negative; such
            // a triangle disappears when back faces are culled.
            EXPECT_GT(glm::dot(winding, normals[face]), 0.0f) << face << "/" << tri;
            for (const glm::vec3& p : {a, b, c}) {
                EXPECT_EQ(std::abs(p.x), 0.5f);
                EXPECT_EQ(std::abs(p.y), 0.5f);
                EXPECT_EQ(std::abs(p.z), 0.5f);
                EXPECT_EQ(glm::dot(p, normals[face]), 0.5f); // on its face
            }
        }
    }
    EXPECT_EQ(sizeof(cube), 864u);
}

TEST(ActorFigureTest, ColourCacheDerivesOnceAndForgets)
{
    ActorColorCache cache;
    const ActorColors& first = cache.Get(42);
    EXPECT_EQ(first, ActorFigure::ColorsOf(42));
    // The same address shows that the second request found the stored entry and did not derive
    // another.
    EXPECT_EQ(&cache.Get(42), &first);
    cache.Get(43);
    EXPECT_EQ(cache.Count(), 2u);
    // The result tells whether there was an entry to drop. The reference taken above belongs to
    // that entry, so it must not be read from here on.
    EXPECT_TRUE(cache.Forget(42));
    EXPECT_FALSE(cache.Forget(42));
    EXPECT_EQ(cache.Count(), 1u);
    EXPECT_EQ(cache.Get(42), ActorFigure::ColorsOf(42));
}

} // namespace
} // namespace Kestrelmoor::Client::Rendering
