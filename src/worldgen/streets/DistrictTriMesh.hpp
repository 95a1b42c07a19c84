#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "worldgen/streets/PointQ24_8.hpp"

namespace Kestrelmoor::WorldGen::Streets {

// The exact integer triangle mesh a district's quad mesh is made from: ear clipping of the
// district polygon, interior points split into their triangles, Delaunay flips, smoothing of the
// interior vertices and repair of slivers at the boundary. Every predicate is StreetsGeometry's and
// every loop runs in index order, so the mesh is the same on every machine. A mesh belongs to one
// thread.
class DistrictTriMesh {
public:
    // A (triangle, edge) awaiting the Delaunay check; the last pushed is taken first.
    using EdgeStack = std::vector<std::pair<std::int32_t, std::int32_t>>;

    std::vector<PointQ24_8> Vertices;
    std::vector<bool> OnBoundary; // boundary vertices are never moved
    // Three counter-clockwise vertex indices per triangle (Cross > 0).
    std::vector<std::int32_t> Tris;
    // Three per triangle: entry k is the triangle across edge k (corner k to corner k + 1), or -1.
    std::vector<std::int32_t> Nbr;
    std::vector<bool> Alive; // one per triangle

    std::int32_t TriangleCount() const { return static_cast<std::int32_t>(Alive.size()); }

    std::int32_t AddVertex(PointQ24_8 p, bool onBoundary);
    // A live triangle with no neighbours yet.
    std::int32_t AddTri(std::int32_t a, std::int32_t b, std::int32_t c);

    // Ear-clips the polygon given as vertex indices in counter-clockwise order, then pairs up the
    // neighbours.
    void TriangulateRing(std::span<const std::int32_t> ring);
    // Fills Nbr from the edges the triangles share.
    void PairUpAdjacency();

    // Inserts p into the first triangle holding it strictly; false (and no vertex) otherwise.
    bool InsertInterior(PointQ24_8 p);
    // Inserts the centroid of t when it lies strictly inside t.
    bool SplitAtCentroid(std::int32_t t);
    // Splits t into three around vertex v and restores the Delaunay property around it.
    void SplitTriangle(std::int32_t t, std::int32_t v);
    // In triangle t (when t >= 0) the first neighbour entry equal to oldNbr becomes newNbr.
    void ReplaceNeighbor(std::int32_t t, std::int32_t oldNbr, std::int32_t newNbr);

    // Flips edges taken from the stack until it is empty or the flip budget is spent.
    void Legalize(EdgeStack stack);
    // Flips edge k of t with the neighbour u across it when the result stays counter-clockwise
    // (and, with checkCircle, when that neighbour's far corner lies inside t's circumcircle).
    bool FlipCore(std::int32_t t, std::int32_t k, bool checkCircle, std::int32_t& u);
    // Passes of Delaunay flips over every edge until one flips nothing (at most 64).
    void LegalizeAll();

    // Moves each interior vertex half way towards the average of its neighbours, per iteration,
    // taking back moves that would fold a triangle.
    void Smooth(std::int32_t iterations);
    // Gives a moved interior vertex v its current position back in the pending new positions;
    // true when it did.
    bool RevertVertex(std::int32_t v, std::vector<std::int32_t>& newX, std::vector<std::int32_t>& newZ) const;

    // The angle at b is within a sine of 1/16 of 0 or 180 degrees.
    static bool CornerNearlyDegenerate(const PointQ24_8& a, const PointQ24_8& b, const PointQ24_8& c);
    // Flips away the slivers at corners where two boundary edges meet (at most 8 passes).
    void RepairDegenerateBoundaryCorners();

    std::int64_t LongestEdgeSquared(std::int32_t t) const;

    // Corner k (0..2, taken mod 3) of triangle t as a vertex index and as a point.
    std::int32_t Corner(std::int32_t t, std::int32_t k) const { return Tris[Slot(t, k)]; }
    const PointQ24_8& CornerPoint(std::int32_t t, std::int32_t k) const;

private:
    static std::size_t Slot(std::int32_t t, std::int32_t k)
    {
        return static_cast<std::size_t>(t) * 3 + static_cast<std::size_t>(k % 3);
    }
};

} // namespace Kestrelmoor::WorldGen::Streets
