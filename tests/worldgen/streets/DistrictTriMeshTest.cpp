#include "worldgen/streets/DistrictTriMesh.hpp"

#include <cstdint>
#include <numeric>
#include <vector>

#include <gtest/gtest.h>

#include "core/Determinism/DeterministicRng.hpp"
#include "fixtures/StreetPoints.hpp"
#include "worldgen/streets/StreetsGeometry.hpp"

namespace Kestrelmoor::WorldGen::Streets {
namespace {

using Core::Determinism::DeterministicRng;
using G = StreetsGeometry;

using TestFixtures::P;
using TestFixtures::V;

// A mesh of the polygon (counter-clockwise), every corner a boundary vertex, triangulated.
DistrictTriMesh Triangulated(const std::vector<PointQ24_8>& polygon)
{
    DistrictTriMesh mesh;
    std::vector<std::int32_t> ring;
    for (const PointQ24_8& p : polygon)
        ring.push_back(mesh.AddVertex(p, true));
    mesh.TriangulateRing(ring);
    return mesh;
}

std::vector<std::int32_t> TriangleOf(const DistrictTriMesh& mesh, std::int32_t t)
{
    return {mesh.Corner(t, 0), mesh.Corner(t, 1), mesh.Corner(t, 2)};
}

// Every live triangle counter-clockwise, every neighbour entry pointing back across the same edge.
void ExpectConsistent(const DistrictTriMesh& mesh)
{
    for (std::int32_t t = 0; t < mesh.TriangleCount(); ++t) {
        ASSERT_TRUE(mesh.Alive[static_cast<std::size_t>(t)]);
        EXPECT_GT(G::Cross(mesh.CornerPoint(t, 0), mesh.CornerPoint(t, 1), mesh.CornerPoint(t, 2)), 0) << t;
        for (std::int32_t k = 0; k < 3; ++k) {
            const std::int32_t n = mesh.Nbr[static_cast<std::size_t>(t * 3 + k)];
            if (n < 0)
                continue;
            const std::int32_t a = mesh.Corner(t, k), b = mesh.Corner(t, k + 1);
            bool back = false;
            for (std::int32_t j = 0; j < 3; ++j)
                back = back || (mesh.Nbr[static_cast<std::size_t>(n * 3 + j)] == t && mesh.Corner(n, j) == b &&
                                mesh.Corner(n, j + 1) == a);
            EXPECT_TRUE(back) << "triangle " << t << " edge " << k;
        }
    }
}

TEST(DistrictTriMeshTest, ConvexQuadrilateralIsCutAlongItsBetterDiagonal)
{
    // A square: every ear is as good as the others, the first position wins (ear 3, 0, 1).
    const DistrictTriMesh square = Triangulated({P(0, 0), P(V, 0), P(V, V), P(0, V)});
    ASSERT_EQ(square.TriangleCount(), 2);
    EXPECT_EQ(TriangleOf(square, 0), (std::vector{3, 0, 1}));
    EXPECT_EQ(TriangleOf(square, 1), (std::vector{1, 2, 3}));
    EXPECT_EQ(square.Nbr, (std::vector{-1, -1, 1, -1, -1, 0}));

    // A kite long in X, started at a blunt corner: the ears at the sharp corners (1 and 3) have
    // the same area as those at the blunt ones but a far shorter perimeter, so the cut runs along
    // the short diagonal 0-2, the first of them (position 1) clipped first.
    const DistrictTriMesh kite = Triangulated({P(0, V), P(-8 * V, 0), P(0, -V), P(8 * V, 0)});
    ASSERT_EQ(kite.TriangleCount(), 2);
    EXPECT_EQ(TriangleOf(kite, 0), (std::vector{0, 1, 2}));
    EXPECT_EQ(TriangleOf(kite, 1), (std::vector{0, 2, 3}));
    ExpectConsistent(kite);
}

TEST(DistrictTriMeshTest, StraightAnglesAreDroppedWithoutATriangle)
{
    // A straight angle is never an ear: vertex 1 on the bottom edge becomes a corner of the
    // triangles only once an ear beside it is clipped.
    const DistrictTriMesh mesh = Triangulated({P(0, 0), P(4 * V, 0), P(8 * V, 0), P(4 * V, 4 * V)});
    ASSERT_EQ(mesh.TriangleCount(), 2);
    EXPECT_EQ(TriangleOf(mesh, 0), (std::vector{3, 0, 1}));
    EXPECT_EQ(TriangleOf(mesh, 1), (std::vector{1, 2, 3}));

    // With straight angles only, the chosen corner goes without a triangle, and so do the last three.
    const DistrictTriMesh line = Triangulated({P(0, 0), P(V, 0), P(2 * V, 0), P(3 * V, 0)});
    EXPECT_EQ(line.TriangleCount(), 0);
}

TEST(DistrictTriMeshTest, ConcaveRingTriangulatesInside)
{
    // An L shape: 6 corners, 4 triangles, none over the notch.
    const std::vector<PointQ24_8> l{P(0, 0),         P(4 * V, 0),     P(4 * V, 2 * V),
                                    P(2 * V, 2 * V), P(2 * V, 4 * V), P(0, 4 * V)};
    const DistrictTriMesh mesh = Triangulated(l);
    ASSERT_EQ(mesh.TriangleCount(), 4);
    ExpectConsistent(mesh);
    std::int64_t area = 0;
    for (std::int32_t t = 0; t < mesh.TriangleCount(); ++t) {
        area += G::Cross(mesh.CornerPoint(t, 0), mesh.CornerPoint(t, 1), mesh.CornerPoint(t, 2));
        EXPECT_FALSE(G::PointInTriangleInclusive(P(3 * V, 3 * V), mesh.CornerPoint(t, 0), mesh.CornerPoint(t, 1),
                                                 mesh.CornerPoint(t, 2)));
    }
    EXPECT_EQ(area, 2 * 12 * V * V);
}

TEST(DistrictTriMeshTest, InsertInteriorSplitsAndLegalizes)
{
    DistrictTriMesh mesh = Triangulated({P(0, 0), P(8 * V, 0), P(8 * V, 8 * V), P(0, 8 * V)});
    // On the diagonal between the two triangles: not inserted, no vertex added.
    EXPECT_FALSE(mesh.InsertInterior(P(4 * V, 4 * V)));
    EXPECT_FALSE(mesh.InsertInterior(P(9 * V, 4 * V))); // outside
    EXPECT_EQ(mesh.Vertices.size(), 4u);
    EXPECT_EQ(mesh.TriangleCount(), 2);

    DeterministicRng rng(5);
    std::int32_t inserted = 0;
    for (int i = 0; i < 40; ++i)
        inserted += mesh.InsertInterior(P(rng.NextInt(8 * V), rng.NextInt(8 * V))) ? 1 : 0;
    ASSERT_GT(inserted, 30);
    EXPECT_EQ(mesh.TriangleCount(), 2 + 2 * inserted);
    ExpectConsistent(mesh);
    EXPECT_FALSE(mesh.OnBoundary[4]);
    // Legalized: no edge is left whose far corner lies inside the circle of its triangle.
    for (std::int32_t t = 0; t < mesh.TriangleCount(); ++t)
        for (std::int32_t k = 0; k < 3; ++k) {
            std::int32_t u = -1;
            DistrictTriMesh copy = mesh;
            EXPECT_FALSE(copy.FlipCore(t, k, true, u)) << t << " " << k;
        }
}

TEST(DistrictTriMeshTest, FlipRewritesBothTrianglesAndTheirNeighbours)
{
    DistrictTriMesh mesh = Triangulated({P(0, 0), P(V, 0), P(V, V), P(0, V)});
    std::int32_t u = -1;
    // Edge 2 of triangle 0 = (3, 0, 1) runs 1 -> 3, the diagonal; the square is cocircular, so only
    // the flip without the circle test goes through.
    EXPECT_FALSE(mesh.FlipCore(0, 2, true, u));
    EXPECT_FALSE(mesh.FlipCore(0, 0, false, u)); // a boundary edge
    ASSERT_TRUE(mesh.FlipCore(0, 2, false, u));
    EXPECT_EQ(u, 1);
    EXPECT_EQ(TriangleOf(mesh, 0), (std::vector{1, 2, 0}));
    EXPECT_EQ(TriangleOf(mesh, 1), (std::vector{2, 3, 0}));
    EXPECT_EQ(mesh.Nbr, (std::vector{-1, 1, -1, -1, -1, 0}));
    ExpectConsistent(mesh);
}

TEST(DistrictTriMeshTest, SplitAtCentroidAndLongestEdge)
{
    DistrictTriMesh mesh = Triangulated({P(0, 0), P(9 * V, 0), P(0, 3 * V)});
    EXPECT_EQ(mesh.LongestEdgeSquared(0), std::int64_t{90} * V * V);
    ASSERT_TRUE(mesh.SplitAtCentroid(0));
    EXPECT_EQ(mesh.Vertices.back(), P(3 * V, V));
    EXPECT_EQ(mesh.TriangleCount(), 3);
    ExpectConsistent(mesh);

    // The centroid of a triangle two units wide truncates onto its edge: not split.
    DistrictTriMesh tiny = Triangulated({P(0, 0), P(2, 0), P(0, 2)});
    EXPECT_FALSE(tiny.SplitAtCentroid(0));
    EXPECT_EQ(tiny.Vertices.size(), 3u);
}

TEST(DistrictTriMeshTest, CornerNearlyDegenerateAtASineOfOneSixteenth)
{
    // Angle at the origin between (16k, 0) and (w, 1)...: 255 wz^2 < wx^2 is below the threshold.
    EXPECT_TRUE(DistrictTriMesh::CornerNearlyDegenerate(P(V, 0), P(0, 0), P(16, 1)));
    EXPECT_FALSE(DistrictTriMesh::CornerNearlyDegenerate(P(V, 0), P(0, 0), P(15, 1)));
    EXPECT_TRUE(DistrictTriMesh::CornerNearlyDegenerate(P(V, 0), P(0, 0), P(-16, -1))); // near 180 degrees
    EXPECT_FALSE(DistrictTriMesh::CornerNearlyDegenerate(P(V, 0), P(0, 0), P(0, V)));
}

TEST(DistrictTriMeshTest, SmoothHoldsTheBoundaryAndKeepsTrianglesPositive)
{
    DistrictTriMesh mesh = Triangulated({P(0, 0), P(16 * V, 0), P(16 * V, 16 * V), P(8 * V, 2 * V), P(0, 16 * V)});
    DeterministicRng rng(11);
    for (int i = 0; i < 60; ++i)
        mesh.InsertInterior(P(rng.NextInt(16 * V), rng.NextInt(16 * V)));
    mesh.LegalizeAll();
    const std::vector<PointQ24_8> before = mesh.Vertices;
    mesh.Smooth(8);
    bool anyMoved = false;
    for (std::size_t v = 0; v < before.size(); ++v) {
        if (mesh.OnBoundary[v])
            EXPECT_EQ(mesh.Vertices[v], before[v]) << v;
        else
            anyMoved = anyMoved || !(mesh.Vertices[v] == before[v]);
    }
    EXPECT_TRUE(anyMoved);
    ExpectConsistent(mesh);

    // RevertVertex gives a moved interior vertex its position back, never touches the boundary.
    std::vector<std::int32_t> newX{1, 2, 3, 4, 5, 6}, newZ{0, 0, 0, 0, 0, 0};
    EXPECT_FALSE(mesh.RevertVertex(0, newX, newZ));
    EXPECT_EQ(newX[0], 1);
    newX.resize(mesh.Vertices.size(), 0);
    newZ.resize(mesh.Vertices.size(), 0);
    EXPECT_TRUE(mesh.RevertVertex(5, newX, newZ));
    EXPECT_EQ(PointQ24_8(newX[5], newZ[5]), mesh.Vertices[5]);
    EXPECT_FALSE(mesh.RevertVertex(5, newX, newZ));
}

TEST(DistrictTriMeshTest, RepairFlipsAwayASliverAtABoundaryCorner)
{
    // A flat triangle 0, 1, 2 whose corner 1 is a straight angle all but 1/64 and whose edge 2-0
    // is shared with a tall triangle 2, 3, 0: both edges at corner 1 are boundary edges, a sliver.
    DistrictTriMesh mesh;
    for (const PointQ24_8 p : {P(0, 0), P(32 * V, -V / 2), P(64 * V, 0), P(32 * V, 32 * V)})
        mesh.AddVertex(p, true);
    mesh.AddTri(0, 1, 2);
    mesh.AddTri(2, 3, 0);
    mesh.PairUpAdjacency();
    EXPECT_EQ(mesh.Nbr, (std::vector{-1, -1, 1, -1, -1, 0}));
    const auto hasSliver = [&] {
        for (std::int32_t t = 0; t < mesh.TriangleCount(); ++t)
            for (std::int32_t j = 0; j < 3; ++j)
                if (mesh.Corner(t, j) == 1 &&
                    DistrictTriMesh::CornerNearlyDegenerate(mesh.CornerPoint(t, j + 2), mesh.CornerPoint(t, j),
                                                            mesh.CornerPoint(t, j + 1)))
                    return true;
        return false;
    };
    ASSERT_TRUE(hasSliver());
    mesh.RepairDegenerateBoundaryCorners();
    EXPECT_FALSE(hasSliver());
    EXPECT_EQ(TriangleOf(mesh, 0), (std::vector{2, 3, 1}));
    EXPECT_EQ(TriangleOf(mesh, 1), (std::vector{3, 0, 1}));
    ExpectConsistent(mesh);
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Streets
