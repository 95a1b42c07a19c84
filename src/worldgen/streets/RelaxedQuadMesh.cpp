/*
 * Turns a district outline into a relaxed mesh of quads that depends only on the seed, the outline
 * and the target edge length. The outline is cleaned, subdivided and triangulated, then filled
 * with lattice points and refined. Neighbouring triangles are merged in a seeded random order, and
 * each resulting polygon is cut into quads around its centre. The quads are relaxed with the
 * boundary held fixed, then sorted, renumbered and linked to their neighbours. Each stage works on
 * the previous one's output, so their order matters.
 */
#include "worldgen/streets/RelaxedQuadMesh.hpp"

#include <algorithm>
#include <cstddef>
#include <map>
#include <numeric>
#include <unordered_map>

#include "core/Determinism/DeterministicRng.hpp"
#include "core/Determinism/SeedDerivation.hpp"
#include "core/Errors.hpp"
#include "core/IntMath.hpp"
#include "worldgen/streets/DistrictTriMesh.hpp"
#include "worldgen/streets/StreetsGeometry.hpp"

namespace Kestrelmoor::WorldGen::Streets {

namespace {

using Core::Determinism::DeterministicRng;
using Core::Determinism::SeedDerivation;
using G = StreetsGeometry;
using I128 = __int128;
using U128 = unsigned __int128;

constexpr std::int32_t MinTargetEdgeQ = 2048; // 8 voxels
constexpr std::int32_t SmoothIterations = 8;
constexpr std::int32_t RelaxIterations = 24;
constexpr std::int64_t MaxEdgePieces = 4096;
constexpr std::int64_t OneVoxelSquared = 65536; // (1 voxel in 1/256 voxel)^2
constexpr std::int64_t HalfSqrt3Q16 = 56756;    // sqrt(3) / 2 in Q16: the lattice row step
// The value each quad hash starts from; changing it changes the hashes and can reorder quads whose
// coordinate sums are equal.
constexpr std::uint64_t QuadHashStart = 0x5354524545545351ull;
// The shifted frame keeps every working coordinate at least one voxel above zero.
constexpr std::int64_t FrameMargin = 256;

constexpr std::size_t QuadIndex(std::int32_t i)
{
    return static_cast<std::size_t>(i);
}

// Gives an edge the same key from either side, which lets two polygons share a midpoint and two
// quads find each other.
constexpr std::uint64_t QuadEdgeKey(std::int32_t a, std::int32_t b)
{
    const auto lo = static_cast<std::uint32_t>(std::min(a, b)), hi = static_cast<std::uint32_t>(std::max(a, b));
    return (std::uint64_t{lo} << 32) | hi;
}

// Coordinates of the shifted frames wrap at 32 bits like every street coordinate.
constexpr std::int32_t Narrow(std::int64_t v)
{
    return static_cast<std::int32_t>(v);
}

// Adding in 64 bits and then narrowing wraps modulo 2^32, so shifting by the negated offsets
// restores the point exactly.
PointQ24_8 Shifted(const PointQ24_8& p, std::int64_t dx, std::int64_t dz)
{
    return {Narrow(p.X + dx), Narrow(p.Z + dz)};
}

} // namespace

RelaxedQuadMesh RelaxedQuadMesh::Generate(std::uint64_t seed, std::span<const PointQ24_8> boundary,
                                          std::int32_t targetEdgeQ)
{
    if (boundary.size() < 3)
        throw Core::ArgumentError("A district boundary needs at least 3 vertices.", "boundary");
    if (targetEdgeQ < MinTargetEdgeQ)
        throw Core::ArgumentOutOfRangeError("Target edge must be at least 8 voxels.", "targetEdgeQ", targetEdgeQ);
    const std::vector<PointQ24_8> ring = SubdivideBoundary(NormalizeBoundary(boundary), targetEdgeQ);

    std::int32_t minX = ring[0].X, minZ = ring[0].Z;
    for (const PointQ24_8& p : ring) {
        minX = std::min(minX, p.X);
        minZ = std::min(minZ, p.Z);
    }
    // The smallest coordinate lands on 256: minX = -5000 gives dx = 5256. The lattice can then
    // start at 0, and truncating divisions round every coordinate the same way, down.
    const std::int64_t dx = FrameMargin - minX, dz = FrameMargin - minZ;
    DistrictTriMesh mesh;
    std::vector<PointQ24_8> shifted;
    std::vector<std::int32_t> indices;
    shifted.reserve(ring.size());
    indices.reserve(ring.size());
    for (const PointQ24_8& p : ring) {
        shifted.push_back(Shifted(p, dx, dz));
        indices.push_back(mesh.AddVertex(shifted.back(), true));
    }

    mesh.TriangulateRing(indices);
    InsertHexLattice(mesh, shifted, targetEdgeQ);
    RefineOversized(mesh, targetEdgeQ);
    // The corner repair flips without the circle test, so it comes after LegalizeAll, which could
    // flip those edges back. It also follows Smooth, whose moves change the angles it judges.
    mesh.LegalizeAll();
    mesh.Smooth(SmoothIterations);
    mesh.RepairDegenerateBoundaryCorners();

    const std::vector<MergedPolygon> polygons = MergeTrianglePairs(mesh, seed);
    QuadSoup soup = QuadSplit(mesh, polygons);
    Relax(soup.Vertices, soup.OnBoundary, soup.Quads);
    // Shifted back before Canonicalize, so that sort order and hashes come from plan coordinates
    // and not from this district's own frame.
    for (PointQ24_8& p : soup.Vertices)
        p = Shifted(p, -dx, -dz);
    return Canonicalize(soup.Vertices, soup.OnBoundary, soup.Quads);
}

// The shoelace sum, with j trailing i by one and starting at the last point. The square (0, 0),
// (4, 0), (4, 4), (0, 4) gives 32, twice its area; the reverse order gives -32. An empty span
// gives 0.
std::int64_t RelaxedQuadMesh::SignedAreaTwice(std::span<const PointQ24_8> points)
{
    std::int64_t sum = 0;
    for (std::size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
        const PointQ24_8 &pj = points[j], &pi = points[i];
        sum = Core::WrappingAdd(sum, Core::WrappingSub(Core::WrappingMul(pj.X, pi.Z), Core::WrappingMul(pi.X, pj.Z)));
    }
    return sum;
}

std::vector<PointQ24_8> RelaxedQuadMesh::NormalizeBoundary(std::span<const PointQ24_8> points)
{
    const std::int64_t area = points.empty() ? 0 : SignedAreaTwice(points);
    // A ring that crosses itself is rejected here too when its lobes cancel to zero.
    if (area == 0)
        throw Core::ArgumentError("Degenerate (zero-area) district boundary.", "boundary");
    std::vector<PointQ24_8> ring(points.begin(), points.end());
    if (area < 0)
        std::reverse(ring.begin(), ring.end());
    // Drops one vertex per round and measures again, because each removal changes the neighbours
    // of the corners beside it. It stops at three vertices, however flat the triangle is.
    while (ring.size() > 3) {
        const std::size_t n = ring.size();
        std::size_t chosen = n;
        I128 bestQ = 0;
        for (std::size_t d = 0; d < n; ++d) {
            const PointQ24_8 &prev = ring[(d + n - 1) % n], &next = ring[(d + 1) % n];
            const std::int64_t chord = prev.DistanceSquaredTo(next);
            // Leaving here also keeps the zero chord from being used as the divisor below.
            if (chord == 0) {
                // A spike that doubles back on itself.
                chosen = d;
                break;
            }
            const I128 c = G::Cross(prev, next, ring[d]);
            // The cross product is chord length times height, so its square over the squared chord
            // is the squared height above the chord. A vertex 100 above a chord of 2560 gives
            // 256000^2 / 2560^2 = 10000, below 65536, and may go.
            const I128 q = static_cast<I128>(static_cast<U128>(c) * static_cast<U128>(c)) / chord;
            if (q >= OneVoxelSquared)
                continue;
            // The flattest vertex goes first. Equal ones are settled by coordinates, so the choice
            // does not hang on where the ring starts.
            if (chosen == n || q < bestQ || (q == bestQ && PointQ24_8::CompareLex(ring[d], ring[chosen]) < 0)) {
                chosen = d;
                bestQ = q;
            }
        }
        if (chosen == n)
            break;
        ring.erase(ring.begin() + static_cast<std::ptrdiff_t>(chosen));
    }
    return ring;
}

std::vector<PointQ24_8> RelaxedQuadMesh::SubdivideBoundary(std::span<const PointQ24_8> points, std::int32_t targetEdgeQ)
{
    std::vector<PointQ24_8> ring;
    const std::int64_t t = targetEdgeQ;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const PointQ24_8 &from = points[i], &to = points[(i + 1) % points.size()];
        // The far end is left out because the next edge adds it as its own start.
        ring.push_back(from);
        // Rounds length / t to the nearest count, at least 1: with t = 2048, a length of 5000
        // gives 6024 / 2048 = 2 pieces and 5200 gives 6224 / 2048 = 3.
        const std::int64_t n =
            std::clamp((G::ISqrt(from.DistanceSquaredTo(to)) + t / 2) / t, std::int64_t{1}, MaxEdgePieces);
        // Measured from the lexicographically smaller end, so that the edge's neighbour polygon,
        // which runs it the other way, gets the very same points.
        const bool forward = PointQ24_8::CompareLex(from, to) <= 0;
        const PointQ24_8 &b = forward ? from : to, &o = forward ? to : from;
        for (std::int64_t j = 1; j < n; ++j) {
            // The division truncates, so the starting end matters: from 0 to 10 in three pieces
            // gives 3 and 6, but measured from 10 it would give 7 and 4. Running backwards, m
            // counts down and yields 6, then 3.
            const std::int64_t m = forward ? j : n - j;
            ring.push_back(
                {Narrow(b.X + (std::int64_t{o.X} - b.X) * m / n), Narrow(b.Z + (std::int64_t{o.Z} - b.Z) * m / n)});
        }
    }
    return ring;
}

// The sum is symmetric and the shift rounds down for either sign, so the order of the ends is
// irrelevant: 3 and 4 give 3, -3 and -4 give -4.
PointQ24_8 RelaxedQuadMesh::Midpoint(const PointQ24_8& a, const PointQ24_8& b)
{
    return {Narrow((std::int64_t{a.X} + b.X) >> 1), Narrow((std::int64_t{a.Z} + b.Z) >> 1)};
}

// Lays rows of points from (0, 0) to the largest coordinates, every odd row moved by half a step.
// This relies on the shifted frame, where no ring point is below zero.
void RelaxedQuadMesh::InsertHexLattice(DistrictTriMesh& mesh, std::span<const PointQ24_8> ring,
                                       std::int32_t targetEdgeQ)
{
    std::int64_t maxX = 0, maxZ = 0;
    for (const PointQ24_8& p : ring) {
        maxX = std::max<std::int64_t>(maxX, p.X);
        maxZ = std::max<std::int64_t>(maxZ, p.Z);
    }
    const std::int64_t t = targetEdgeQ;
    // For t = 2048 the step is 1773, which with the half offset of 1024 puts points of adjacent
    // rows about 2047 apart, nearly the same as within a row.
    const std::int64_t rowStep = (t * HalfSqrt3Q16) >> 16;
    // Points closer to the outline than 11/16 of the target, 1408 for 2048, are left out because
    // they would make thin triangles along it.
    const std::int64_t minD = (t * 11) / 16;
    const std::int64_t minD2 = minD * minD;
    for (std::int64_t r = 0; r * rowStep <= maxZ; ++r) {
        const std::int64_t z = r * rowStep;
        const std::int64_t offset = (r % 2 == 1) ? t / 2 : 0;
        for (std::int64_t c = 0; c * t + offset <= maxX; ++c) {
            const PointQ24_8 p{Narrow(c * t + offset), Narrow(z)};
            if (!G::PointStrictlyInPolygon(p, ring))
                continue;
            bool clear = true;
            for (std::size_t i = 0; i < ring.size() && clear; ++i)
                clear = G::PointSegmentDistanceSquared(p, ring[i], ring[(i + 1) % ring.size()]) >= minD2;
            // The result is ignored on purpose: a point that falls exactly on a mesh edge is
            // refused, and the lattice simply goes without it.
            if (clear)
                mesh.InsertInterior(p);
        }
    }
}

// Splits the triangle with the longest edge until none exceeds 1.5 times the target, 3072 for
// 2048. A centroid split does not shorten that edge, and Legalize cannot flip it on the boundary,
// so the number of rounds is capped.
void RelaxedQuadMesh::RefineOversized(DistrictTriMesh& mesh, std::int32_t targetEdgeQ)
{
    const std::int64_t half = (std::int64_t{3} * targetEdgeQ) / 2;
    const std::int64_t limit = half * half;
    const std::int64_t rounds = 4 * std::int64_t{std::max(mesh.TriangleCount(), 64)};
    for (std::int64_t round = 0; round < rounds; ++round) {
        std::int32_t worst = -1;
        std::int64_t worstLength = limit;
        for (std::int32_t t = 0; t < mesh.TriangleCount(); ++t) {
            if (!mesh.Alive[QuadIndex(t)])
                continue;
            const std::int64_t length = mesh.LongestEdgeSquared(t);
            if (length > worstLength) {
                worst = t;
                worstLength = length;
            }
        }
        // If the centroid does not fit, the same triangle would be picked again next round, so
        // refinement ends here.
        if (worst < 0 || !mesh.SplitAtCentroid(worst))
            return;
    }
}

// Goes through the shuffled inner edges and merges the two triangles of each when both are still
// free and form a well-shaped convex quad. Triangles left over become three-cornered polygons, so
// no area is lost.
std::vector<RelaxedQuadMesh::MergedPolygon> RelaxedQuadMesh::MergeTrianglePairs(const DistrictTriMesh& mesh,
                                                                                std::uint64_t seed)
{
    const std::int32_t triangles = mesh.TriangleCount();
    std::vector<std::pair<std::int32_t, std::int32_t>> pairs;
    for (std::int32_t i = 0; i < triangles; ++i) {
        if (!mesh.Alive[QuadIndex(i)])
            continue;
        for (std::int32_t j = 0; j < 3; ++j) {
            const std::int32_t n = mesh.Nbr[QuadIndex(i) * 3 + QuadIndex(j)];
            // Listing an edge from its lower-numbered triangle enters it once; -1 fails the same
            // test.
            if (n > i && mesh.Alive[QuadIndex(n)])
                pairs.emplace_back(i, j);
        }
    }
    DeterministicRng rng(SeedDerivation::Derive(seed, "quadmerge", 0));
    // A shuffle from the back, using one draw per step. The list it starts from is in index order,
    // so one seed always gives one merge order.
    for (std::size_t i = pairs.size(); i-- > 1;)
        std::swap(pairs[i], pairs[QuadIndex(rng.NextInt(static_cast<std::int32_t>(i + 1)))]);

    const auto nbr = [&](std::int32_t t, std::int32_t k) { return mesh.Nbr[QuadIndex(t) * 3 + QuadIndex(k % 3)]; };
    const auto at = [&](std::int32_t v) -> const PointQ24_8& { return mesh.Vertices[QuadIndex(v)]; };
    std::vector<bool> merged(QuadIndex(triangles), false);
    std::vector<MergedPolygon> polygons;
    for (const auto& [t, i] : pairs) {
        const std::int32_t u = nbr(t, i);
        if (merged[QuadIndex(t)] || merged[QuadIndex(u)])
            continue;
        const std::int32_t a = mesh.Corner(t, i), b = mesh.Corner(t, i + 1), c = mesh.Corner(t, i + 2);
        std::int32_t k = 0;
        while (k < 3 && !(mesh.Corner(u, k) == b && mesh.Corner(u, k + 1) == a))
            ++k;
        if (k == 3)
            continue;
        // The quad runs a, d, b, c: the shared edge a-b becomes its diagonal, and d and c are the
        // corners opposite it.
        const std::int32_t d = mesh.Corner(u, k + 2);
        const PointQ24_8 &pa = at(a), &pb = at(b), &pc = at(c), &pd = at(d);
        const bool convex = G::Cross(pa, pd, pb) >= 1 && G::Cross(pd, pb, pc) >= 1 && G::Cross(pb, pc, pa) >= 1 &&
                            G::Cross(pc, pa, pd) >= 1;
        if (!convex || DistrictTriMesh::CornerNearlyDegenerate(pc, pa, pd) ||
            DistrictTriMesh::CornerNearlyDegenerate(pa, pd, pb) ||
            DistrictTriMesh::CornerNearlyDegenerate(pd, pb, pc) || DistrictTriMesh::CornerNearlyDegenerate(pb, pc, pa))
            continue;
        merged[QuadIndex(t)] = true;
        merged[QuadIndex(u)] = true;
        // The flags follow the corner order: a-d and d-b are the two outer edges of u, b-c and c-a
        // those of t.
        polygons.push_back(
            {{a, d, b, c}, {nbr(u, k + 1) < 0, nbr(u, k + 2) < 0, nbr(t, i + 1) < 0, nbr(t, i + 2) < 0}});
    }
    for (std::int32_t t = 0; t < triangles; ++t)
        if (mesh.Alive[QuadIndex(t)] && !merged[QuadIndex(t)])
            polygons.push_back({{mesh.Corner(t, 0), mesh.Corner(t, 1), mesh.Corner(t, 2)},
                                {nbr(t, 0) < 0, nbr(t, 1) < 0, nbr(t, 2) < 0}});
    return polygons;
}

// Each polygon of n corners gives n quads, so a merged pair gives four and a triangle three. The
// mesh's vertices are copied first, which keeps the polygons' corner indices valid while midpoints
// and centres are added behind them.
RelaxedQuadMesh::QuadSoup RelaxedQuadMesh::QuadSplit(const DistrictTriMesh& mesh,
                                                     std::span<const MergedPolygon> polygons)
{
    QuadSoup soup{mesh.Vertices, mesh.OnBoundary, {}};
    std::unordered_map<std::uint64_t, std::int32_t> midpoints;
    const auto append = [&](PointQ24_8 p, bool onBoundary) {
        soup.Vertices.push_back(p);
        soup.OnBoundary.push_back(onBoundary);
        return static_cast<std::int32_t>(soup.Vertices.size() - 1);
    };
    std::vector<std::int32_t> mids;
    for (const MergedPolygon& polygon : polygons) {
        const std::size_t n = polygon.Corners.size();
        mids.clear();
        std::int64_t sumX = 0, sumZ = 0;
        for (std::size_t k = 0; k < n; ++k) {
            const std::int32_t from = polygon.Corners[k], to = polygon.Corners[(k + 1) % n];
            // The first polygon to reach an edge creates its midpoint and the second reuses it, so
            // the quads on both sides meet at one vertex. The 0 is replaced at once.
            const auto [slot, fresh] = midpoints.try_emplace(QuadEdgeKey(from, to), 0);
            if (fresh)
                slot->second = append(Midpoint(soup.Vertices[QuadIndex(from)], soup.Vertices[QuadIndex(to)]),
                                      polygon.BoundaryEdges[k]);
            mids.push_back(slot->second);
            sumX += soup.Vertices[QuadIndex(from)].X;
            sumZ += soup.Vertices[QuadIndex(from)].Z;
        }
        const auto corners = static_cast<std::int64_t>(n);
        const std::int32_t centre = append({Narrow(sumX / corners), Narrow(sumZ / corners)}, false);
        // Each quad runs from a corner to the midpoint after it, the centre and the midpoint
        // before it, which keeps the polygon's winding.
        for (std::size_t k = 0; k < n; ++k)
            soup.Quads.insert(soup.Quads.end(), {polygon.Corners[k], mids[k], centre, mids[(k + n - 1) % n]});
    }
    return soup;
}

// Pulls each free vertex half way to the average centre of its quads, reading old positions
// throughout an iteration. Moves that spoil a quad are taken back before the positions are swapped
// in.
void RelaxedQuadMesh::Relax(std::vector<PointQ24_8>& vertices, const std::vector<bool>& flags,
                            std::span<const std::int32_t> quads)
{
    const std::size_t count = vertices.size(), quadCount = quads.size() / 4;
    // The quads around each vertex, as offsets into one list.
    std::vector<std::size_t> first(count + 1, 0);
    // Counting one place higher lets the running sum turn counts into start offsets: counts 2, 1,
    // 3 give 0, 2, 3, 6, so vertex 1 owns slot 2 and vertex 2 owns slots 3 to 5.
    for (const std::int32_t v : quads)
        ++first[QuadIndex(v) + 1];
    std::partial_sum(first.begin(), first.end(), first.begin());
    // fill holds the next free slot of each vertex and advances, while first must stay unchanged
    // for the reads below.
    std::vector<std::size_t> incident(quads.size()), fill(first.begin(), first.end() - 1);
    for (std::size_t q = 0; q < quads.size(); ++q)
        incident[fill[QuadIndex(quads[q])]++] = q / 4;

    std::vector<PointQ24_8> moved(count);
    // The centre of each quad, once per iteration rather than once per corner.
    std::vector<std::int64_t> centreX(quadCount), centreZ(quadCount);
    for (std::int32_t iteration = 0; iteration < RelaxIterations; ++iteration) {
        for (std::size_t q = 0; q < quadCount; ++q) {
            const std::int32_t* c = &quads[q * 4];
            const PointQ24_8 &c0 = vertices[QuadIndex(c[0])], &c1 = vertices[QuadIndex(c[1])],
                             &c2 = vertices[QuadIndex(c[2])], &c3 = vertices[QuadIndex(c[3])];
            centreX[q] = (std::int64_t{c0.X} + c1.X + c2.X + c3.X) >> 2;
            centreZ[q] = (std::int64_t{c0.Z} + c1.Z + c2.Z + c3.Z) >> 2;
        }
        for (std::size_t j = 0; j < count; ++j) {
            const PointQ24_8& p = vertices[j];
            moved[j] = p;
            const std::size_t around = first[j + 1] - first[j];
            if (flags[j] || around == 0)
                continue;
            std::int64_t sumX = 0, sumZ = 0;
            for (std::size_t e = first[j]; e < first[j + 1]; ++e) {
                sumX += centreX[incident[e]];
                sumZ += centreZ[incident[e]];
            }
            const auto n = static_cast<std::int64_t>(around);
            moved[j] = {Narrow(p.X + ((sumX / n - p.X) >> 1)), Narrow(p.Z + ((sumZ / n - p.Z) >> 1))};
        }
        // Returning one vertex can spoil a neighbouring quad, hence the repeats. A returned vertex
        // does not move again in this iteration, so count + 1 passes are enough.
        for (std::size_t pass = 0; pass <= count; ++pass) {
            bool reverted = false;
            for (std::size_t q = 0; q < quadCount; ++q) {
                const std::int32_t* c = &quads[q * 4];
                bool folded = false;
                // Every corner must turn strictly the positive way, so a quad that is merely flat
                // at one corner counts as folded too.
                for (std::size_t l = 0; l < 4 && !folded; ++l)
                    folded = G::Cross(moved[QuadIndex(c[l])], moved[QuadIndex(c[(l + 1) % 4])],
                                      moved[QuadIndex(c[(l + 2) % 4])]) < 1;
                if (!folded)
                    continue;
                for (std::size_t l = 0; l < 4; ++l) {
                    const std::size_t v = QuadIndex(c[l]);
                    if (!flags[v] && !(moved[v] == vertices[v])) {
                        moved[v] = vertices[v];
                        reverted = true;
                    }
                }
            }
            if (!reverted)
                break;
        }
        // moved now holds the old positions, which is harmless because the next iteration
        // overwrites every entry.
        vertices.swap(moved);
    }
}

// Gives the quads an order and numbering drawn from their coordinates: sorted by centre, each
// starting at its smallest corner, with vertices numbered in order of first use. Vertices that
// belong to no quad are dropped.
RelaxedQuadMesh RelaxedQuadMesh::Canonicalize(std::span<const PointQ24_8> vertices, const std::vector<bool>& flags,
                                              std::span<const std::int32_t> quads)
{
    struct Key {
        // The sums are four times the centre, left undivided so that no rounding makes two centres
        // look equal.
        std::int64_t SumX = 0, SumZ = 0;
        std::uint64_t Hash = 0;
        std::size_t Start = 0, Old = 0;
    };
    const std::size_t quadCount = quads.size() / 4;
    std::vector<Key> keys(quadCount);
    for (std::size_t q = 0; q < quadCount; ++q) {
        Key& key = keys[q];
        key.Old = q;
        const auto corner = [&](std::size_t l) -> const PointQ24_8& {
            return vertices[QuadIndex(quads[q * 4 + l % 4])];
        };
        for (std::size_t l = 0; l < 4; ++l) {
            key.SumX += corner(l).X;
            key.SumZ += corner(l).Z;
            if (PointQ24_8::CompareLex(corner(l), corner(key.Start)) < 0)
                key.Start = l;
        }
        // Hashing from the smallest corner gives a quad the same hash whichever corner it was
        // stored from.
        key.Hash = QuadHashStart;
        for (std::size_t l = 0; l < 4; ++l) {
            const PointQ24_8& p = corner(key.Start + l);
            key.Hash = SeedDerivation::Mix(SeedDerivation::Mix(key.Hash, static_cast<std::uint64_t>(std::int64_t{p.X})),
                                           static_cast<std::uint64_t>(std::int64_t{p.Z}));
        }
    }
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        if (a.SumX != b.SumX)
            return a.SumX < b.SumX;
        if (a.SumZ != b.SumZ)
            return a.SumZ < b.SumZ;
        if (a.Hash != b.Hash)
            return a.Hash < b.Hash;
        // The old index makes the order total, so the unstable std::sort has no equal keys to
        // arrange freely.
        return a.Old < b.Old;
    });

    RelaxedQuadMesh mesh;
    std::vector<std::int32_t> renumbered(vertices.size(), -1);
    mesh.Quads.reserve(quadCount * 4);
    mesh.QuadHash.reserve(quadCount);
    for (const Key& key : keys) {
        for (std::size_t l = 0; l < 4; ++l) {
            const std::size_t old = QuadIndex(quads[key.Old * 4 + (key.Start + l) % 4]);
            if (renumbered[old] < 0) {
                renumbered[old] = static_cast<std::int32_t>(mesh.Vertices.size());
                mesh.Vertices.push_back(vertices[old]);
                mesh.OnBoundary.push_back(flags[old]);
            }
            mesh.Quads.push_back(renumbered[old]);
        }
        mesh.QuadHash.push_back(key.Hash);
    }

    // -1 marks a side with no neighbour; the 0 in QuadNbrEdge means nothing there.
    mesh.QuadNbr.assign(quadCount * 4, -1);
    mesh.QuadNbrEdge.assign(quadCount * 4, 0);
    std::unordered_map<std::uint64_t, std::size_t> open; // edge -> its first side (4 * quad + edge)
    for (std::size_t side = 0; side < quadCount * 4; ++side) {
        const std::size_t quad = side / 4, edge = side % 4;
        const std::uint64_t key = QuadEdgeKey(mesh.Quads[side], mesh.Quads[quad * 4 + (edge + 1) % 4]);
        const auto [slot, fresh] = open.try_emplace(key, side);
        if (fresh)
            continue;
        // A side number holds quad and edge together: 13 is edge 1 of quad 3. Both sides are
        // linked at once, and the entry is then removed so that the map holds just unmatched
        // sides.
        const std::size_t other = slot->second;
        mesh.QuadNbr[side] = static_cast<std::int32_t>(other / 4);
        mesh.QuadNbrEdge[side] = static_cast<std::uint8_t>(other % 4);
        mesh.QuadNbr[other] = static_cast<std::int32_t>(quad);
        mesh.QuadNbrEdge[other] = static_cast<std::uint8_t>(edge);
        open.erase(slot);
    }
    return mesh;
}

} // namespace Kestrelmoor::WorldGen::Streets
