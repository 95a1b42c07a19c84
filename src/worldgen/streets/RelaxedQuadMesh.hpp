#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "worldgen/streets/PointQ24_8.hpp"

namespace Kestrelmoor::WorldGen::Streets {

class DistrictTriMesh;

// An irregular all-quadrilateral mesh of roughly even cells covering a district polygon; its edges
// become the footpaths of a precinct district. Generate triangulates the polygon, fills it with a
// hexagonal lattice, refines and flips to a smooth Delaunay triangulation, merges random pairs of
// triangles into quads, splits every polygon into quads, relaxes the interior vertices and puts
// the result into a canonical order. Integer arithmetic only, every random choice from the seed:
// the mesh is a pure function of (seed, boundary, target edge). Immutable once made.
struct RelaxedQuadMesh {
    // Positions in the caller's coordinates.
    std::vector<PointQ24_8> Vertices;
    std::vector<bool> OnBoundary;
    // Four corner vertex indices per quad, counter-clockwise, starting at the lexicographically
    // smallest corner.
    std::vector<std::int32_t> Quads;
    // Four per quad: entry k is the quad across edge k (corner k to corner k + 1), or -1.
    std::vector<std::int32_t> QuadNbr;
    // Four per quad: entry k is the index of that edge within the neighbouring quad (0 where
    // there is no neighbour).
    std::vector<std::uint8_t> QuadNbrEdge;
    // The ordering hash of each quad; its length is the quad count.
    std::vector<std::uint64_t> QuadHash;

    std::int32_t QuadCount() const { return static_cast<std::int32_t>(QuadHash.size()); }

    // An argument error naming "boundary" for fewer than 3 points or a polygon of zero area; an
    // out-of-range error naming "targetEdgeQ" for a target edge below 2048 (8 voxels).
    static RelaxedQuadMesh Generate(std::uint64_t seed, std::span<const PointQ24_8> boundary, std::int32_t targetEdgeQ);

    // A polygon of the merged triangulation: 3 or 4 corners (counter-clockwise) and, per edge
    // (corner k to corner k + 1), whether it lies on the district boundary.
    struct MergedPolygon {
        std::vector<std::int32_t> Corners;
        std::vector<bool> BoundaryEdges;

        friend bool operator==(const MergedPolygon&, const MergedPolygon&) = default;
    };

    // The quads of the split polygons before their canonical order.
    struct QuadSoup {
        std::vector<PointQ24_8> Vertices;
        std::vector<bool> OnBoundary;
        std::vector<std::int32_t> Quads; // four per quad
    };

    // The steps of Generate.

    // Counter-clockwise, without vertices less than one voxel off the chord of their neighbours.
    static std::vector<PointQ24_8> NormalizeBoundary(std::span<const PointQ24_8> points);
    // Twice the signed area, positive for counter-clockwise polygons.
    static std::int64_t SignedAreaTwice(std::span<const PointQ24_8> points);
    // Splits every edge into pieces of about targetEdgeQ (1 ... 4096 of them), the same points
    // whichever way the edge runs.
    static std::vector<PointQ24_8> SubdivideBoundary(std::span<const PointQ24_8> points, std::int32_t targetEdgeQ);
    static PointQ24_8 Midpoint(const PointQ24_8& a, const PointQ24_8& b);
    // Inserts the points of a hexagonal lattice of spacing targetEdgeQ that lie inside the ring
    // and not near its edges.
    static void InsertHexLattice(DistrictTriMesh& mesh, std::span<const PointQ24_8> ring, std::int32_t targetEdgeQ);
    // Splits the triangles whose longest edge exceeds 1.5 target edges at their centroids.
    static void RefineOversized(DistrictTriMesh& mesh, std::int32_t targetEdgeQ);
    // Pairs of neighbouring triangles merged into convex quads in a seeded random order, then the
    // triangles left over.
    static std::vector<MergedPolygon> MergeTrianglePairs(const DistrictTriMesh& mesh, std::uint64_t seed);
    // Every polygon cut into quads through its edge midpoints and its centre.
    static QuadSoup QuadSplit(const DistrictTriMesh& mesh, std::span<const MergedPolygon> polygons);
    // 24 iterations moving each interior vertex half way towards the average centre of its quads,
    // taking back moves that would fold a quad.
    static void Relax(std::vector<PointQ24_8>& vertices, const std::vector<bool>& flags,
                      std::span<const std::int32_t> quads);
    // The quads in their canonical order, vertices numbered by first use, neighbours paired.
    static RelaxedQuadMesh Canonicalize(std::span<const PointQ24_8> vertices, const std::vector<bool>& flags,
                                        std::span<const std::int32_t> quads);
};

} // namespace Kestrelmoor::WorldGen::Streets
