/*
 * Builds the walk graph cell by cell and keeps the results in two caches guarded by one mutex. A
 * street layer holds a cell's pavements, crossings and park paths; a tile copies its own layer and
 * adds buildings, transit stops and rail platforms. Building a tile needs the layers of the cell
 * and its eight neighbours, because doors and stops may join a street across the border, while a
 * layer needs no tile, so the two never wait on each other in a circle. Each builder fills a
 * GraphSink, where the first node or edge with a given key stays, so the order of adding matters.
 */
#include "worldgen/paths/WalkGraphSource.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <set>
#include <utility>

#include "core/Errors.hpp"
#include "simulation/RailRoute.hpp"
#include "simulation/RailStation.hpp"
#include "simulation/TransitLine.hpp"
#include "worldgen/outdoor/OrganicStreetPlanner.hpp"
#include "worldgen/outdoor/OutdoorWorld.hpp"
#include "worldgen/outdoor/ParkPlan.hpp"
#include "worldgen/outdoor/ParkPlanner.hpp"
#include "worldgen/seams/IRailNetwork.hpp"
#include "worldgen/seams/ITransitNetwork.hpp"
#include "worldgen/structures/BuildingPlacement.hpp"
#include "worldgen/structures/StructurePopulator.hpp"
#include "worldgen/structures/ZoneParcelPlan.hpp"
#include "worldgen/tiers/ZoneKind.hpp"

namespace Kestrelmoor::WorldGen::Paths {

namespace walkgraph_detail {

// Road-edge mask bits of a zone cell.
constexpr std::uint8_t RoadNorth = 1;
constexpr std::uint8_t RoadEast = 2;
constexpr std::uint8_t RoadSouth = 4;
constexpr std::uint8_t RoadWest = 8;
// Walkway lines of a square street cell, local to the cell on each axis.
constexpr std::int64_t LineLow = 97;
// Lies 61 voxels from LineLow, which is the length of a crossing in a square cell.
constexpr std::int64_t LineHigh = 158;
constexpr std::uint8_t SquareWidth = 12;
// Local x and z of the park's central knot; gates and feature spurs lie on the same two lines.
constexpr std::int64_t ParkHub = 127;
// How far around a cell an organic plan is gathered.
constexpr std::int64_t GatherMargin = 96;
constexpr std::int64_t StopRadius = 1024;
// The radii above and below ending in Radius set how far stops and stations are looked up; the
// Snap values set how far one may lie from the street edge it is joined to.
constexpr std::int64_t StopSnap = 192;
constexpr std::int64_t StationRadius = 6144;
constexpr std::int64_t PlatformSnap = 384;

// The only place here that turns a column into a walking point: one voxel above the ground, with
// the height sampled on each call.
PathPoint At(const WalkGraphSource::GroundFn& ground, std::int64_t x, std::int64_t z)
{
    return PathPoint{x, ground(x, z) + 1, z};
}

PathNode NodeAt(const PathPoint& p, PathNodeKind kind)
{
    return PathNode{p.X, p.Y, p.Z, kind};
}

// Height is left out of the comparison, so points in the same column match whatever their Y.
bool SamePlace(const PathPoint& a, const PathPoint& b)
{
    return a.X == b.X && a.Z == b.Z;
}

// Turns 1/256 voxels into whole ones, halves going up: 640, or 2.5 voxels, gives 3, and -640 gives
// -2.
std::int64_t RoundToVoxel(std::int64_t q)
{
    return (q + 128) >> 8;
}

// Whole voxels t along from -> to of every end point within one voxel of the centre line and
// strictly between lo and m - lo.
std::set<std::int64_t> StationsAlong(WalkGraphSource::Q8Point from, std::int64_t dx, std::int64_t dz, std::int64_t l,
                                     std::int64_t m, std::int64_t lo,
                                     std::span<const WalkGraphSource::Q8Point> endPoints)
{
    // The ordered set sorts the stations and merges end points that fall on the same voxel. The
    // length l must be at least 1, which both callers see to.
    std::set<std::int64_t> out;
    for (const WalkGraphSource::Q8Point& p : endPoints) {
        const std::int64_t px = p.X - from.X;
        const std::int64_t pz = p.Z - from.Z;
        // The dot product over the length is the distance along the street in 1/256 voxels. For a
        // street from (0, 0) with dx = 25600 and dz = 0, the point (10240, 200) gives 10240, so t
        // = 40.
        const std::int64_t t = ((px * dx + pz * dz) / l) >> 8;
        if (t <= lo || t >= m - lo)
            continue;
        // The cross product over the length is the distance from the centre line; the same point
        // gives 200, within the limit of 256, so 40 becomes a station.
        if (std::abs(px * dz - pz * dx) / l <= 256)
            out.insert(t);
    }
    return out;
}

} // namespace walkgraph_detail

using namespace walkgraph_detail;

void WalkGraphSource::GraphSink::AddNode(const PathNode& node)
{
    // A later node with the same key is dropped together with its kind, so callers add junctions,
    // doors and stops before the edges that end there.
    if (m_nodeKeys.insert(node.Key()).second)
        Nodes.push_back(node);
}

void WalkGraphSource::GraphSink::AddEdge(PathEdge edge)
{
    // A repeated edge can leave at once, since its end points were added along with the first one.
    if (!m_edgeKeys.insert(edge.CanonicalKey()).second)
        return;
    // These references point into the edge, so the nodes must be added before it is moved away.
    // Only the two ends become nodes; bends in between do not.
    const PathPoint& a = edge.Points().front();
    const PathPoint& b = edge.Points().back();
    AddNode(PathNode{a.X, a.Y, a.Z, PathNodeKind::SidewalkPoint});
    AddNode(PathNode{b.X, b.Y, b.Z, PathNodeKind::SidewalkPoint});
    Edges.push_back(std::move(edge));
}

WalkGraphSource::WalkGraphSource(std::shared_ptr<const Outdoor::OutdoorWorld> outdoor,
                                 std::shared_ptr<const Structures::StructurePopulator> structures,
                                 std::shared_ptr<const Seams::ITransitNetwork> transit,
                                 std::shared_ptr<const Seams::IRailNetwork> rail)
    : m_outdoor(std::move(outdoor)),
      m_structures(std::move(structures)),
      m_transit(std::move(transit)),
      m_rail(std::move(rail)),
      m_planner(nullptr)
{
    // The outdoor world and the structures are required, while transit and rail may be null and
    // are tested where they are used. The checks come before the first use of either pointer.
    if (!m_outdoor)
        throw Core::ArgumentNullError("outdoor");
    if (!m_structures)
        throw Core::ArgumentNullError("structures");
    // A plain pointer into the outdoor world, kept valid by the shared pointer in m_outdoor.
    m_planner = &m_outdoor->StreetPlanner();
    m_parks = std::make_unique<const Outdoor::ParkPlanner>(m_outdoor);
    const Outdoor::OutdoorWorld* world = m_outdoor.get();
    // Captures the world and not this object; m_outdoor keeps that world alive for as long as the
    // source exists.
    m_ground = [world](std::int64_t x, std::int64_t z) { return world->SampleColumn(x, z).Ground; };
}

WalkGraphSource::~WalkGraphSource() = default;

template <typename T, typename Build>
std::shared_ptr<const T> WalkGraphSource::CachedOrBuilt(Fifo<T>& cache, std::size_t capacity, std::int64_t cx,
                                                        std::int64_t cz, const Build& build) const
{
    // Looks up, builds without the lock, then looks up again. The lock must be free during the
    // build because building a tile calls GetStreetLayer, which takes the same mutex.
    const std::pair<std::int64_t, std::int64_t> key{cx, cz};
    {
        const std::lock_guard lock(m_mutex);
        if (const auto it = cache.Map.find(key); it != cache.Map.end())
            return it->second;
    }
    std::shared_ptr<const T> built = build();
    const std::lock_guard lock(m_mutex);
    // Another thread may have stored the same key in the meantime. Its result is then returned and
    // this one discarded, so callers share a single object.
    if (const auto it = cache.Map.find(key); it != cache.Map.end())
        return it->second;
    // Drops the entry stored longest ago, however recently it was read. As the test runs before
    // the insert, a capacity of 4 lets the map grow to 5 entries. Holders of a dropped result keep
    // it through their shared pointer.
    while (cache.Map.size() > capacity && !cache.Order.empty()) {
        cache.Map.erase(cache.Order.front());
        cache.Order.pop_front();
    }
    cache.Map.emplace(key, built);
    // Order must list the same keys as Map, or eviction would pass over entries.
    cache.Order.push_back(key);
    return built;
}

PathGraphTilePtr WalkGraphSource::GetTile(std::int64_t cx, std::int64_t cz) const
{
    return CachedOrBuilt(m_tiles, TileCapacity, cx, cz, [&] { return BuildTile(cx, cz); });
}

WalkGraphSource::StreetLayerPtr WalkGraphSource::GetStreetLayer(std::int64_t cx, std::int64_t cz) const
{
    return CachedOrBuilt(m_layers, LayerCapacity, cx, cz, [&] { return BuildStreetLayer(cx, cz); });
}

std::size_t WalkGraphSource::CachedTileCount() const
{
    const std::lock_guard lock(m_mutex);
    return m_tiles.Map.size();
}

std::size_t WalkGraphSource::CachedLayerCount() const
{
    const std::lock_guard lock(m_mutex);
    return m_layers.Map.size();
}

// Only looks and does not build. Another thread may add or evict the tile as soon as the lock is
// released.
bool WalkGraphSource::IsTileCached(std::int64_t cx, std::int64_t cz) const
{
    const std::lock_guard lock(m_mutex);
    return m_tiles.Map.contains({cx, cz});
}

WalkGraphSource::StreetLayerPtr WalkGraphSource::BuildStreetLayer(std::int64_t cx, std::int64_t cz) const
{
    GraphSink sink;
    const Tiers::ZoneCellInfo zone = m_outdoor->Zones().GetZone(cx, cz);
    const Outdoor::OrganicVerdict verdict =
        m_planner != nullptr ? m_planner->Verdict(cx, cz) : Outdoor::OrganicVerdict{};
    // An organic cell takes its streets from the plan alone; its square road mask is then ignored,
    // even when no plan is found.
    if (verdict.Organic) {
        if (const auto plan = m_planner->PlanFor(verdict.Bx, verdict.Bz)) {
            const std::int64_t x0 = cx * CellSize;
            const std::int64_t z0 = cz * CellSize;
            // Gathers 96 voxels beyond the cell on each side, since a street centred outside can
            // have a pavement inside, and end points just over the border can split streets here.
            // The upper bounds are inclusive, hence the -1.
            const auto window = plan->Gather(x0 - GatherMargin, z0 - GatherMargin, x0 + CellSize + GatherMargin - 1,
                                             z0 + CellSize + GatherMargin - 1);
            EmitOrganicWindow(sink, m_ground, cx, cz, plan->OriginX, plan->OriginZ, window);
        }
    } else if (zone.RoadEdges != 0) {
        EmitSquareStreets(sink, m_ground, cx, cz, zone.RoadEdges);
    }
    // Separate from the street choice above, so a park can have streets and its own paths in one
    // layer.
    if (zone.Kind == Tiers::ZoneKind::Park)
        EmitParkWeb(sink, m_ground, cx, cz, m_parks->PlanFor(cx, cz));
    auto layer = std::make_shared<StreetLayer>();
    layer->Nodes = std::move(sink.Nodes);
    layer->Edges = std::move(sink.Edges);
    return layer;
}

// Lays two walkway lines per road, from the cell's border to the corners of a central square, and
// then closes the square according to which roads meet there.
void WalkGraphSource::EmitSquareStreets(GraphSink& sink, const GroundFn& ground, std::int64_t cx, std::int64_t cz,
                                        std::uint8_t roadMask)
{
    const std::int64_t x0 = cx * CellSize;
    const std::int64_t z0 = cz * CellSize;
    const auto at = [&](std::int64_t lx, std::int64_t lz) { return At(ground, x0 + lx, z0 + lz); };
    const bool n = (roadMask & RoadNorth) != 0;
    const bool e = (roadMask & RoadEast) != 0;
    const bool s = (roadMask & RoadSouth) != 0;
    const bool w = (roadMask & RoadWest) != 0;
    // True as soon as one north or south road meets one east or west road, so a bend with mask 3
    // counts as much as a full crossroads.
    const bool cross = (n || s) && (e || w);
    const auto edge = [&](PathEdgeKind kind, std::uint8_t width, std::int64_t ax, std::int64_t az, std::int64_t bx,
                          std::int64_t bz) {
        sink.AddEdge(PathEdge(kind, width, {at(ax, az), at(bx, bz)}));
    };

    // The order must match the inward table further down, which is read by the same index.
    const std::array<std::pair<std::int64_t, std::int64_t>, 4> corners{
        {{LineLow, LineLow}, {LineHigh, LineLow}, {LineLow, LineHigh}, {LineHigh, LineHigh}}};
    for (const auto& [lx, lz] : corners)
        sink.AddNode(NodeAt(at(lx, lz), cross ? PathNodeKind::Junction : PathNodeKind::SidewalkPoint));

    struct Arm {
        bool On;
        std::int64_t Ax, Az, Cx, Cz;
    };
    // Each road gives two arms from the border to a corner. An east arm ends at CellSize, the same
    // world column as local 0 of the next cell, so the pavements of neighbouring cells meet.
    const std::array<Arm, 8> arms{{{n, LineLow, 0, LineLow, LineLow},
                                   {n, LineHigh, 0, LineHigh, LineLow},
                                   {s, LineLow, CellSize, LineLow, LineHigh},
                                   {s, LineHigh, CellSize, LineHigh, LineHigh},
                                   {w, 0, LineLow, LineLow, LineLow},
                                   {w, 0, LineHigh, LineLow, LineHigh},
                                   {e, CellSize, LineLow, LineHigh, LineLow},
                                   {e, CellSize, LineHigh, LineHigh, LineHigh}}};
    for (const Arm& arm : arms) {
        if (!arm.On)
            continue;
        sink.AddNode(NodeAt(at(arm.Ax, arm.Az), PathNodeKind::SidewalkPoint));
        edge(PathEdgeKind::Sidewalk, SquareWidth, arm.Ax, arm.Az, arm.Cx, arm.Cz);
    }

    // A side of the central square that faces a road has to cross it; a side without a road is
    // ordinary pavement.
    const auto sideKind = [](bool road) { return road ? PathEdgeKind::Crossing : PathEdgeKind::Sidewalk; };
    if (cross) {
        edge(sideKind(n), SquareWidth, LineLow, LineLow, LineHigh, LineLow);
        edge(sideKind(s), SquareWidth, LineLow, LineHigh, LineHigh, LineHigh);
        edge(sideKind(w), SquareWidth, LineLow, LineLow, LineLow, LineHigh);
        edge(sideKind(e), SquareWidth, LineHigh, LineLow, LineHigh, LineHigh);
        const std::array<std::pair<std::int64_t, std::int64_t>, 4> inward{{{1, 1}, {-1, 1}, {1, -1}, {-1, -1}}};
        for (std::size_t i = 0; i < corners.size(); ++i) {
            const auto [lx, lz] = corners[i];
            const auto [ix, iz] = inward[i];
            PathPoint previous = at(lx, lz);
            // Two waiting places in a chain from each corner towards the middle: corner (97, 97)
            // gets (99, 99) and (101, 101), corner (158, 97) gets (156, 99) and (154, 101).
            for (const std::int64_t step : {2, 4}) {
                const PathPoint slot = at(lx + step * ix, lz + step * iz);
                sink.AddNode(NodeAt(slot, PathNodeKind::WaitSlot));
                sink.AddEdge(PathEdge(PathEdgeKind::Wait, 2, {previous, slot}));
                previous = slot;
            }
        }
        return;
    }
    // A road straight through keeps its two pavements apart within this cell; only their inner
    // stretches are added.
    if (n && s) {
        edge(PathEdgeKind::Sidewalk, SquareWidth, LineLow, LineLow, LineLow, LineHigh);
        edge(PathEdgeKind::Sidewalk, SquareWidth, LineHigh, LineLow, LineHigh, LineHigh);
    }
    if (e && w) {
        edge(PathEdgeKind::Sidewalk, SquareWidth, LineLow, LineLow, LineHigh, LineLow);
        edge(PathEdgeKind::Sidewalk, SquareWidth, LineLow, LineHigh, LineHigh, LineHigh);
    }
    const int roads = int{n} + int{e} + int{s} + int{w};
    // At a dead end a crossing joins the inner ends of the two arms, which would otherwise have no
    // link in this cell.
    if (roads == 1) {
        if (n)
            edge(PathEdgeKind::Crossing, SquareWidth, LineLow, LineLow, LineHigh, LineLow);
        else if (w)
            edge(PathEdgeKind::Crossing, SquareWidth, LineLow, LineLow, LineLow, LineHigh);
        else if (s)
            edge(PathEdgeKind::Crossing, SquareWidth, LineLow, LineHigh, LineHigh, LineHigh);
        else
            edge(PathEdgeKind::Crossing, SquareWidth, LineHigh, LineLow, LineHigh, LineHigh);
    }
}

// Draws a street as two pavements with crossings between them, like the rails and rungs of a
// ladder. Both rails are cut at the same stations, so rungs and side streets attach at the ends of
// edges and not in the middle of one.
void WalkGraphSource::EmitLadder(GraphSink& sink, const GroundFn& ground, const CellBox& box, Q8Point from, Q8Point to,
                                 const LadderShape& shape, bool startJunction, bool endJunction,
                                 std::span<const Q8Point> endPoints)
{
    const std::int64_t dx = to.X - from.X;
    const std::int64_t dz = to.Z - from.Z;
    const std::int64_t len = PathEdge::ISqrt(dx * dx + dz * dz);
    const std::int64_t l = std::max<std::int64_t>(len, 1);
    // The length is in 1/256 voxels and m in whole ones. Streets under 8 voxels are left out;
    // their ends can still split other streets, as the caller gathers those separately.
    const std::int64_t m = len >> 8;
    if (m < 8)
        return;
    // Moves t voxels along the street and HalfWidth voxels to one side, using (-dz, dx) as the
    // sideways direction. For a street from (0, 0) to (25600, 0) with HalfWidth 10, t = 50 and
    // side 1 give (50, 10), and side -1 gives (50, -10).
    const auto pointAt = [&](std::int64_t t, std::int64_t side) {
        const std::int64_t off = side * shape.HalfWidth * 256;
        const std::int64_t x = (from.X + dx * t * 256 / l - dz * off / l + 128) >> 8;
        const std::int64_t z = (from.Z + dz * t * 256 / l + dx * off / l + 128) >> 8;
        return At(ground, x, z);
    };
    // Both ends are taken from the given points, not computed from t, because m drops the
    // fraction: on a street 100.7 voxels long, t = 100 would stop 0.7 short and miss streets that
    // share the end.
    const auto centreAt = [&](std::int64_t t) {
        if (t == 0)
            return At(ground, RoundToVoxel(from.X), RoundToVoxel(from.Z));
        if (t == m)
            return At(ground, RoundToVoxel(to.X), RoundToVoxel(to.Z));
        return At(ground, RoundToVoxel(from.X + dx * t * 256 / l), RoundToVoxel(from.Z + dz * t * 256 / l));
    };
    const auto node = [&](const PathPoint& p, PathNodeKind kind) {
        if (box.Contains(p.X, p.Z))
            sink.AddNode(NodeAt(p, kind));
    };
    // An edge that touches the cell is kept whole, not cut at the border. AddEdge then adds both
    // of its ends, even one that the node filter above would refuse.
    const auto edge = [&](PathEdgeKind kind, std::uint8_t width, const PathPoint& a, const PathPoint& b) {
        if (box.Touches(std::min(a.X, b.X), std::min(a.Z, b.Z), std::max(a.X, b.X), std::max(a.Z, b.Z)))
            sink.AddEdge(PathEdge(kind, width, {a, b}));
    };

    std::set<std::int64_t> rungs;
    // Rungs stay more than 8 voxels from either end: a first rung of 40 with a spacing of 100 on
    // 250 voxels gives 40, 140 and 240. The spacing must be positive or the loop would not end.
    for (std::int64_t b = shape.FirstRung; b < m - 8; b += shape.RungSpacing)
        if (b > 8)
            rungs.insert(b);
    // Extra crossings 19 voxels from a junction. The limit of 48 keeps the two at least 10 voxels
    // apart, at 19 and 29.
    if (shape.EndRungs && m >= 48) {
        if (startJunction)
            rungs.insert(19);
        if (endJunction)
            rungs.insert(m - 19);
    }
    // Places where other streets end on this centre line. The street's own ends are in the list
    // too, but the margin of 4 voxels removes them.
    const std::set<std::int64_t> tees = StationsAlong(from, dx, dz, l, m, 4, endPoints);
    std::set<std::int64_t> stations{0, m};
    stations.insert(rungs.begin(), rungs.end());
    stations.insert(tees.begin(), tees.end());

    // The stations are sorted, so each rail is a chain in which one edge starts where the last one
    // ended.
    for (const std::int64_t side : {-1, 1}) {
        auto it = stations.begin();
        PathPoint previous = pointAt(*it, side);
        for (++it; it != stations.end(); ++it) {
            const PathPoint next = pointAt(*it, side);
            node(previous, PathNodeKind::SidewalkPoint);
            node(next, PathNodeKind::SidewalkPoint);
            edge(PathEdgeKind::Sidewalk, shape.Width, previous, next);
            previous = next;
        }
    }
    for (const std::int64_t o : rungs) {
        const PathPoint left = pointAt(o, -1);
        const PathPoint right = pointAt(o, 1);
        node(left, PathNodeKind::SidewalkPoint);
        node(right, PathNodeKind::SidewalkPoint);
        edge(PathEdgeKind::Crossing, shape.Width, left, right);
        for (const std::int64_t side : {-1, 1}) {
            // Waiting places 2 voxels before and after the crossing on both pavements, each tied
            // to the crossing's end on its own side.
            for (const std::int64_t offset : {-2, 2}) {
                if (o + offset <= 0 || o + offset >= m)
                    continue;
                const PathPoint slot = pointAt(o + offset, side);
                node(slot, PathNodeKind::WaitSlot);
                edge(PathEdgeKind::Wait, shape.Width, side < 0 ? left : right, slot);
            }
        }
    }
    // At both ends and at each side street the centre is linked to the two pavements by half
    // crossings, so a street that ends on the same point connects to both sides.
    std::set<std::int64_t> ends{0, m};
    ends.insert(tees.begin(), tees.end());
    for (const std::int64_t t : ends) {
        const PathPoint centre = centreAt(t);
        const PathPoint left = pointAt(t, -1);
        const PathPoint right = pointAt(t, 1);
        node(centre, PathNodeKind::Junction);
        node(left, PathNodeKind::SidewalkPoint);
        node(right, PathNodeKind::SidewalkPoint);
        edge(PathEdgeKind::Crossing, shape.Width, left, centre);
        edge(PathEdgeKind::Crossing, shape.Width, centre, right);
    }
}

// The single-line form of EmitLadder, for paths without separate pavements: the same stations and
// rounding, but with one chain of Park edges down the middle.
void WalkGraphSource::EmitCenterline(GraphSink& sink, const GroundFn& ground, const CellBox& box, Q8Point from,
                                     Q8Point to, std::uint8_t width, std::span<const Q8Point> endPoints)
{
    const std::int64_t dx = to.X - from.X;
    const std::int64_t dz = to.Z - from.Z;
    const std::int64_t len = PathEdge::ISqrt(dx * dx + dz * dz);
    const std::int64_t l = std::max<std::int64_t>(len, 1);
    const std::int64_t m = len >> 8;
    if (m < 4)
        return;
    // The margin is 2 voxels here, half that of a ladder, in line with the shorter minimum length
    // of 4.
    std::set<std::int64_t> stations = StationsAlong(from, dx, dz, l, m, 2, endPoints);
    stations.insert(0);
    stations.insert(m);
    const auto centreAt = [&](std::int64_t t) {
        if (t == 0)
            return At(ground, RoundToVoxel(from.X), RoundToVoxel(from.Z));
        if (t == m)
            return At(ground, RoundToVoxel(to.X), RoundToVoxel(to.Z));
        return At(ground, RoundToVoxel(from.X + dx * t * 256 / l), RoundToVoxel(from.Z + dz * t * 256 / l));
    };
    std::optional<PathPoint> previous;
    for (const std::int64_t t : stations) {
        const PathPoint p = centreAt(t);
        if (box.Contains(p.X, p.Z))
            sink.AddNode(NodeAt(p, PathNodeKind::Junction));
        if (previous && box.Touches(std::min(previous->X, p.X), std::min(previous->Z, p.Z), std::max(previous->X, p.X),
                                    std::max(previous->Z, p.Z)))
            sink.AddEdge(PathEdge(PathEdgeKind::Park, width, {*previous, p}));
        // Moves on even when the point lies outside the box, so that an edge coming into the cell
        // from outside is still tested.
        previous = p;
    }
}

void WalkGraphSource::EmitOrganicWindow(GraphSink& sink, const GroundFn& ground, std::int64_t cx, std::int64_t cz,
                                        std::int64_t planOriginX, std::int64_t planOriginZ,
                                        const Streets::CityStreetPlan::RasterWindow& window)
{
    // Plan points are relative to the plan's origin and already in 1/256 voxels, while the origin
    // is in whole voxels: origin 1000 and p.X = 384 give 256384, or 1001.5 voxels.
    const auto world = [&](const Streets::PointQ24_8& p) {
        return Q8Point{planOriginX * 256 + p.X, planOriginZ * 256 + p.Z};
    };
    // Collected from all streets before any is drawn, so a street early in the list is also split
    // where a later one meets it.
    std::vector<Q8Point> ends;
    ends.reserve(2 * (window.Arterials.size() + window.LocalStreets.size() + window.Paths.size()));
    for (const auto& a : window.Arterials) {
        ends.push_back(world(a.A));
        ends.push_back(world(a.B));
    }
    for (const auto* list : {&window.LocalStreets, &window.Paths})
        for (const auto& s : *list) {
            ends.push_back(world(s.A));
            ends.push_back(world(s.B));
        }
    const CellBox box{cx * CellSize, cz * CellSize};
    for (const auto& a : window.Arterials)
        EmitLadder(sink, ground, box, world(a.A), world(a.B), Arterial, a.JunctionA, a.JunctionB, ends);
    // Local streets pass false for both junction flags and so get no extra crossings near their
    // ends.
    for (const auto& s : window.LocalStreets)
        EmitLadder(sink, ground, box, world(s.A), world(s.B), LocalStreet, false, false, ends);
    for (const auto& s : window.Paths)
        EmitCenterline(sink, ground, box, world(s.A), world(s.B), PrecinctWidth, ends);
}

void WalkGraphSource::EmitParkWeb(GraphSink& sink, const GroundFn& ground, std::int64_t cx, std::int64_t cz,
                                  const Outdoor::ParkPlan& plan)
{
    const std::int64_t x0 = cx * CellSize;
    const std::int64_t z0 = cz * CellSize;
    const auto knot = [&](std::int64_t lx, std::int64_t lz) {
        const PathPoint p = At(ground, x0 + lx, z0 + lz);
        sink.AddNode(NodeAt(p, PathNodeKind::ParkKnot));
        return p;
    };
    const auto edge = [&](std::uint8_t width, const PathPoint& a, const PathPoint& b) {
        // Skips edges of no length, which arise when a feature lies on the hub's row or column.
        if (!SamePlace(a, b))
            sink.AddEdge(PathEdge(PathEdgeKind::Park, width, {a, b}));
    };
    const PathPoint hub = knot(ParkHub, ParkHub);
    struct Gate {
        std::uint8_t Bit;
        std::int64_t X, Z;
    };
    // The bits follow the road mask: 1 is north, 4 south, 8 west and 2 east. Gates sit on the
    // border, at 0 or CellSize.
    constexpr std::array<Gate, 4> gates{
        {{1, ParkHub, 0}, {4, ParkHub, CellSize}, {8, 0, ParkHub}, {2, CellSize, ParkHub}}};
    for (const Gate& g : gates)
        if ((plan.PathEdges & g.Bit) != 0)
            edge(6, hub, knot(g.X, g.Z));
    // Each feature is reached in two straight legs: one at (40, 60) leads to (40, 127) and from
    // there along the row to the hub at (127, 127).
    for (const Outdoor::ParkFeature& f : plan.Features) {
        const PathPoint at = knot(f.X, f.Z);
        const PathPoint spur = knot(f.X, ParkHub);
        edge(4, at, spur);
        edge(4, spur, hub);
    }
}

std::pair<std::int64_t, std::int64_t> WalkGraphSource::SegmentFoot(std::int64_t ax, std::int64_t az, std::int64_t bx,
                                                                   std::int64_t bz, std::int64_t x, std::int64_t z)
{
    const std::int64_t dx = bx - ax;
    const std::int64_t dz = bz - az;
    const std::int64_t u = dx * dx + dz * dz;
    // A segment of no length has no direction and would divide by zero, so its start is the
    // answer.
    if (u <= 0)
        return {ax, az};
    // The clamp keeps the foot on the segment. From (0, 0) to (10, 0), point (4, 3) gives v = 40
    // of u = 100 and the foot (4, 0); point (15, 3) gives 150, cut to 100, and the foot (10, 0).
    const std::int64_t v = std::clamp((x - ax) * dx + (z - az) * dz, std::int64_t{0}, u);
    return {ax + dx * v / u, az + dz * v / u};
}

std::optional<WalkGraphSource::Snap> WalkGraphSource::TryFindSnap(std::span<const StreetLayerPtr> layers,
                                                                  std::int64_t x, std::int64_t z, std::int64_t radius)
{
    std::optional<Snap> best;
    std::int64_t bestD2 = radius * radius;
    for (const StreetLayerPtr& layer : layers) {
        if (!layer)
            continue;
        for (const PathEdge& edge : layer->Edges) {
            // Crossings and waiting edges are passed over, so doors and stops join only pavements
            // and park paths.
            if (edge.Kind() != PathEdgeKind::Sidewalk && edge.Kind() != PathEdgeKind::Park)
                continue;
            const auto& pts = edge.Points();
            for (std::size_t i = 1; i < pts.size(); ++i) {
                const PathPoint& a = pts[i - 1];
                const PathPoint& b = pts[i];
                const auto [fx, fz] = SegmentFoot(a.X, a.Z, b.X, b.Z, x, z);
                const std::int64_t d2 = (fx - x) * (fx - x) + (fz - z) * (fz - z);
                // At equal distance the smaller x wins, then the smaller z, so the chosen foot
                // does not depend on the order in which layers and edges are scanned. The first
                // hit must lie strictly inside the radius.
                const bool better = d2 < bestD2 || (d2 == bestD2 && best &&
                                                    (fx < best->FootX || (fx == best->FootX && fz < best->FootZ)));
                if (!better)
                    continue;
                bestD2 = d2;
                // Holds a pointer into the layer, so the caller must keep its layers alive while
                // it uses the snap. Dx and Dz are the raw segment vector, not a unit direction.
                best = Snap{&edge, fx, fz, b.X - a.X, b.Z - a.Z};
            }
        }
    }
    return best;
}

// Joins a node to the nearest street edge. The foot is usually in the middle of that edge, where
// the graph has no node, so the approach runs on through the foot to the ends of the edge.
void WalkGraphSource::EmitApproach(GraphSink& sink, const GroundFn& ground, std::span<const StreetLayerPtr> layers,
                                   const PathNode& node, std::int64_t radius, PathEdgeKind kind)
{
    const std::optional<Snap> snap = TryFindSnap(layers, node.X, node.Z, radius);
    if (!snap)
        return;
    const PathPoint from{node.X, node.Y, node.Z};
    const PathPoint foot = At(ground, snap->FootX, snap->FootZ);
    const PathPoint& first = snap->Edge->Points().front();
    const PathPoint& last = snap->Edge->Points().back();
    constexpr std::uint8_t width = 4;
    if (!SamePlace(foot, first))
        sink.AddEdge(PathEdge(kind, width, {from, foot, first}));
    if (!SamePlace(foot, last))
        sink.AddEdge(PathEdge(kind, width, {from, foot, last}));
    // When the foot is itself an end, the direct edge replaces the one to that end: with the foot
    // on first, the edges are from-foot-last and from-foot.
    if (SamePlace(foot, first) || SamePlace(foot, last))
        sink.AddEdge(PathEdge(kind, width, {from, foot}));
}

// Strings waiting places along an axis on both sides of a centre, half of count on each. The axis
// may have any length: (10, 0) with a count of 6 and a spacing of 2 gives offsets of 2, 4 and 6
// each way.
void WalkGraphSource::EmitWaitZone(GraphSink& sink, const GroundFn& ground, const PathNode& centre, std::int64_t ax,
                                   std::int64_t az, std::int32_t count, std::int64_t spacing, std::int32_t y)
{
    const std::int64_t f = PathEdge::ISqrt(ax * ax + az * az);
    const std::int64_t g = f == 0 ? 1 : f;
    // An axis of zero length, as from a repeated rail waypoint, falls back to the x direction.
    if (f == 0) {
        ax = 1;
        az = 0;
    }
    for (const std::int64_t side : {-1, 1}) {
        PathPoint previous{centre.X, centre.Y, centre.Z};
        for (std::int64_t i = 1; i <= count / 2; ++i) {
            const std::int64_t x = centre.X + ax * (i * side * spacing) / g;
            const std::int64_t z = centre.Z + az * (i * side * spacing) / g;
            // Integer division can put a slot on the one before it; skipping it avoids an edge of
            // no length.
            if (x == previous.X && z == previous.Z)
                continue;
            // A negative y asks for the ground height at each slot, as street stops do; platforms
            // pass their own height, so the slots stay level with them.
            const PathPoint slot{x, y >= 0 ? y : ground(x, z) + 1, z};
            sink.AddNode(NodeAt(slot, PathNodeKind::WaitSlot));
            sink.AddEdge(PathEdge(PathEdgeKind::Wait, 2, {previous, slot}));
            previous = slot;
        }
    }
}

// Gives the direction of the track segment nearest to the platform, so that waiting places line up
// with the rails. Without a rail network, routes or waypoints the answer is the x axis.
std::pair<std::int64_t, std::int64_t> WalkGraphSource::PlatformAxis(const Simulation::RailStation& station) const
{
    std::pair<std::int64_t, std::int64_t> axis{1, 0};
    if (!m_rail)
        return axis;
    const Seams::RailRouteList routes = m_rail->RoutesFrom(station.Id);
    if (!routes)
        return axis;
    std::optional<std::int64_t> bestD2;
    const std::int64_t px = station.Platform.X;
    const std::int64_t pz = station.Platform.Z;
    for (const Simulation::RailRoute& route : *routes) {
        if (!route.Waypoints)
            continue;
        const auto& w = *route.Waypoints;
        for (std::size_t i = 1; i < w.size(); ++i) {
            const auto [fx, fz] = SegmentFoot(w[i - 1].X, w[i - 1].Z, w[i].X, w[i].Z, px, pz);
            const std::int64_t d2 = (fx - px) * (fx - px) + (fz - pz) * (fz - pz);
            // At equal distance the segment found first is kept.
            if (bestD2 && d2 >= *bestD2)
                continue;
            bestD2 = d2;
            axis = {w[i].X - w[i - 1].X, w[i].Z - w[i - 1].Z};
        }
    }
    return axis;
}

PathGraphTilePtr WalkGraphSource::BuildTile(std::int64_t cx, std::int64_t cz) const
{
    GraphSink sink;
    const StreetLayerPtr own = GetStreetLayer(cx, cz);
    // Copied, not moved, because the cached layer is shared with the tiles around this one.
    for (const PathNode& node : own->Nodes)
        sink.AddNode(node);
    for (const PathEdge& edge : own->Edges)
        sink.AddEdge(edge);

    // Slot 4 is the cell itself and the others are its neighbours, row by row. The shared pointers
    // also keep the edges behind each snap alive if the cache evicts a layer meanwhile.
    std::array<StreetLayerPtr, 9> near;
    for (std::int64_t dz = -1, i = 0; dz <= 1; ++dz)
        for (std::int64_t dx = -1; dx <= 1; ++dx, ++i)
            near[static_cast<std::size_t>(i)] = dx == 0 && dz == 0 ? own : GetStreetLayer(cx + dx, cz + dz);

    // Ruined buildings add nothing to the graph.
    if (const auto entry = m_structures->GetZoneEntry(cx, cz); entry && entry->Plan)
        for (const auto& placement : entry->Plan->Placements)
            if (placement && !placement->Ruined)
                EmitBuilding(sink, m_ground, near, *placement);

    const std::int64_t x0 = cx * CellSize;
    const std::int64_t z0 = cz * CellSize;
    const auto inCell = [&](const Core::Worlds::VoxelCoord& p) {
        // The upper borders are excluded, so a stop exactly between two cells belongs to just one
        // of them. The lookups below reach far past the cell, and this test keeps neighbouring
        // tiles from repeating each other's stops.
        return x0 <= p.X && p.X < x0 + CellSize && z0 <= p.Z && p.Z < z0 + CellSize;
    };
    if (m_transit) {
        for (const Seams::TransitLinePtr& line : m_transit->LinesNear(x0 + 128, z0 + 128, StopRadius)) {
            if (!line || !line->Stops)
                continue;
            // A stop served by several lines comes up once for each; the sink drops the repeats.
            for (const Simulation::TransitStop& stop : *line->Stops) {
                if (!inCell(stop.Point))
                    continue;
                const PathNode node{stop.Point.X, static_cast<std::int32_t>(stop.Point.Y + 1), stop.Point.Z,
                                    PathNodeKind::Stop};
                sink.AddNode(node);
                EmitApproach(sink, m_ground, near, node, StopSnap, PathEdgeKind::Approach);
                // Searched again for the direction of the street, along which people queue. With
                // no street in range there is no waiting zone.
                if (const auto snap = TryFindSnap(near, node.X, node.Z, StopSnap))
                    EmitWaitZone(sink, m_ground, node, snap->Dx, snap->Dz, 6, 2, -1);
            }
        }
    }
    if (m_rail) {
        for (const Simulation::RailStation& station : m_rail->StationsNear(x0 + 128, z0 + 128, StationRadius)) {
            if (!inCell(station.Platform))
                continue;
            const PathNode node{station.Platform.X, static_cast<std::int32_t>(station.Platform.Y + 1),
                                station.Platform.Z, PathNodeKind::PlatformEdge};
            sink.AddNode(node);
            EmitApproach(sink, m_ground, near, node, PlatformSnap, PathEdgeKind::Concourse);
            const auto [ax, az] = PlatformAxis(station);
            // Four places on each side at 3, 6, 9 and 12 voxels, all at the platform's height.
            EmitWaitZone(sink, m_ground, node, ax, az, 8, 3, node.Y);
        }
    }
    auto tile = std::make_shared<PathGraphTile>();
    tile->Nodes = std::move(sink.Nodes);
    tile->Edges = std::move(sink.Edges);
    tile->Cx = cx;
    tile->Cz = cz;
    return tile;
}

} // namespace Kestrelmoor::WorldGen::Paths
