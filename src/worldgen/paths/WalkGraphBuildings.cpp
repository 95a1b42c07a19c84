/*
 * Turns one planned building into nodes and edges of the walk graph. EmitBuilding first joins the
 * entrances to nearby street edges, then works out one core landing per storey, since stairs, lift
 * stops and corridors all start from those landings. EmitStoreyCorridors then searches each
 * storey's circulation cells breadth first and draws corridors to the unit doors and escalator
 * ends. The escalator ends it reaches go into a map shared by all storeys, which is read last to
 * link one storey to the next. All output goes to the caller's GraphSink, which drops repeated
 * keys, so a node with a special kind is added before the edges that touch it.
 */
#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <cstdlib>
#include <deque>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "worldgen/paths/WalkGraphSource.hpp"
#include "worldgen/structures/BuildingGeometry.hpp"
#include "worldgen/structures/BuildingPlacement.hpp"
#include "worldgen/structures/MallEscalators.hpp"
#include "worldgen/structures/MegaSites.hpp"
#include "worldgen/structures/RoomPlanner.hpp"
#include "worldgen/structures/StoreyPlan.hpp"

namespace Kestrelmoor::WorldGen::Paths {

namespace walkgraph_building_detail {

using Structures::BuildingGeometry;
using Structures::BuildingPlacement;
using Structures::GridPoint;
using Structures::RoomType;
using Structures::StoreyPlan;

// Voxels along one side of a module. Plans count in modules and the graph in voxels, so module
// indices are multiplied by this before the building's origin is added.
constexpr std::int32_t Module = BuildingGeometry::ModuleSize;
// Search radius in voxels for joining an entrance to a street edge. An edge exactly this far away
// is not taken, because TryFindSnap asks for a smaller distance.
constexpr std::int64_t EntranceSnap = 192;
constexpr std::uint8_t GuideWidth = 4;
constexpr std::uint8_t UnitWidth = 4;
constexpr std::uint8_t EscalatorFeedWidth = 5;
constexpr std::uint8_t LiftWidth = 5;
constexpr std::uint8_t StairWidth = 10;
constexpr std::uint8_t EscalatorWidth = 6;

// The walking height of a storey: one above its floor.
std::int32_t StoreyY(const BuildingPlacement& placement, std::int32_t storey)
{
    // With GroundY 64 and StoreyHeight 6, storey 0 is walked at 66 and storey 2 at 78.
    return placement.GroundY + 2 + storey * placement.StoreyHeight;
}

PathPoint ModuleCentre(const BuildingPlacement& placement, std::int32_t mx, std::int32_t mz, std::int32_t y)
{
    return PathPoint{placement.OriginX + Module * mx + Module / 2, y, placement.OriginZ + Module * mz + Module / 2};
}

// The face turns the fixed local offset, so all storeys must be given the same face for their
// landings to line up above each other.
PathPoint CoreLandingPoint(const BuildingPlacement& placement, GridPoint core, Wfc::Direction face, std::int32_t storey)
{
    const GridPoint o = BuildingGeometry::CoreLocal(face, 2, 11);
    return PathPoint{placement.OriginX + Module * core.X + o.X, StoreyY(placement, storey),
                     placement.OriginZ + Module * core.Z + o.Z};
}

PathNode NodeOf(const PathPoint& p, PathNodeKind kind)
{
    return PathNode{p.X, p.Y, p.Z, kind};
}

// A path of fewer than two points is dropped here, so callers need not test for a route that
// shrank to a single point.
void AddPath(WalkGraphSource::GraphSink& sink, PathEdgeKind kind, std::uint8_t width, std::vector<PathPoint> points)
{
    if (points.size() >= 2)
        sink.AddEdge(PathEdge(kind, width, std::move(points)));
}

// Consecutive repeats of a point dropped.
std::vector<PathPoint> WithoutRepeats(std::vector<PathPoint> points)
{
    // Only neighbouring repeats go; a route that comes back to an earlier point keeps both visits.
    points.erase(std::unique(points.begin(), points.end()), points.end());
    return points;
}

// The key of an escalator end's module in the building's grid.
std::int32_t EscalatorCell(const BuildingPlacement& placement, GridPoint p)
{
    // The row stride is the building's ModulesX and not the width of one storey's plan, so
    // recording an end and looking it up later give the same key on every storey.
    return p.Z * placement.ModulesX + p.X;
}

// Must pass before a computed cell is turned into an index: with a width of 5, x = -1 in row 2
// would otherwise give index 9, the last cell of row 1.
bool InGrid(const StoreyPlan& plan, std::int32_t x, std::int32_t z)
{
    return x >= 0 && z >= 0 && x < plan.Width && z < plan.Depth;
}

// The breadth-first walk of one storey's circulation from its start cell.
class CirculationSearch {
public:
    // Keeps references to the placement and the plan, so both must outlive the search. The three
    // vectors hold one entry per cell and are indexed by the plan's cell index.
    CirculationSearch(const BuildingPlacement& placement, const StoreyPlan& plan, std::int32_t y)
        : m_placement(placement),
          m_plan(plan),
          m_y(y),
          m_visited(Count(plan), false),
          m_parent(Count(plan), -1),
          m_door(Count(plan))
    {}

    // Visits cells in order of step count, so the parent links give a route with the fewest
    // modules. Call it once, with a start cell inside the grid, before Reached or WalkTo.
    void Run(std::int32_t startCell)
    {
        std::deque<std::int32_t> queue{startCell};
        m_visited[Idx(startCell)] = true;
        // The order of the steps decides which of two equally short routes wins, so changing it
        // moves corridors.
        constexpr std::array<std::pair<std::int32_t, std::int32_t>, 4> steps{{{-1, 0}, {1, 0}, {0, -1}, {0, 1}}};
        while (!queue.empty()) {
            const std::int32_t cell = queue.front();
            queue.pop_front();
            const std::int32_t x = cell % m_plan.Width;
            const std::int32_t z = cell / m_plan.Width;
            for (const auto& [dx, dz] : steps) {
                const std::int32_t nx = x + dx;
                const std::int32_t nz = z + dz;
                if (!InGrid(m_plan, nx, nz))
                    continue;
                const std::int32_t next = m_plan.Index(nx, nz);
                if (m_visited[Idx(next)] || !WalkGraphSource::IsCirculation(m_plan.TypeAt(nx, nz)))
                    continue;
                std::optional<PathPoint> door;
                // Cells of one room are open to each other, but a change of room needs a door.
                // Without one the neighbour stays unvisited and may still be reached from another
                // side.
                if (m_plan.RoomAt(nx, nz) != m_plan.RoomAt(x, z)) {
                    door = DoorBetween(x, z, nx, nz);
                    if (!door)
                        continue;
                }
                // Marked when queued, not when taken out, so a cell enters the queue once and its
                // parent is not overwritten by a later, longer route.
                m_visited[Idx(next)] = true;
                m_parent[Idx(next)] = cell;
                // The door is stored with the cell it leads into, which is what lets WalkTo place
                // it between the two module centres.
                m_door[Idx(next)] = door;
                queue.push_back(next);
            }
        }
    }

    bool Reached(std::int32_t cell) const { return m_visited[Idx(cell)]; }

    // Module centres from the start cell to the cell, with the door point between two rooms.
    std::vector<PathPoint> WalkTo(std::int32_t cell) const
    {
        // Follows the parents back from the goal and then reverses. For a start A and a goal B
        // behind door D it collects B, D, A and returns A, D, B. A cell that was not reached
        // yields just its own centre, so test Reached first.
        std::vector<PathPoint> out;
        for (std::int32_t c = cell; c >= 0; c = m_parent[Idx(c)]) {
            out.push_back(ModuleCentre(m_placement, c % m_plan.Width, c / m_plan.Width, m_y));
            if (const auto& door = m_door[Idx(c)])
                out.push_back(*door);
        }
        std::reverse(out.begin(), out.end());
        return out;
    }

private:
    static std::size_t Count(const StoreyPlan& plan)
    {
        // Both factors are widened before the multiplication, so the product is not formed in 32
        // bits.
        return static_cast<std::size_t>(plan.Width) * static_cast<std::size_t>(plan.Depth);
    }
    static std::size_t Idx(std::int32_t cell) { return static_cast<std::size_t>(cell); }

    // The first door of the plan in the wall between two neighbouring cells of different rooms.
    std::optional<PathPoint> DoorBetween(std::int32_t ax, std::int32_t az, std::int32_t bx, std::int32_t bz) const
    {
        const std::int32_t ra = m_plan.RoomAt(ax, az);
        const std::int32_t rb = m_plan.RoomAt(bx, bz);
        // Cells in the same column share a wall that runs along x, so a door in it must not be
        // AlongZ; cells in the same row need the opposite.
        const bool vertical = ax == bx;
        for (const Structures::DoorLayout& d : m_plan.Doors) {
            if (!((d.RoomA == ra && d.RoomB == rb) || (d.RoomA == rb && d.RoomB == ra)))
                continue;
            // Half the width is added to the door's low corner, so the tests and the returned
            // point use the middle of the opening.
            const std::int32_t h = d.Width / 2;
            if (vertical) {
                // The wall lies at the low edge of the farther cell: between rows 2 and 3 it is at
                // Module * 3, and the door may be one voxel off. The door's middle must also fall
                // in this column, the upper bound excluded, so a wide door opens between one pair
                // of cells only.
                if (d.AlongZ || std::abs(d.Z - Module * std::max(az, bz)) > 1 || d.X + h < Module * ax ||
                    d.X + h >= Module * ax + Module)
                    continue;
                return PathPoint{m_placement.OriginX + d.X + h, m_y, m_placement.OriginZ + d.Z};
            }
            if (!d.AlongZ || std::abs(d.X - Module * std::max(ax, bx)) > 1 || d.Z + h < Module * az ||
                d.Z + h >= Module * az + Module)
                continue;
            return PathPoint{m_placement.OriginX + d.X, m_y, m_placement.OriginZ + d.Z + h};
        }
        return std::nullopt;
    }

    const BuildingPlacement& m_placement;
    const StoreyPlan& m_plan;
    // Height given to all points of this storey's routes.
    std::int32_t m_y;
    std::vector<bool> m_visited;
    // Cell from which each cell was first reached; -1 for the start cell, which ends WalkTo, and
    // for unreached cells.
    std::vector<std::int32_t> m_parent;
    // Door passed on the way in from the parent; empty when both cells are in the same room.
    std::vector<std::optional<PathPoint>> m_door;
};

// The cell the corridors of a storey start from, or -1 when the storey has no circulation.
std::int32_t StartCell(const BuildingPlacement& placement, const StoreyPlan& plan, std::int32_t storey,
                       const PathPoint& start, bool hasCore, Wfc::Direction face)
{
    GridPoint cell;
    // On upper storeys the search begins in the module next to the core on its open side. On the
    // ground floor, or with no core, it begins in the module that holds the start point.
    if (hasCore && storey > 0) {
        const GridPoint core = BuildingGeometry::CorePosition(placement.ModulesX, placement.ModulesZ);
        const GridPoint step = BuildingGeometry::FaceDelta(face);
        cell = {core.X + step.X, core.Z + step.Z};
    } else {
        cell = {static_cast<std::int32_t>((start.X - placement.OriginX) / Module),
                static_cast<std::int32_t>((start.Z - placement.OriginZ) / Module)};
    }
    // An entrance on the outer edge can fall just outside the grid, so the cell is pulled back in.
    // This needs a plan with at least one cell; EmitStoreyCorridors turns away empty ones first.
    cell.X = std::clamp(cell.X, 0, plan.Width - 1);
    cell.Z = std::clamp(cell.Z, 0, plan.Depth - 1);
    if (WalkGraphSource::IsCirculation(plan.TypeAt(cell.X, cell.Z)))
        return plan.Index(cell.X, cell.Z);
    // When the preferred cell is not circulation, the first circulation cell in row order is used.
    // Corridors then open with a straight leg from the start point to that cell.
    for (std::int32_t z = 0; z < plan.Depth; ++z)
        for (std::int32_t x = 0; x < plan.Width; ++x)
            if (WalkGraphSource::IsCirculation(plan.TypeAt(x, z)))
                return plan.Index(x, z);
    return -1;
}

// The ground-floor corridor from the main entrance through the lobby to the core's landing.
void EmitGuidePath(WalkGraphSource::GraphSink& sink, const BuildingPlacement& placement, const PathPoint& entrance,
                   const PathPoint& landing, GridPoint core)
{
    // Follows the bend of the lobby path. With the entrance module at (0, 0), the core at (3, 2),
    // x first and an approach module of (3, 1), the route runs over the centres of (0, 0), (3, 0)
    // and (3, 1) and ends at the landing.
    const GridPoint e = placement.EntranceModule();
    const std::int32_t y0 = StoreyY(placement, 0);
    std::vector<PathPoint> points{entrance};
    const auto add = [&](std::int32_t mx, std::int32_t mz) {
        const PathPoint p = ModuleCentre(placement, mx, mz, y0);
        // Skips a bend that falls on the previous point, as happens when the entrance already
        // shares a row or column with the core.
        if (p.X != points.back().X || p.Z != points.back().Z)
            points.push_back(p);
    };
    if (e != core) {
        // One flag picks both the approach module and the order of the legs; the two must agree or
        // the bend would lie off the approach.
        const bool rowFirst = placement.Massing.LobbyPathXFirst;
        const GridPoint a = Structures::RoomPlanner::CoreApproach(e.X, e.Z, core.X, core.Z, rowFirst);
        add(e.X, e.Z);
        if (rowFirst) {
            add(core.X, e.Z);
            add(core.X, a.Z);
        } else {
            add(e.X, a.Z);
            add(a.X, a.Z);
        }
    }
    points.push_back(landing);
    AddPath(sink, PathEdgeKind::Corridor, GuideWidth, std::move(points));
}

} // namespace walkgraph_building_detail

using namespace walkgraph_building_detail;

// Decides where the search may walk and which side of a door counts as the hall. A type not listed
// here, None included, blocks walking, so a new walkable room type has to be added.
bool WalkGraphSource::IsCirculation(RoomType type)
{
    switch (type) {
    case RoomType::Lobby:
    case RoomType::Corridor:
    case RoomType::Core:
    case RoomType::Atrium:
    case RoomType::Hall:
    case RoomType::FoodCourt: return true;
    default: return false;
    }
}

// Rooms of these types get a corridor to their door even without a tag; other rooms need a Tag of
// zero or more.
bool WalkGraphSource::IsTenant(RoomType type)
{
    switch (type) {
    case RoomType::Living:
    case RoomType::Flat:
    case RoomType::Shopfront:
    case RoomType::ShopUnit:
    case RoomType::Office:
    case RoomType::Studio:
    case RoomType::Classroom:
    case RoomType::ReadingRoom:
    case RoomType::Stacks: return true;
    default: return false;
    }
}

void WalkGraphSource::EmitBuilding(GraphSink& sink, const GroundFn& ground, std::span<const StreetLayerPtr> layers,
                                   const BuildingPlacement& placement)
{
    const std::vector<StoreyPlan> storeys = Structures::RoomPlanner::Plan(placement);
    // Only the number of escalator runs is passed on; the other overload derives their positions
    // from the mall's atrium anchor. The plans stay alive in this frame while the span is in use.
    EmitBuilding(sink, ground, layers, placement, storeys, Structures::MallEscalators::Plan(placement).size());
}

void WalkGraphSource::EmitBuilding(GraphSink& sink, const GroundFn& ground, std::span<const StreetLayerPtr> layers,
                                   const BuildingPlacement& placement, std::span<const StoreyPlan> storeys,
                                   std::size_t escalatorRuns)
{
    const std::int32_t count = static_cast<std::int32_t>(storeys.size());
    const auto plan = [&](std::int32_t s) -> const StoreyPlan& { return storeys[static_cast<std::size_t>(s)]; };
    const auto hasCoreAt = [&](std::int32_t s) { return plan(s).CoreRoom >= 0; };
    const std::int32_t y0 = StoreyY(placement, 0);

    const Core::Worlds::VoxelCoord door = placement.EntranceVoxel();
    const PathPoint entrance{door.X, y0, door.Z};
    // Added ahead of the approach, because AddEdge adds its end points as plain sidewalk points
    // and the sink keeps the first node of each key.
    sink.AddNode(NodeOf(entrance, PathNodeKind::Entrance));
    EmitApproach(sink, ground, layers, NodeOf(entrance, PathNodeKind::Entrance), EntranceSnap, PathEdgeKind::Approach);
    const std::vector<BuildingPlacement::EntranceLayout> doors = placement.Entrances();
    // Starts at 1 since index 0 stands for the main entrance, which was emitted above.
    for (std::size_t i = 1; i < doors.size(); ++i) {
        const PathNode node{placement.OriginX + doors[i].X, y0, placement.OriginZ + doors[i].Z, PathNodeKind::Entrance};
        sink.AddNode(node);
        EmitApproach(sink, ground, layers, node, EntranceSnap, PathEdgeKind::Approach);
    }

    const GridPoint core = BuildingGeometry::CorePosition(placement.ModulesX, placement.ModulesZ);
    // A single storey gets no landing even if it has a core room; its corridors start from the
    // entrance instead.
    const bool hasCore = count > 1 && hasCoreAt(0);
    Wfc::Direction face = Wfc::Direction::North;
    std::vector<std::optional<PathPoint>> landings(storeys.size());
    if (hasCore) {
        // Chosen once for the whole height of the building and reused for the landings, the lift
        // stops and the start cells.
        face = BuildingGeometry::CoreMouthFace(placement, core.X, core.Z, 0, placement.Storeys);
        landings[0] = CoreLandingPoint(placement, core, face, 0);
        sink.AddNode(NodeOf(*landings[0], PathNodeKind::StairLanding));
        EmitGuidePath(sink, placement, entrance, *landings[0], core);
    }

    for (std::int32_t s = 1; s < count; ++s) {
        // A storey gets a landing only if it and the storey below both have a core, as there is no
        // flight to arrive by otherwise.
        if (!hasCoreAt(s) || !hasCoreAt(s - 1))
            continue;
        const PathPoint landing = CoreLandingPoint(placement, core, face, s);
        landings[static_cast<std::size_t>(s)] = landing;
        sink.AddNode(NodeOf(landing, PathNodeKind::StairLanding));
        const std::optional<PathPoint>& below = landings[static_cast<std::size_t>(s - 1)];
        if (!below)
            continue;
        // The flight bends at the core's centre, halfway up: landings at 66 and 72 give a turn at
        // 69.
        const PathPoint turn{placement.OriginX + Module * core.X + Module / 2, (below->Y + landing.Y) / 2,
                             placement.OriginZ + Module * core.Z + Module / 2};
        sink.AddEdge(PathEdge(PathEdgeKind::Stair, StairWidth, {*below, turn, landing}));
    }

    const std::int32_t served =
        hasCore && BuildingGeometry::HasLiftShaft(placement) ? BuildingGeometry::LiftServedStoreys(placement) : 0;
    if (served > 1) {
        const GridPoint o = BuildingGeometry::CoreLocal(face, -5, 13);
        // Last lift stop drawn. It is cleared at a storey without a landing, so a lift edge does
        // not bridge the gap.
        std::optional<PathPoint> previous;
        for (std::int32_t s = 0; s < std::min(served, count); ++s) {
            const std::optional<PathPoint>& landing = landings[static_cast<std::size_t>(s)];
            if (!landing) {
                previous.reset();
                continue;
            }
            const PathPoint stop{placement.OriginX + Module * core.X + o.X, StoreyY(placement, s),
                                 placement.OriginZ + Module * core.Z + o.Z};
            sink.AddNode(NodeOf(stop, PathNodeKind::LiftLanding));
            // Ties the stop to the landing; without it the lift would not connect to the stairs
            // and corridors of its storey.
            sink.AddEdge(PathEdge(PathEdgeKind::Corridor, LiftWidth, {*landing, stop}));
            if (previous)
                sink.AddEdge(PathEdge(PathEdgeKind::Lift, LiftWidth, {*previous, stop}));
            previous = stop;
        }
    }

    // Run k leaves storey k from (tx, row) and lands on storey k + 1 at (tx + 2, row), the rows
    // alternating between the two lanes across the atrium.
    struct EscalatorRun {
        GridPoint Foot;
        GridPoint Head;
    };
    std::vector<EscalatorRun> runs;
    std::vector<std::vector<GridPoint>> targets(storeys.size() + 1);
    if (escalatorRuns > 0) {
        const GridPoint anchor = Structures::MegaSites::MallAtriumAnchor(placement.ModulesX, placement.ModulesZ);
        for (std::size_t k = 0; k < escalatorRuns; ++k) {
            // With the anchor at Z = 10, runs 0 and 2 lie in row 13 and run 1 in row 9. The head
            // is held inside the grid: an anchor at X = 5 in a building 7 modules wide gives
            // column 6, not 7.
            const std::int32_t row = k % 2 == 0 ? anchor.Z + 3 : anchor.Z - 1;
            const EscalatorRun run{{anchor.X, row}, {std::min(placement.ModulesX - 1, anchor.X + 2), row}};
            runs.push_back(run);
            if (k < targets.size())
                targets[k].push_back(run.Foot);
            if (k + 1 < targets.size())
                targets[k + 1].push_back(run.Head);
        }
    }

    // Filled storey by storey and read only after the loop, since a run needs its foot on one
    // storey and its head on the next.
    EscalatorEnds ends;
    for (std::int32_t s = 0; s < count; ++s) {
        std::optional<PathPoint> start = landings[static_cast<std::size_t>(s)];
        if (s == 0 && !hasCore)
            start = entrance;
        // A storey without a start point gets no corridors and records no escalator ends, so runs
        // that touch it are left out below.
        if (start)
            EmitStoreyCorridors(sink, placement, plan(s), s, *start, hasCore, face,
                                targets[static_cast<std::size_t>(s)], ends);
    }

    for (std::size_t k = 0; k < runs.size(); ++k) {
        const auto storey = static_cast<std::int32_t>(k);
        const auto foot = ends.find({EscalatorCell(placement, runs[k].Foot), storey});
        const auto head = ends.find({EscalatorCell(placement, runs[k].Head), storey + 1});
        // Both ends must have been reached on foot; otherwise the run would join the graph to a
        // spot with no corridor.
        if (foot != ends.end() && head != ends.end())
            sink.AddEdge(PathEdge(PathEdgeKind::Stair, EscalatorWidth, {foot->second, head->second}));
    }
}

void WalkGraphSource::EmitStoreyCorridors(GraphSink& sink, const BuildingPlacement& placement, const StoreyPlan& plan,
                                          std::int32_t storey, const PathPoint& start, bool hasCore,
                                          Wfc::Direction face, std::span<const GridPoint> targets, EscalatorEnds& ends)
{
    // Guards the clamp in StartCell and the divisions by Width in the search.
    if (plan.Width <= 0 || plan.Depth <= 0)
        return;
    const std::int32_t startCell = StartCell(placement, plan, storey, start, hasCore, face);
    if (startCell < 0)
        return;
    const std::int32_t y = StoreyY(placement, storey);
    CirculationSearch search(placement, plan, y);
    search.Run(startCell);

    // Room ids outside the list, such as the far side of an outer door, read as None and so count
    // as neither circulation nor tenant.
    const auto roomType = [&](std::int32_t room) {
        return room >= 0 && static_cast<std::size_t>(room) < plan.Rooms.size()
                   ? plan.Rooms[static_cast<std::size_t>(room)].Type
                   : RoomType::None;
    };
    const auto pathTo = [&](std::int32_t cell, const PathPoint& end) {
        std::vector<PathPoint> points{start};
        const std::vector<PathPoint> walk = search.WalkTo(cell);
        points.insert(points.end(), walk.begin(), walk.end());
        points.push_back(end);
        // The start can coincide with the first module centre, and an escalator landing is the
        // centre of its own cell, so repeats are normal here.
        return WithoutRepeats(std::move(points));
    };

    std::set<std::int32_t> served;
    for (const Structures::DoorLayout& d : plan.Doors) {
        const bool circA = IsCirculation(roomType(d.RoomA));
        const bool circB = IsCirculation(roomType(d.RoomB));
        // Only doors between a hall and something else matter; a door between two halls or two
        // units serves no unit from circulation.
        if (circA == circB)
            continue;
        const std::int32_t hall = circA ? d.RoomA : d.RoomB;
        const std::int32_t unit = circA ? d.RoomB : d.RoomA;
        if (unit < 0 || static_cast<std::size_t>(unit) >= plan.Rooms.size())
            continue;
        const Structures::RoomInfo& info = plan.Rooms[static_cast<std::size_t>(unit)];
        // The insert comes last, so only a room that qualifies is marked. The first such door
        // claims the room, which limits it to one corridor however many doors it has.
        if ((info.Tag < 0 && !IsTenant(info.Type)) || !served.insert(unit).second)
            continue;
        const std::int32_t h = d.Width / 2;
        const auto hallAt = [&](std::int32_t x, std::int32_t z) {
            return InGrid(plan, x, z) && plan.RoomAt(x, z) == hall;
        };
        GridPoint cell;
        // The door lies on the line between two cells, and the corridor must end on the hall's
        // side. For d.X = Module * 3 the choice is column 2 if it belongs to the hall, else column
        // 3.
        if (d.AlongZ) {
            cell.Z = (d.Z + h) / Module;
            cell.X = hallAt(d.X / Module - 1, cell.Z) ? d.X / Module - 1 : d.X / Module;
        } else {
            cell.X = (d.X + h) / Module;
            cell.Z = hallAt(cell.X, d.Z / Module - 1) ? d.Z / Module - 1 : d.Z / Module;
        }
        // A hall cut off from the start cell has no route, so its doors get neither a node nor a
        // corridor.
        if (!InGrid(plan, cell.X, cell.Z) || !search.Reached(plan.Index(cell.X, cell.Z)))
            continue;
        const PathPoint middle = d.AlongZ ? PathPoint{placement.OriginX + d.X, y, placement.OriginZ + d.Z + h}
                                          : PathPoint{placement.OriginX + d.X + h, y, placement.OriginZ + d.Z};
        sink.AddNode(NodeOf(middle, PathNodeKind::UnitDoor));
        AddPath(sink, PathEdgeKind::Corridor, UnitWidth, pathTo(plan.Index(cell.X, cell.Z), middle));
    }

    for (const GridPoint& target : targets) {
        if (!InGrid(plan, target.X, target.Z))
            continue;
        const std::int32_t cell = plan.Index(target.X, target.Z);
        if (!search.Reached(cell))
            continue;
        const PathPoint landing = ModuleCentre(placement, target.X, target.Z, y);
        sink.AddNode(NodeOf(landing, PathNodeKind::StairLanding));
        AddPath(sink, PathEdgeKind::Corridor, EscalatorFeedWidth, pathTo(cell, landing));
        // Recorded even when the path shrank to one point and no corridor was drawn, because the
        // end still lies on the storey's start.
        ends[{EscalatorCell(placement, target), storey}] = landing;
    }
}

} // namespace Kestrelmoor::WorldGen::Paths
