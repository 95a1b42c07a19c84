/*
 * Keeps a triangle mesh in flat arrays with three slots of Tris and Nbr per triangle, where Nbr
 * links triangles across shared edges. Ear clipping makes the first triangles and pairs their
 * edges; interior points then split a triangle in three, and edge flips improve the shape around
 * them. Splits and flips patch the links on both sides of an edge, so TriangulateRing has to come
 * before them. Smoothing moves points and leaves the links alone, while flips do the reverse.
 */
#include "worldgen/streets/DistrictTriMesh.hpp"

#include <algorithm>
#include <cstddef>
#include <unordered_map>

#include "core/IntMath.hpp"
#include "worldgen/streets/StreetsGeometry.hpp"

namespace Kestrelmoor::WorldGen::Streets {

namespace {

using G = StreetsGeometry;
using I128 = __int128;
using U128 = unsigned __int128;

// Multiplies as unsigned because signed overflow is undefined, while the unsigned product wraps
// modulo 2^128.
constexpr I128 TriMul128(I128 a, I128 b)
{
    return static_cast<I128>(static_cast<U128>(a) * static_cast<U128>(b));
}

constexpr std::size_t Index(std::int32_t i)
{
    return static_cast<std::size_t>(i);
}

// The key of an undirected edge between two vertex indices.
constexpr std::uint64_t EdgeKey(std::int32_t a, std::int32_t b)
{
    // Ordering the ends gives both directions one key: (3, 7) and (7, 3) both put 3 in the high
    // half and 7 in the low.
    const auto lo = static_cast<std::uint32_t>(std::min(a, b)), hi = static_cast<std::uint32_t>(std::max(a, b));
    return (std::uint64_t{lo} << 32) | hi;
}

constexpr std::int32_t LegalizeBudgetPerTriangle = 64;
constexpr std::int32_t LegalizeAllPasses = 64;
constexpr std::int32_t RepairPasses = 8;

} // namespace

const PointQ24_8& DistrictTriMesh::CornerPoint(std::int32_t t, std::int32_t k) const
{
    return Vertices[Index(Corner(t, k))];
}

// Vertices and OnBoundary share one index and must grow together. The push can reallocate, so
// point references taken earlier must not be used afterwards.
std::int32_t DistrictTriMesh::AddVertex(PointQ24_8 p, bool onBoundary)
{
    Vertices.push_back(p);
    OnBoundary.push_back(onBoundary);
    return static_cast<std::int32_t>(Vertices.size() - 1);
}

std::int32_t DistrictTriMesh::AddTri(std::int32_t a, std::int32_t b, std::int32_t c)
{
    Tris.insert(Tris.end(), {a, b, c});
    Nbr.insert(Nbr.end(), {-1, -1, -1});
    Alive.push_back(true);
    return TriangleCount() - 1;
}

// Cuts one corner per round, so a ring of n vertices takes n - 3 rounds and gives at most n - 2
// triangles. Fewer than three vertices give none.
void DistrictTriMesh::TriangulateRing(std::span<const std::int32_t> ring)
{
    std::vector<std::int32_t> work(ring.begin(), ring.end());
    const auto at = [&](std::size_t position) -> const PointQ24_8& { return Vertices[Index(work[position])]; };
    while (work.size() > 3) {
        const std::size_t n = work.size();
        std::size_t best = n;
        std::int64_t bestL = 0, bestM = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t prev = (i + n - 1) % n, next = (i + 1) % n;
            const std::int64_t l = G::Cross(at(prev), at(i), at(next));
            if (l < 1)
                continue;
            // The triangle's border counts as inside, so a vertex lying on the cut line blocks the
            // ear as well.
            bool empty = true;
            for (std::size_t o = 0; o < n && empty; ++o)
                if (o != prev && o != i && o != next && G::PointInTriangleInclusive(at(o), at(prev), at(i), at(next)))
                    empty = false;
            if (!empty)
                continue;
            // The quality l / m compared without division: the ear with the best area to
            // squared perimeter wins, the earlier of equals.
            const std::int64_t m = Core::WrappingAdd(
                Core::WrappingAdd(at(prev).DistanceSquaredTo(at(i)), at(i).DistanceSquaredTo(at(next))),
                at(next).DistanceSquaredTo(at(prev)));
            // Cross-multiplied form of l / m > bestL / bestM: 90 / 300 beats 100 / 400 because 90
            // * 400 = 36000 > 100 * 300 = 30000.
            if (best == n || TriMul128(l, bestM) > TriMul128(bestL, m)) {
                best = i;
                bestL = l;
                bestM = m;
            }
        }
        if (best == n) {
            // No ear (a ring that is not simple, or only straight angles left): the most convex corner.
            std::int64_t largest = 0;
            for (std::size_t i = 0; i < n; ++i) {
                const std::int64_t l = G::Cross(at((i + n - 1) % n), at(i), at((i + 1) % n));
                if (best == n || l > largest) {
                    best = i;
                    largest = l;
                }
            }
        }
        const std::size_t prev = (best + n - 1) % n, next = (best + 1) % n;
        // The fallback corner may be flat or reflex. It then leaves the ring without making a
        // triangle, and the ring still shrinks, which ends the loop.
        if (G::Cross(at(prev), at(best), at(next)) >= 1)
            AddTri(work[prev], work[best], work[next]);
        work.erase(work.begin() + static_cast<std::ptrdiff_t>(best));
    }
    if (work.size() == 3 && G::Cross(at(0), at(1), at(2)) >= 1)
        AddTri(work[0], work[1], work[2]);
    PairUpAdjacency();
}

// An edge waits in the map until a second triangle shows the same key, then both sides are linked.
// An edge met once keeps the -1 from AddTri. The map is looked up but not walked, so hash order
// cannot affect the mesh.
void DistrictTriMesh::PairUpAdjacency()
{
    std::unordered_map<std::uint64_t, std::pair<std::int32_t, std::int32_t>> open;
    for (std::int32_t t = 0; t < TriangleCount(); ++t) {
        if (!Alive[Index(t)])
            continue;
        for (std::int32_t k = 0; k < 3; ++k) {
            const std::uint64_t key = EdgeKey(Corner(t, k), Corner(t, k + 1));
            const auto found = open.find(key);
            if (found == open.end()) {
                open.emplace(key, std::pair{t, k});
                continue;
            }
            const auto [other, otherEdge] = found->second;
            Nbr[Slot(t, k)] = other;
            Nbr[Slot(other, otherEdge)] = t;
            open.erase(found);
        }
    }
}

bool DistrictTriMesh::InsertInterior(PointQ24_8 p)
{
    for (std::int32_t t = 0; t < TriangleCount(); ++t) {
        if (!Alive[Index(t)])
            continue;
        const PointQ24_8 &a = CornerPoint(t, 0), &b = CornerPoint(t, 1), &c = CornerPoint(t, 2);
        // Strict on all three sides, as a point on an edge would leave a triangle of zero area
        // after the split.
        if (G::Cross(a, b, p) > 0 && G::Cross(b, c, p) > 0 && G::Cross(c, a, p) > 0) {
            SplitTriangle(t, AddVertex(p, false));
            return true;
        }
    }
    return false;
}

bool DistrictTriMesh::SplitAtCentroid(std::int32_t t)
{
    const PointQ24_8 &a = CornerPoint(t, 0), &b = CornerPoint(t, 1), &c = CornerPoint(t, 2);
    const std::int64_t sumX = std::int64_t{a.X} + b.X + c.X, sumZ = std::int64_t{a.Z} + b.Z + c.Z;
    // The division truncates, so in a tiny triangle the centroid can land on its border: (0, 0),
    // (1, 0), (0, 1) gives (0, 0), and the split is refused before a vertex is added.
    const PointQ24_8 centroid{static_cast<std::int32_t>(sumX / 3), static_cast<std::int32_t>(sumZ / 3)};
    if (G::Cross(a, b, centroid) <= 0 || G::Cross(b, c, centroid) <= 0 || G::Cross(c, a, centroid) <= 0)
        return false;
    SplitTriangle(t, AddVertex(centroid, false));
    return true;
}

// t is reused as (a, b, v), while f and l become (b, c, v) and (c, a, v). Edge 0 of each is an old
// outer edge, which is why those three go to Legalize. v must lie strictly inside t to keep every
// area positive.
void DistrictTriMesh::SplitTriangle(std::int32_t t, std::int32_t v)
{
    const std::int32_t a = Corner(t, 0), b = Corner(t, 1), c = Corner(t, 2);
    const std::int32_t na = Nbr[Slot(t, 0)], nb = Nbr[Slot(t, 1)], nc = Nbr[Slot(t, 2)];
    Tris[Slot(t, 2)] = v;
    const std::int32_t f = AddTri(b, c, v);
    const std::int32_t l = AddTri(c, a, v);
    const auto setNbr = [&](std::int32_t tri, std::int32_t n0, std::int32_t n1, std::int32_t n2) {
        Nbr[Slot(tri, 0)] = n0;
        Nbr[Slot(tri, 1)] = n1;
        Nbr[Slot(tri, 2)] = n2;
    };
    setNbr(t, na, f, l);
    setNbr(f, nb, l, t);
    setNbr(l, nc, t, f);
    // The neighbours across b-c and c-a still name t and must now name f and l; the one across a-b
    // keeps t.
    ReplaceNeighbor(nb, t, f);
    ReplaceNeighbor(nc, t, l);
    Legalize({{t, 0}, {f, 0}, {l, 0}});
}

void DistrictTriMesh::ReplaceNeighbor(std::int32_t t, std::int32_t oldNbr, std::int32_t newNbr)
{
    if (t < 0)
        return;
    for (std::int32_t k = 0; k < 3; ++k)
        if (Nbr[Slot(t, k)] == oldNbr) {
            Nbr[Slot(t, k)] = newNbr;
            return;
        }
}

void DistrictTriMesh::Legalize(EdgeStack stack)
{
    // Every entry taken costs one, flipped or not, so the loop ends even if flips keep refilling
    // the stack. The smallest budget is 16 * 64 = 1024.
    std::int64_t budget = std::int64_t{std::max(16, TriangleCount())} * LegalizeBudgetPerTriangle;
    while (!stack.empty() && budget > 0) {
        const auto [t, k] = stack.back();
        stack.pop_back();
        --budget;
        std::int32_t u = -1;
        if (t >= 0 && t < TriangleCount() && Alive[Index(t)] && FlipCore(t, k, true, u)) {
            // These are the four edges around the flipped pair; the new diagonal, edge 1 of t and
            // edge 2 of u, needs no check.
            stack.emplace_back(t, 0);
            stack.emplace_back(t, 2);
            stack.emplace_back(u, 0);
            stack.emplace_back(u, 1);
        }
    }
}

// Seen from edge k, t is (a, b, c) and u has the far corner d. The flip replaces diagonal a-b with
// d-c, giving t = (a, d, c) and u = (d, b, c). The tests all come before the first write, so false
// leaves the mesh unchanged, although u may have been set.
bool DistrictTriMesh::FlipCore(std::int32_t t, std::int32_t k, bool checkCircle, std::int32_t& u)
{
    u = Nbr[Slot(t, k)];
    if (u < 0 || !Alive[Index(u)])
        return false;
    const std::int32_t a = Corner(t, k), b = Corner(t, k + 1), c = Corner(t, k + 2);
    std::int32_t i = 0;
    while (i < 3 && !(Corner(u, i) == b && Corner(u, i + 1) == a))
        ++i;
    if (i == 3)
        return false;
    const std::int32_t d = Corner(u, i + 2);
    const PointQ24_8 &pa = Vertices[Index(a)], &pb = Vertices[Index(b)], &pc = Vertices[Index(c)],
                     &pd = Vertices[Index(d)];
    if (checkCircle && !G::InCircle(pa, pb, pc, pd))
        return false;
    // Both new triangles need positive area, which requires the four corners to form a strictly
    // convex quad.
    if (G::Cross(pa, pd, pc) <= 0 || G::Cross(pd, pb, pc) <= 0)
        return false;
    const std::int32_t tb = Nbr[Slot(t, k + 1)], tc = Nbr[Slot(t, k + 2)];
    const std::int32_t ua = Nbr[Slot(u, i + 1)], ud = Nbr[Slot(u, i + 2)];
    const auto set = [&](std::int32_t tri, std::int32_t v0, std::int32_t v1, std::int32_t v2, std::int32_t n0,
                         std::int32_t n1, std::int32_t n2) {
        Tris[Slot(tri, 0)] = v0;
        Tris[Slot(tri, 1)] = v1;
        Tris[Slot(tri, 2)] = v2;
        Nbr[Slot(tri, 0)] = n0;
        Nbr[Slot(tri, 1)] = n1;
        Nbr[Slot(tri, 2)] = n2;
    };
    set(t, a, d, c, ua, u, tc);
    set(u, d, b, c, ud, tb, t);
    // Edge a-d passes from u to t and b-c from t to u; the neighbours across d-b and c-a keep
    // their triangle.
    ReplaceNeighbor(ua, u, t);
    ReplaceNeighbor(tb, t, u);
    return true;
}

void DistrictTriMesh::LegalizeAll()
{
    for (std::int32_t pass = 0; pass < LegalizeAllPasses; ++pass) {
        bool flipped = false;
        for (std::int32_t i = 0; i < TriangleCount(); ++i) {
            if (!Alive[Index(i)])
                continue;
            for (std::int32_t j = 0; j < 3; ++j) {
                const std::int32_t n = Nbr[Slot(i, j)];
                std::int32_t u = -1;
                // Testing from the lower-numbered triangle avoids trying the same edge again from
                // its other side.
                if (n >= 0 && n >= i && FlipCore(i, j, true, u))
                    flipped = true;
            }
        }
        if (!flipped)
            return;
    }
}

void DistrictTriMesh::Smooth(std::int32_t iterations)
{
    const std::size_t count = Vertices.size();
    std::vector<std::int64_t> sumX(count), sumZ(count);
    std::vector<std::int32_t> neighbours(count), newX(count), newZ(count);
    for (std::int32_t iteration = 0; iteration < iterations; ++iteration) {
        std::fill(sumX.begin(), sumX.end(), 0);
        std::fill(sumZ.begin(), sumZ.end(), 0);
        std::fill(neighbours.begin(), neighbours.end(), 0);
        for (std::int32_t t = 0; t < TriangleCount(); ++t) {
            if (!Alive[Index(t)])
                continue;
            for (std::int32_t k = 0; k < 3; ++k) {
                const std::size_t v = Index(Corner(t, k));
                // The following corner is enough: triangles around an interior vertex form a
                // closed fan, so each neighbour follows it in exactly one of them.
                const PointQ24_8& next = CornerPoint(t, k + 1);
                sumX[v] += next.X;
                sumZ[v] += next.Z;
                ++neighbours[v];
            }
        }
        for (std::size_t j = 0; j < count; ++j) {
            const PointQ24_8& p = Vertices[j];
            newX[j] = p.X;
            newZ[j] = p.Z;
            if (OnBoundary[j] || neighbours[j] == 0)
                continue;
            // The shift rounds down: an average 100 higher moves the vertex by 50, 3 higher by 1,
            // 3 lower by -2.
            newX[j] = static_cast<std::int32_t>(p.X + ((sumX[j] / neighbours[j] - p.X) >> 1));
            newZ[j] = static_cast<std::int32_t>(p.Z + ((sumZ[j] / neighbours[j] - p.Z) >> 1));
        }
        const auto moved = [&](std::int32_t t, std::int32_t k) {
            const std::size_t v = Index(Corner(t, k));
            return PointQ24_8{newX[v], newZ[v]};
        };
        // Taking a vertex back can fold the triangle beside it, so passes repeat until none is
        // taken back. Each repeated pass has returned at least one vertex for good, so count + 1
        // passes suffice.
        for (std::size_t pass = 0; pass <= count; ++pass) {
            bool reverted = false;
            for (std::int32_t t = 0; t < TriangleCount(); ++t) {
                if (!Alive[Index(t)] || G::Cross(moved(t, 0), moved(t, 1), moved(t, 2)) >= 1)
                    continue;
                // RevertVertex stands left of || so that it runs for all three corners, even after
                // one has reverted.
                for (std::int32_t k = 0; k < 3; ++k)
                    reverted = RevertVertex(Corner(t, k), newX, newZ) || reverted;
            }
            if (!reverted)
                break;
        }
        for (std::size_t j = 0; j < count; ++j)
            Vertices[j] = PointQ24_8{newX[j], newZ[j]};
    }
}

bool DistrictTriMesh::RevertVertex(std::int32_t v, std::vector<std::int32_t>& newX,
                                   std::vector<std::int32_t>& newZ) const
{
    const std::size_t j = Index(v);
    const PointQ24_8& p = Vertices[j];
    if (OnBoundary[j] || (newX[j] == p.X && newZ[j] == p.Z))
        return false;
    newX[j] = p.X;
    newZ[j] = p.Z;
    return true;
}

// The squared sine is x^2 / (uu * ww), so the test needs no root or division. Sides (100, 0) and
// (100, 5) give x = 500 and 64000000 < 100250000, so true; (100, 10) gives 256000000 against
// 101000000, so false. A side of zero length gives 0 < 0, also false.
bool DistrictTriMesh::CornerNearlyDegenerate(const PointQ24_8& a, const PointQ24_8& b, const PointQ24_8& c)
{
    const std::int64_t ux = std::int64_t{a.X} - b.X, uz = std::int64_t{a.Z} - b.Z;
    const std::int64_t wx = std::int64_t{c.X} - b.X, wz = std::int64_t{c.Z} - b.Z;
    const I128 x = TriMul128(ux, wz) - TriMul128(uz, wx);
    const I128 uu = TriMul128(ux, ux) + TriMul128(uz, uz), ww = TriMul128(wx, wx) + TriMul128(wz, wz);
    return TriMul128(256, TriMul128(x, x)) < TriMul128(uu, ww);
}

// A corner with no neighbour across either of its edges belongs to one triangle alone. Flipping
// the opposite edge joins it to the far vertex and shares its angle between two triangles. The
// circle test is off, so a later LegalizeAll could undo the flip.
void DistrictTriMesh::RepairDegenerateBoundaryCorners()
{
    for (std::int32_t pass = 0; pass < RepairPasses; ++pass) {
        bool changed = false;
        for (std::int32_t i = 0; i < TriangleCount(); ++i) {
            if (!Alive[Index(i)])
                continue;
            for (std::int32_t j = 0; j < 3; ++j) {
                std::int32_t u = -1;
                if (Nbr[Slot(i, j)] < 0 && Nbr[Slot(i, j + 2)] < 0 &&
                    CornerNearlyDegenerate(CornerPoint(i, j + 2), CornerPoint(i, j), CornerPoint(i, j + 1)) &&
                    FlipCore(i, (j + 1) % 3, false, u)) {
                    changed = true;
                    // The flip has replaced the corners of i, so the remaining values of j no
                    // longer mean the same corners.
                    break;
                }
            }
        }
        if (!changed)
            return;
    }
}

std::int64_t DistrictTriMesh::LongestEdgeSquared(std::int32_t t) const
{
    const PointQ24_8 &a = CornerPoint(t, 0), &b = CornerPoint(t, 1), &c = CornerPoint(t, 2);
    return std::max({a.DistanceSquaredTo(b), b.DistanceSquaredTo(c), c.DistanceSquaredTo(a)});
}

} // namespace Kestrelmoor::WorldGen::Streets
