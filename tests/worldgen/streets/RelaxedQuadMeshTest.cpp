#include "worldgen/streets/RelaxedQuadMesh.hpp"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/Determinism/DeterministicRng.hpp"
#include "core/Determinism/SeedDerivation.hpp"
#include "core/Errors.hpp"
#include "fixtures/ExpectError.hpp"
#include "fixtures/StreetPoints.hpp"
#include "worldgen/streets/DistrictTriMesh.hpp"
#include "worldgen/streets/StreetsGeometry.hpp"

namespace Kestrelmoor::WorldGen::Streets {
namespace {

using Core::Determinism::DeterministicRng;
using Core::Determinism::SeedDerivation;
using G = StreetsGeometry;
using Outline = std::vector<PointQ24_8>;

using TestFixtures::P;
using TestFixtures::V;

Outline Reversed(Outline outline)
{
    std::reverse(outline.begin(), outline.end());
    return outline;
}

std::size_t At(std::int32_t i)
{
    return static_cast<std::size_t>(i);
}

// A random district outline, counter-clockwise, around a random centre: convex (points on a circle
// at sorted random angles) or a star with random radii (concave).
struct RandomOutline {
    Outline Points;
    std::int32_t TargetEdgeQ = 0;
};

RandomOutline MakeOutline(std::uint64_t seed, bool convex)
{
    DeterministicRng rng(seed);
    const std::int32_t radius = (200 + rng.NextInt(1300)) * V;
    const std::int32_t cx = (rng.NextInt(20001) - 10000) * V, cz = (rng.NextInt(20001) - 10000) * V;
    const std::int32_t count = convex ? 3 + rng.NextInt(10) : 5 + rng.NextInt(10);
    std::set<std::int32_t> angles;
    while (static_cast<std::int32_t>(angles.size()) < count)
        angles.insert(convex ? rng.NextInt(256) : static_cast<std::int32_t>(angles.size()) * 256 / count);
    RandomOutline outline;
    for (const std::int32_t angle : angles) {
        const std::int64_t r = convex ? radius : radius * (35 + rng.NextInt(66)) / 100;
        outline.Points.push_back(P(static_cast<std::int32_t>(cx + r * G::SinQ16(angle + 64) / 65536),
                                   static_cast<std::int32_t>(cz + r * G::SinQ16(angle) / 65536)));
    }
    outline.TargetEdgeQ = std::max(2048, radius / (3 + rng.NextInt(6)));
    return outline;
}

// What every generated mesh must satisfy, whatever its outline.
void ExpectWellFormed(const RelaxedQuadMesh& mesh, std::span<const PointQ24_8> outline, std::int32_t targetEdgeQ)
{
    const std::int32_t quads = mesh.QuadCount();
    ASSERT_GT(quads, 0);
    ASSERT_EQ(mesh.Quads.size(), At(quads) * 4);
    ASSERT_EQ(mesh.QuadNbr.size(), At(quads) * 4);
    ASSERT_EQ(mesh.QuadNbrEdge.size(), At(quads) * 4);
    ASSERT_EQ(mesh.OnBoundary.size(), mesh.Vertices.size());
    const auto corner = [&](std::int32_t q, std::int32_t l) -> const PointQ24_8& {
        return mesh.Vertices[At(mesh.Quads[At(q) * 4 + At(l % 4)])];
    };

    // Vertices are numbered by first use, every one of them used.
    std::int32_t nextNew = 0;
    for (const std::int32_t v : mesh.Quads) {
        ASSERT_LE(v, nextNew);
        nextNew = std::max(nextNew, v + 1);
    }
    EXPECT_EQ(At(nextNew), mesh.Vertices.size());

    // Counter-clockwise, strictly convex, starting at the smallest corner; the total area is the
    // outline's (up to the rounding of boundary midpoints).
    std::int64_t area = 0;
    for (std::int32_t q = 0; q < quads; ++q) {
        for (std::int32_t l = 0; l < 4; ++l) {
            EXPECT_GE(G::Cross(corner(q, l), corner(q, l + 1), corner(q, l + 2)), 1) << "quad " << q << " corner " << l;
            EXPECT_LE(PointQ24_8::CompareLex(corner(q, 0), corner(q, l)), 0) << "quad " << q << " starts late";
        }
        const PointQ24_8 c[4] = {corner(q, 0), corner(q, 1), corner(q, 2), corner(q, 3)};
        area += RelaxedQuadMesh::SignedAreaTwice(c);
    }
    const Outline ring = RelaxedQuadMesh::SubdivideBoundary(RelaxedQuadMesh::NormalizeBoundary(outline), targetEdgeQ);
    const std::int64_t ringArea = RelaxedQuadMesh::SignedAreaTwice(ring);
    EXPECT_LE(std::abs(area - ringArea), static_cast<std::int64_t>(ring.size()) * 4 * 65536);
    EXPECT_NEAR(static_cast<double>(area), static_cast<double>(ringArea), static_cast<double>(ringArea) * 1e-3);

    // Quads in the order of their coordinate sums.
    for (std::int32_t q = 1; q < quads; ++q) {
        std::int64_t prev[2] = {0, 0}, here[2] = {0, 0};
        for (std::int32_t l = 0; l < 4; ++l) {
            prev[0] += corner(q - 1, l).X;
            prev[1] += corner(q - 1, l).Z;
            here[0] += corner(q, l).X;
            here[1] += corner(q, l).Z;
        }
        EXPECT_TRUE(prev[0] < here[0] || (prev[0] == here[0] && prev[1] <= here[1])) << "quad " << q;
    }

    // Neighbours point back across the same edge, run the other way; edges without one are
    // boundary edges.
    for (std::int32_t q = 0; q < quads; ++q)
        for (std::int32_t k = 0; k < 4; ++k) {
            const std::size_t side = At(q) * 4 + At(k);
            const std::int32_t n = mesh.QuadNbr[side];
            if (n < 0) {
                EXPECT_TRUE(mesh.OnBoundary[At(mesh.Quads[side])] &&
                            mesh.OnBoundary[At(mesh.Quads[At(q) * 4 + At((k + 1) % 4)])])
                    << "open edge inside, quad " << q;
                continue;
            }
            const std::size_t back = At(n) * 4 + mesh.QuadNbrEdge[side];
            ASSERT_LT(mesh.QuadNbrEdge[side], 4);
            EXPECT_EQ(mesh.QuadNbr[back], q);
            EXPECT_EQ(mesh.QuadNbrEdge[back], k);
            EXPECT_EQ(mesh.Quads[back], mesh.Quads[At(q) * 4 + At((k + 1) % 4)]);
            EXPECT_EQ(mesh.Quads[At(n) * 4 + (mesh.QuadNbrEdge[side] + 1u) % 4], mesh.Quads[side]);
        }

    // Boundary vertices never moved: each is a point of the subdivided outline or the midpoint of
    // two neighbouring ones.
    std::set<std::pair<std::int32_t, std::int32_t>> allowed;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const PointQ24_8 mid = RelaxedQuadMesh::Midpoint(ring[i], ring[(i + 1) % ring.size()]);
        allowed.insert({ring[i].X, ring[i].Z});
        allowed.insert({mid.X, mid.Z});
    }
    for (std::size_t v = 0; v < mesh.Vertices.size(); ++v)
        if (mesh.OnBoundary[v]) {
            EXPECT_TRUE(allowed.contains({mesh.Vertices[v].X, mesh.Vertices[v].Z}))
                << "boundary vertex moved: " << mesh.Vertices[v].ToString();
        }
}

TEST(RelaxedQuadMeshTest, RandomOutlinesGiveWellFormedMeshesInEitherOrientation)
{
    for (std::uint64_t i = 0; i < 24; ++i)
        for (const bool convex : {true, false}) {
            const RandomOutline outline = MakeOutline(SeedDerivation::Mix(0xD157, i), convex);
            SCOPED_TRACE(testing::Message() << (convex ? "convex " : "concave ") << i);
            const RelaxedQuadMesh ccw = RelaxedQuadMesh::Generate(i, outline.Points, outline.TargetEdgeQ);
            ExpectWellFormed(ccw, outline.Points, outline.TargetEdgeQ);
            const Outline clockwise = Reversed(outline.Points);
            const RelaxedQuadMesh cw = RelaxedQuadMesh::Generate(i, clockwise, outline.TargetEdgeQ);
            ExpectWellFormed(cw, clockwise, outline.TargetEdgeQ);
        }
}

// The ordering hash of a quad, its corners given from the smallest.
std::uint64_t QuadHashOf(const std::vector<PointQ24_8>& corners)
{
    std::uint64_t h = 0x5354524545545351ull;
    for (const PointQ24_8& p : corners)
        h = SeedDerivation::Mix(SeedDerivation::Mix(h, static_cast<std::uint64_t>(std::int64_t{p.X})),
                                static_cast<std::uint64_t>(std::int64_t{p.Z}));
    return h;
}

bool SameMesh(const RelaxedQuadMesh& a, const RelaxedQuadMesh& b)
{
    return a.Vertices == b.Vertices && a.OnBoundary == b.OnBoundary && a.Quads == b.Quads && a.QuadNbr == b.QuadNbr &&
           a.QuadNbrEdge == b.QuadNbrEdge && a.QuadHash == b.QuadHash;
}

TEST(RelaxedQuadMeshTest, ClockwiseOutlineGivesTheMeshOfItsReversal)
{
    for (std::uint64_t i = 0; i < 8; ++i) {
        const RandomOutline outline = MakeOutline(SeedDerivation::Mix(0xC10C, i), i % 2 == 0);
        const Outline clockwise = Reversed(outline.Points);
        ASSERT_LT(RelaxedQuadMesh::SignedAreaTwice(clockwise), 0);
        EXPECT_TRUE(SameMesh(RelaxedQuadMesh::Generate(7, clockwise, outline.TargetEdgeQ),
                             RelaxedQuadMesh::Generate(7, Reversed(clockwise), outline.TargetEdgeQ)))
            << i;
    }
}

TEST(RelaxedQuadMeshTest, SameSeedSameMeshOtherSeedOtherPairing)
{
    // A district of 6 x 6 zone cells meshed as the city plan meshes it (176-voxel edges).
    const Outline district{P(0, 0), P(1536 * V, 0), P(1536 * V, 1536 * V), P(0, 1536 * V)};
    const RelaxedQuadMesh a = RelaxedQuadMesh::Generate(42, district, 176 * V);
    EXPECT_TRUE(SameMesh(a, RelaxedQuadMesh::Generate(42, district, 176 * V)));
    const RelaxedQuadMesh b = RelaxedQuadMesh::Generate(43, district, 176 * V);
    EXPECT_FALSE(a.Quads == b.Quads && a.Vertices == b.Vertices);
    ExpectWellFormed(a, district, 176 * V);
    // The corners of the district keep their place and stay boundary vertices.
    for (const PointQ24_8& corner : district) {
        const auto found = std::find(a.Vertices.begin(), a.Vertices.end(), corner);
        ASSERT_NE(found, a.Vertices.end()) << corner.ToString();
        EXPECT_TRUE(a.OnBoundary[static_cast<std::size_t>(found - a.Vertices.begin())]);
    }
}

// Two quads with the same sums of coordinates are ordered by their hashes, two with the same
// corners (so the same hash) by their old index.
TEST(RelaxedQuadMeshTest, CanonicalOrderBreaksTiesByHashThenOldIndex)
{
    const std::vector<PointQ24_8> vertices{P(0, 0), P(2, 0), P(2, 2),  P(0, 2), P(1, -1),
                                           P(3, 1), P(1, 3), P(-1, 1), P(0, 0), P(2, 0)};
    const std::vector<bool> flags(vertices.size(), false);
    const std::uint64_t square = QuadHashOf({P(0, 0), P(2, 0), P(2, 2), P(0, 2)});
    const std::uint64_t diamond = QuadHashOf({P(-1, 1), P(1, -1), P(3, 1), P(1, 3)});
    ASSERT_NE(square, diamond);

    // Corners given from another start: the quad is rewritten from its smallest corner (-1, 1).
    const RelaxedQuadMesh pair = RelaxedQuadMesh::Canonicalize(vertices, flags, std::vector{0, 1, 2, 3, 5, 6, 7, 4});
    ASSERT_EQ(pair.QuadCount(), 2);
    const bool squareFirst = square < diamond;
    EXPECT_EQ(pair.QuadHash, (std::vector{std::min(square, diamond), std::max(square, diamond)}));
    EXPECT_EQ(pair.Vertices[At(pair.Quads[0])], squareFirst ? P(0, 0) : P(-1, 1));
    EXPECT_EQ(pair.Vertices[At(pair.Quads[4])], squareFirst ? P(-1, 1) : P(0, 0));

    // The same square twice, over different vertex indices: the older quad keeps its vertices first.
    const RelaxedQuadMesh twins = RelaxedQuadMesh::Canonicalize(vertices, flags, std::vector{8, 9, 2, 3, 0, 1, 2, 3});
    EXPECT_EQ(twins.Quads, (std::vector{0, 1, 2, 3, 4, 5, 2, 3}));
    EXPECT_EQ(twins.QuadHash, (std::vector{square, square}));
}

// Relaxation moves an interior vertex half way to the mean centre of its quads, holds flagged
// vertices, and takes a move back when it would fold one of the quads.
TEST(RelaxedQuadMeshTest, RelaxHoldsTheBoundaryAndTakesBackFoldingMoves)
{
    // Vertex 0 is the only free one. Quad [0, 4, 5, 6] alone pulls it up towards its centre
    // (0, 10000); the flat kite [1, 2, 0, 3] beside it would fold if it went there.
    const std::vector<PointQ24_8> start{P(0, 0),        P(-200, 0),  P(-100, -5),    P(-100, 5),
                                        P(5000, 10000), P(0, 20000), P(-5000, 10000)};
    std::vector<bool> flags(start.size(), true);
    flags[0] = false;

    std::vector<PointQ24_8> alone = start;
    RelaxedQuadMesh::Relax(alone, flags, std::vector{0, 4, 5, 6});
    // Centres at Z 10000 and 11250 take it to 5000, then 8125; the next step, to 10078, would make
    // its corner reflex and is taken back every time.
    EXPECT_EQ(alone[0], P(0, 8125));
    EXPECT_TRUE(std::equal(alone.begin() + 1, alone.end(), start.begin() + 1));

    std::vector<PointQ24_8> withKite = start;
    RelaxedQuadMesh::Relax(withKite, flags, std::vector{1, 2, 0, 3, 0, 4, 5, 6});
    EXPECT_EQ(withKite, start);
}

// Every error text and literal value of the generator in one table: each row computes a text and
// says what it must be.
TEST(RelaxedQuadMeshTest, ErrorsAndLiteralValues)
{
    const Outline square{P(0, 0), P(64 * V, 0), P(64 * V, 64 * V), P(0, 64 * V)};
    const auto error = [](std::function<void()> fn) -> std::string {
        try {
            fn();
        } catch (const Core::ArgumentOutOfRangeError& e) {
            return "range " + e.ParamName() + " " + std::to_string(e.ActualValue().value_or(-1)) + ": " + e.what();
        } catch (const Core::ArgumentError& e) {
            return "argument " + e.ParamName() + ": " + e.what();
        }
        return "none";
    };
    const auto generate = [&](Outline outline, std::int32_t t) {
        return error([=] { RelaxedQuadMesh::Generate(1, outline, t); });
    };
    const auto points = [](const Outline& outline) {
        std::string text;
        for (const PointQ24_8& p : outline)
            text += p.ToString();
        return text;
    };
    const auto number = [](std::int64_t v) { return std::to_string(v); };
    const auto hexLattice = [&](std::int32_t t) {
        // The lattice rows of a target edge t in a tall strip: row step t * sqrt(3)/2 in Q16.
        DistrictTriMesh mesh;
        const Outline strip{P(256, 256), P(256 + 4 * t, 256), P(256 + 4 * t, 256 + 8 * t), P(256, 256 + 8 * t)};
        for (const PointQ24_8& p : strip)
            mesh.AddVertex(p, true);
        mesh.TriangulateRing(std::vector{0, 1, 2, 3});
        RelaxedQuadMesh::InsertHexLattice(mesh, strip, t);
        std::set<std::int32_t> rows;
        for (std::size_t v = 4; v < mesh.Vertices.size(); ++v)
            rows.insert(mesh.Vertices[v].Z);
        std::string text;
        for (const std::int32_t z : rows)
            text += number(z) + " ";
        return text;
    };
    struct Row {
        const char* Name;
        std::function<std::string()> Actual;
        std::string Expected;
    };
    const Row rows[] = {
        {"no points", [&] { return generate({}, 2048); },
         "argument boundary: A district boundary needs at least 3 vertices."},
        {"two points",
         [&] {
             return generate({P(0, 0), P(V, 0)}, 2048);
         },
         "argument boundary: A district boundary needs at least 3 vertices."},
        {"target edge 2047", [&] { return generate(square, 2047); },
         "range targetEdgeQ 2047: Target edge must be at least 8 voxels."},
        {"target edge 2048", [&] { return generate(square, 2048); }, "none"},
        {"collinear points",
         [&] {
             return generate({P(0, 0), P(V, V), P(3 * V, 3 * V)}, 2048);
         },
         "argument boundary: Degenerate (zero-area) district boundary."},
        {"figure eight of zero area",
         [&] {
             return generate({P(0, 0), P(V, V), P(2 * V, 0), P(2 * V, V), P(V, 0), P(0, V)}, 2048);
         },
         "argument boundary: Degenerate (zero-area) district boundary."},
        {"area of a clockwise unit square",
         [&] {
             return number(RelaxedQuadMesh::SignedAreaTwice(Outline{P(0, 0), P(0, V), P(V, V), P(V, 0)}));
         },
         "-131072"},
        {"a vertex 255/256 voxel off the chord is dropped",
         [&] {
             return points(
                 RelaxedQuadMesh::NormalizeBoundary(Outline{P(0, 0), P(8 * V, 255), P(16 * V, 0), P(8 * V, 8 * V)}));
         },
         "(0, 0)v(16, 0)v(8, 8)v"},
        {"a vertex one voxel off the chord stays",
         [&] {
             return points(
                 RelaxedQuadMesh::NormalizeBoundary(Outline{P(0, 0), P(8 * V, -V), P(16 * V, 0), P(8 * V, 8 * V)}));
         },
         "(0, 0)v(8, -1)v(16, 0)v(8, 8)v"},
        {"a square keeps its corners, a clockwise one reversed",
         [&] { return points(RelaxedQuadMesh::NormalizeBoundary(Reversed(square))); },
         "(0, 0)v(64, 0)v(64, 64)v(0, 64)v"},
        {"a spike doubling back is dropped",
         [&] {
             return points(RelaxedQuadMesh::NormalizeBoundary(
                 Outline{P(0, 0), P(9 * V, 0), P(4 * V, 0), P(4 * V, 4 * V), P(0, 4 * V)}));
         },
         "(0, 0)v(4, 0)v(4, 4)v(0, 4)v"},
        {"edges of 2.5 target edges get 3 pieces, measured from their smaller end",
         [&] {
             return points(RelaxedQuadMesh::SubdivideBoundary(Outline{P(0, 0), P(25, 0), P(0, 7)}, 10));
         },
         "(0, 0)v(0.031, 0)v(0.063, 0)v(0.098, 0)v(0.063, 0.012)v(0.031, 0.02)v(0, 0.027)v"},
        {"the reversed edges get the same points",
         [&] {
             return points(Reversed(RelaxedQuadMesh::SubdivideBoundary(Outline{P(0, 7), P(25, 0), P(0, 0)}, 10)));
         },
         "(0, 0)v(0.031, 0)v(0.063, 0)v(0.098, 0)v(0.063, 0.012)v(0.031, 0.02)v(0, 0.027)v"},
        {"an edge of 1.4 target edges stays whole",
         [&] {
             return number(static_cast<std::int64_t>(
                 RelaxedQuadMesh::SubdivideBoundary(Outline{P(0, 0), P(14, 0), P(0, 1)}, 10).size()));
         },
         "3"},
        {"no edge gets more than 4096 pieces",
         [&] {
             return number(static_cast<std::int64_t>(
                 RelaxedQuadMesh::SubdivideBoundary(Outline{P(0, 0), P(1 << 20, 0), P(0, 1)}, 10).size()));
         },
         "8193"},
        {"midpoint of negative coordinates rounds down",
         [&] { return points({RelaxedQuadMesh::Midpoint(P(-3, 4), P(0, 1))}); }, "(-0.008, 0.008)v"},
        {"lattice rows of an 8-voxel edge (1773 apart, none within 1408 of the edges)",
         [&] { return hexLattice(2048); }, "1773 3546 5319 7092 8865 10638 12411 14184 "},
        {"quad hash: from 0x5354524545545351 over the corners from the smallest, sign-extended",
         [&] {
             const RelaxedQuadMesh quad = RelaxedQuadMesh::Canonicalize(
                 Outline{P(V, -V), P(V, V), P(-V, V), P(-V, -V)}, std::vector<bool>(4, false), std::vector{0, 1, 2, 3});
             return number(quad.QuadHash.at(0) == QuadHashOf({P(-V, -V), P(V, -V), P(V, V), P(-V, V)}));
         },
         "1"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.Actual(), row.Expected) << row.Name;
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Streets
