/*
 * Checks how a voxel grid turns into a render mesh: boxes of cells are filled with palette
 * indices, ToMesh covers them with merged quads, and the tests read the vertex and index buffers
 * back. A test first makes palette entries, then fills with the indices it got, then meshes. A
 * vertex is 11 floats in the order position, normal, colour, accent weight, emissive weight, and
 * both the helpers and the raw pointer reads depend on that order. The winding helper is shared by
 * the tests that look at whole shapes.
 */
#include "client/rendering/VehicleStamp.hpp"

#include <array>
#include <cstdint>
#include <limits>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "core/Errors.hpp"

namespace {

using Kestrelmoor::Client::Rendering::VehicleMesh;
using Kestrelmoor::Client::Rendering::VehicleStamp;

using Vec3 = std::array<float, 3>;

Vec3 StampPositionOf(const VehicleMesh& mesh, std::uint32_t vertex)
{
    const std::size_t at = vertex * VehicleMesh::FloatsPerVertex;
    return {mesh.Vertices[at], mesh.Vertices[at + 1], mesh.Vertices[at + 2]};
}

// The normal follows the three position floats, hence the offset of 3: vertex 2 has its normal at
// floats 25 to 27.
Vec3 NormalOf(const VehicleMesh& mesh, std::uint32_t vertex)
{
    const std::size_t at = vertex * VehicleMesh::FloatsPerVertex + 3;
    return {mesh.Vertices[at], mesh.Vertices[at + 1], mesh.Vertices[at + 2]};
}

// With this operand order, (b - a) x (c - a) points towards the viewer who sees a, b, c
// counter-clockwise.
Vec3 Cross(const Vec3& a, const Vec3& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

float Dot(const Vec3& a, const Vec3& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

Vec3 Minus(const Vec3& a, const Vec3& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

// Every triangle winds counter-clockwise seen from the side its normal points to, and that side
// faces away from `inside`.
void ExpectOutwardCounterClockwise(const VehicleMesh& mesh, const Vec3& inside)
{
    // Comparing t + 3 with the size keeps an empty mesh out of the loop; size - 3 would wrap
    // around in unsigned arithmetic.
    for (std::size_t t = 0; t + 3 <= mesh.Indices.size(); t += 3) {
        const Vec3 a = StampPositionOf(mesh, mesh.Indices[t]);
        const Vec3 b = StampPositionOf(mesh, mesh.Indices[t + 1]);
        const Vec3 c = StampPositionOf(mesh, mesh.Indices[t + 2]);
        const Vec3 n = NormalOf(mesh, mesh.Indices[t]);
        // Strictly greater, so a triangle without area fails as well as one wound the wrong way.
        EXPECT_GT(Dot(Cross(Minus(b, a), Minus(c, a)), n), 0.0f) << "triangle " << t / 3;
        const Vec3 centre{(a[0] + b[0] + c[0]) / 3, (a[1] + b[1] + c[1]) / 3, (a[2] + b[2] + c[2]) / 3};
        // This works only if `inside` lies behind the plane of each face. For the top of a unit
        // cell, centre height 1 minus inside height 0.5 gives +0.5 along the normal.
        EXPECT_GT(Dot(Minus(centre, inside), n), 0.0f) << "triangle " << t / 3;
    }
}

TEST(VehicleStampTest, OneCellGivesSixOutwardQuadsCentredOnXAndZ)
{
    VehicleStamp stamp(1, 1, 1);
    // Both corners of a fill are inclusive, so equal corners set exactly one cell.
    stamp.Fill(0, 0, 0, 0, 0, 0, stamp.Color(0.2f, 0.4f, 0.6f));
    const VehicleMesh mesh = stamp.ToMesh();
    EXPECT_EQ(mesh.VertexCount(), 24u);
    EXPECT_EQ(mesh.Vertices.size(), 24u * 11u);
    EXPECT_EQ(mesh.Indices.size(), 36u);
    // X and Z are shifted by half the grid size but Y is not, so the shape stands on y = 0.
    EXPECT_EQ(mesh.Min, (Vec3{-0.5f, 0.0f, -0.5f}));
    EXPECT_EQ(mesh.Max, (Vec3{0.5f, 1.0f, 0.5f}));
    ExpectOutwardCounterClockwise(mesh, {0.0f, 0.5f, 0.0f});
    // The faces in the fixed order +x, -x, +y, -y, +z, -z, two triangles of four vertices each.
    const std::array<Vec3, 6> normals{{{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}}};
    for (std::uint32_t f = 0; f < 6; ++f) {
        EXPECT_EQ(NormalOf(mesh, 4 * f), normals[f]) << f;
        // Both triangles use the diagonal from corner 0 to corner 2; face 1 must give 4, 5, 6, 4,
        // 6, 7.
        const std::vector<std::uint32_t> quad(mesh.Indices.begin() + 6 * f, mesh.Indices.begin() + 6 * f + 6);
        EXPECT_EQ(quad, (std::vector<std::uint32_t>{4 * f, 4 * f + 1, 4 * f + 2, 4 * f, 4 * f + 2, 4 * f + 3}));
    }
    // Colour, accent weight 0 and emissive weight 0 on every vertex.
    for (std::size_t v = 0; v < 24; ++v) {
        const float* p = &mesh.Vertices[v * 11];
        EXPECT_EQ(p[6], 0.2f);
        EXPECT_EQ(p[7], 0.4f);
        EXPECT_EQ(p[8], 0.6f);
        EXPECT_EQ(p[9], 0.0f);
        EXPECT_EQ(p[10], 0.0f);
    }
}

TEST(VehicleStampTest, FacesOnlyTowardsEmptyCellsAndMergesOnlyEqualIndices)
{
    struct Case {
        const char* Name;
        bool SameIndex;  // both cells one palette entry
        bool SameColour; // two entries of one colour
        std::size_t Quads;
    };
    // Two cells in a row have 2 end faces and 4 long sides. Merged sides give 2 + 4 = 6 quads,
    // unmerged ones 2 + 2 * 4 = 10; faces between the cells would bring that to 12.
    const std::array<Case, 3> cases{{
        {"one index merges into one box", true, true, 6},
        {"different colours: no face between, no merge", false, false, 10},
        {"equal colours of two indices do not merge", false, true, 10},
    }};
    for (const Case& c : cases) {
        VehicleStamp stamp(2, 1, 1);
        const std::uint8_t a = stamp.Color(0.5f, 0.5f, 0.5f);
        // Asking for the same grey twice yields two indices, which is all that sets the third case
        // apart from the first.
        const std::uint8_t b = c.SameIndex ? a : (c.SameColour ? stamp.Color(0.5f, 0.5f, 0.5f) : stamp.Color(1, 0, 0));
        stamp.Fill(0, 0, 0, 0, 0, 0, a);
        stamp.Fill(1, 0, 0, 1, 0, 0, b);
        const VehicleMesh mesh = stamp.ToMesh();
        EXPECT_EQ(mesh.VertexCount(), 4 * c.Quads) << c.Name;
        EXPECT_EQ(mesh.Indices.size(), 6 * c.Quads) << c.Name;
        // Nothing lies on the shared plane x = 0 facing along x.
        for (std::uint32_t v = 0; v < mesh.VertexCount(); ++v)
            if (NormalOf(mesh, v)[0] != 0.0f) {
                // A grid 2 wide is centred, so the cells meet at x = 0 and their outer ends lie at
                // -1 and 1.
                EXPECT_NE(StampPositionOf(mesh, v)[0], 0.0f) << c.Name;
            }
        ExpectOutwardCounterClockwise(mesh, {0.0f, 0.5f, 0.0f});
    }
}

TEST(VehicleStampTest, GreedyQuadsSpanRunsAndRows)
{
    // A 3 x 2 wall one cell thick: two big quads of 3 x 2 and four edge quads.
    VehicleStamp stamp(3, 2, 1);
    stamp.Fill(0, 0, 0, 2, 1, 0, stamp.Color(1, 1, 1));
    const VehicleMesh mesh = stamp.ToMesh();
    // Six quads of four vertices. One quad per cell face would be 2 * 6 + 2 * 3 + 2 * 2 = 22
    // quads, or 88 vertices.
    EXPECT_EQ(mesh.VertexCount(), 24u);
    // A hole in the middle cuts the runs: the +z face becomes more quads.
    VehicleStamp holed(3, 1, 1);
    const std::uint8_t c = holed.Color(1, 1, 1);
    holed.Fill(0, 0, 0, 2, 0, 0, c);
    holed.Fill(1, 0, 0, 1, 0, 0, 0);
    // The hole leaves two separate cells with six faces each; a run that crossed the gap would
    // lower the count.
    EXPECT_EQ(holed.ToMesh().VertexCount(), 4u * 12u);
}

TEST(VehicleStampTest, AnEmptyStampKeepsTheStartingBounds)
{
    VehicleStamp stamp(4, 3, 5);
    // A palette entry alone makes no geometry; only filled cells do.
    stamp.Color(1, 0, 0);
    const VehicleMesh mesh = stamp.ToMesh();
    EXPECT_TRUE(mesh.Vertices.empty());
    EXPECT_TRUE(mesh.Indices.empty());
    constexpr float Largest = 3.4028235e38f;
    EXPECT_EQ(Largest, std::numeric_limits<float>::max());
    // The bounds start inside out, Min above Max on each axis, so code that uses them as a size
    // must handle an empty mesh first.
    EXPECT_EQ(mesh.Min, (Vec3{Largest, Largest, Largest}));
    EXPECT_EQ(mesh.Max, (Vec3{-Largest, -Largest, -Largest}));
}

TEST(VehicleStampTest, AtIsZeroOutsideTheGridAndFillsInclusiveBoxes)
{
    VehicleStamp stamp(3, 4, 5);
    const std::uint8_t c = stamp.Color(1, 1, 1);
    stamp.Fill(0, 0, 0, 2, 3, 4, c);
    // One step past each side of the grid, then the ends of the int range, where computing a cell
    // offset before the range check would overflow.
    const std::array<std::tuple<int, int, int, std::uint8_t>, 10> cases{{
        {0, 0, 0, c},
        {2, 3, 4, c},
        {-1, 0, 0, 0},
        {0, -1, 0, 0},
        {0, 0, -1, 0},
        {3, 0, 0, 0},
        {0, 4, 0, 0},
        {0, 0, 5, 0},
        {std::numeric_limits<int>::min(), 0, 0, 0},
        {0, std::numeric_limits<int>::max(), 0, 0},
    }};
    for (const auto& [x, y, z, want] : cases)
        EXPECT_EQ(stamp.At(x, y, z), want) << x << ", " << y << ", " << z;
    // An empty range fills nothing; index 0 cuts.
    stamp.Fill(2, 0, 0, 1, 3, 4, 0);
    // The fill ran from x = 2 to x = 1. Had the ends been swapped into order, this cell would have
    // been cleared.
    EXPECT_EQ(stamp.At(1, 0, 0), c);
    // Clears y 1 to 2 and z 1 to 3 at x = 1; the last two checks look at y = 0 and y = 3, just
    // outside the cut.
    stamp.Fill(1, 1, 1, 1, 2, 3, 0);
    EXPECT_EQ(stamp.At(1, 1, 1), 0);
    EXPECT_EQ(stamp.At(1, 2, 3), 0);
    EXPECT_EQ(stamp.At(1, 0, 1), c);
    EXPECT_EQ(stamp.At(1, 3, 3), c);
}

TEST(VehicleStampTest, PaletteEntriesAreNeverSharedAndCarryTheirWeights)
{
    VehicleStamp stamp(3, 1, 1);
    const std::uint8_t plain = stamp.Color(0.1f, 0.2f, 0.3f);
    const std::uint8_t again = stamp.Color(0.1f, 0.2f, 0.3f);
    const std::uint8_t accent = stamp.Accent();
    const std::uint8_t glow = stamp.Emissive(1.0f, 0.9f, 0.8f);
    EXPECT_EQ(plain, 1);
    EXPECT_EQ(again, 2);
    EXPECT_EQ(accent, 3);
    EXPECT_EQ(glow, 4);
    ASSERT_EQ(stamp.Palette().size(), 5u);
    const auto& empty = stamp.Palette()[0];
    EXPECT_EQ(std::tie(empty.R, empty.G, empty.B, empty.Accent, empty.Emissive),
              std::make_tuple(0.0f, 0.0f, 0.0f, 0.0f, 0.0f));
    // The accent entry is white with accent weight 1, while a glowing entry keeps its own colour
    // and has only the emissive weight.
    const auto& a = stamp.Palette()[accent];
    EXPECT_EQ(std::tie(a.R, a.G, a.B, a.Accent, a.Emissive), std::make_tuple(1.0f, 1.0f, 1.0f, 1.0f, 0.0f));
    const auto& e = stamp.Palette()[glow];
    EXPECT_EQ(std::tie(e.R, e.G, e.B, e.Accent, e.Emissive), std::make_tuple(1.0f, 0.9f, 0.8f, 0.0f, 1.0f));

    // The weights reach the vertices; an odd width centres on a half voxel.
    stamp.Fill(0, 0, 0, 0, 0, 0, accent);
    stamp.Fill(2, 0, 0, 2, 0, 0, glow);
    const VehicleMesh mesh = stamp.ToMesh();
    EXPECT_EQ(mesh.Min[0], -1.5f);
    EXPECT_EQ(mesh.Max[0], 1.5f);
    for (std::size_t v = 0; v < mesh.VertexCount(); ++v) {
        const float* p = &mesh.Vertices[v * 11];
        // The cells span x -1.5 to -0.5 and 0.5 to 1.5 with a gap between, so the sign of x tells
        // which one a vertex belongs to.
        const bool left = p[0] < 0.0f;
        EXPECT_EQ(p[9], left ? 1.0f : 0.0f) << v;
        EXPECT_EQ(p[10], left ? 0.0f : 1.0f) << v;
    }

    // 255 entries besides the empty one, and no more.
    VehicleStamp full(1, 1, 1);
    for (int i = 0; i < 255; ++i)
        EXPECT_EQ(full.Color(0, 0, 0), static_cast<std::uint8_t>(i + 1));
    // The limit counts all kinds of entry together. A further index would be 256, which wraps to 0
    // in a byte and would mean an empty cell.
    EXPECT_THROW(full.Accent(), Kestrelmoor::Core::InvalidOperationError);
}

TEST(VehicleStampTest, MeshingLeavesTheStampAsItWasAndRowMatchesCoversItsRow)
{
    VehicleStamp stamp(5, 4, 6);
    stamp.Fill(0, 0, 0, 4, 1, 5, stamp.Color(0.3f, 0.3f, 0.3f));
    stamp.Fill(1, 2, 1, 3, 3, 4, stamp.Accent());
    const VehicleMesh first = stamp.ToMesh();
    // Meshing twice must give equal results, so marking cells as done must not touch the grid
    // itself.
    EXPECT_EQ(stamp.ToMesh(), first);
    ExpectOutwardCounterClockwise(first, {0.0f, 0.5f, 0.0f});

    // The arguments after the mask are the wanted index, the row width, the first column, the row
    // and the length. The second check fails because columns 0 to 2 of row 0 hold 1, 1, 2.
    const std::vector<std::uint8_t> mask{1, 1, 2, 0, /* row 1 */ 2, 2, 2, 2};
    EXPECT_TRUE(VehicleStamp::RowMatches(mask, 2, 4, 0, 1, 4));
    EXPECT_FALSE(VehicleStamp::RowMatches(mask, 1, 4, 0, 0, 3));
    EXPECT_TRUE(VehicleStamp::RowMatches(mask, 1, 4, 0, 0, 2));
    // Index 7 is nowhere in the mask, yet a length of zero or less matches because there is
    // nothing to compare.
    EXPECT_TRUE(VehicleStamp::RowMatches(mask, 7, 4, 3, 0, 0));
    EXPECT_TRUE(VehicleStamp::RowMatches(mask, 7, 4, 3, 0, -2));
}

} // namespace
