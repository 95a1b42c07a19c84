/*
 * Plans a walk through a generated tower and then steers the player along it, one phase per tick:
 * Build, Place, Walk, Finish. The static functions do the planning: they choose a tower, lay out
 * its stair flights, flood the stamped ground floor for a path to the door and join it all into
 * one list of points. Tick picks the phase from m_routeBuilt, m_placed and m_waypoint, which only
 * move forward. Head contacts add up during the walk and are judged at its end, while a failed
 * precondition, a stuck player or a spent time budget stops the run early through the verdict.
 */
#include "client/probes/StairsProbe.hpp"

#include <algorithm>
#include <cmath>
#include <deque>

#include <fmt/format.h>

#include "client/config/ClientOptions.hpp"
#include "client/probes/ProbeHost.hpp"
#include "client/probes/ProbeStatus.hpp"
#include "client/probes/ProbeSteering.hpp"
#include "core/IntMath.hpp"
#include "core/Log.hpp"
#include "core/Voxels/MaterialFlags.hpp"
#include "core/Voxels/MaterialRegistry.hpp"
#include "worldgen/structures/BuildingGeometry.hpp"
#include "worldgen/structures/BuildingModel.hpp"
#include "worldgen/structures/BuildingPlacement.hpp"
#include "worldgen/structures/BuildingStamper.hpp"
#include "worldgen/structures/FurnishingPlanner.hpp"
#include "worldgen/structures/RoomPlanner.hpp"
#include "worldgen/structures/StructurePopulator.hpp"
#include "worldgen/structures/ZoneParcelPlan.hpp"

namespace Kestrelmoor::Client::Probes {

namespace StairsProbeDetail {

using Core::Voxels::MaterialFlags;
using WorldGen::Structures::BuildingGeometry;
using WorldGen::Wfc::Direction;

// The flights walked: from storey 5 down to the ground floor.
constexpr std::int32_t FlightCount = 5;
// A waypoint counts as reached this close on the ground plane and in height.
constexpr float ReachedPlanar = 1.1f;
constexpr float ReachedHeight = 1.6f;
// The head test looks this far ahead of the feet, this far to either side.
constexpr float HeadLookAhead = 1.1f;
// The two side columns are 0.9 voxels apart, which keeps both within the 1.8 voxel width of the
// body.
constexpr float HeadSide = 0.45f;

std::int64_t FloorOf(float v)
{
    return Core::SaturatingFloor<std::int64_t>(static_cast<double>(v));
}

bool Flagged(std::uint16_t material, MaterialFlags flag)
{
    return Core::Voxels::HasFlag(Core::Voxels::MaterialRegistry::Get(material).Flags, flag);
}

std::string Tenths(const glm::vec3& p)
{
    return Decimals(p.x, 1) + "," + Decimals(p.y, 1) + "," + Decimals(p.z, 1);
}

std::string Whole(const glm::vec3& p)
{
    return WholeNumber(p.x) + "," + WholeNumber(p.y) + "," + WholeNumber(p.z);
}

// The lobby's standing rules over the model's ground floor (footprint-local cells).
class LobbyFloor {
public:
    // Keeps references to both arguments, so the model and the placement must outlive this object.
    LobbyFloor(const WorldGen::Structures::BuildingModel& model, const WorldGen::Structures::BuildingPlacement& p)
        : m_model(model),
          m_placement(p),
          m_base(static_cast<std::int64_t>(p.GroundY) + 1)
    {}

    bool Inside(std::int32_t x, std::int32_t z) const
    {
        return x >= 0 && z >= 0 && x < m_placement.Width && z < m_placement.Depth;
    }

    // Mixed coordinates: x and z are footprint-local and get the origin added here, while y is
    // already a world height.
    std::uint16_t At(std::int32_t x, std::int64_t y, std::int32_t z) const
    {
        return m_model.GetWorld(m_placement.OriginX + x, y, m_placement.OriginZ + z);
    }

    // Air and doors pass from the feet to the head.
    bool ColumnClear(std::int32_t x, std::int32_t z) const
    {
        if (!Inside(x, z))
            return false;
        // The floor layer itself is left out. With GroundY 64, m_base is 65 and the cells 66 to 72
        // must be free, seven in all.
        for (std::int64_t y = m_base + 1; y <= m_base + 7; ++y) {
            const std::uint16_t material = At(x, y, z);
            if (Flagged(material, MaterialFlags::Solid) && !Flagged(material, MaterialFlags::Door))
                return false;
        }
        return true;
    }

    bool CellStandable(std::int32_t x, std::int32_t z) const
    {
        return Inside(x, z) && Flagged(At(x, m_base, z), MaterialFlags::Walkable) && ColumnClear(x, z);
    }

    // A body two cells wide: the cell and its east neighbour. The walk puts the body's centre at
    // z + 0.5 and it is 1.8 voxels across, so it also reaches into the rows north and south: those
    // must be clear too, or a path along a wall or past a door frame cannot be walked.
    bool Standable(std::int32_t x, std::int32_t z) const
    {
        // ColumnClear is false outside the footprint, so cells on the first and last row and in
        // the last column are not standable. This also keeps the path off the footprint's edge
        // without a test of its own.
        return CellStandable(x, z) && CellStandable(x + 1, z) && ColumnClear(x, z - 1) && ColumnClear(x + 1, z - 1) &&
               ColumnClear(x, z + 1) && ColumnClear(x + 1, z + 1);
    }

    // Row by row: at a width of 48 the cell (5, 2) has index 2 * 48 + 5 = 101. LobbyPathByFlood
    // turns indices back into cells with % and / by the same width, so both must change together.
    // Only cells for which Inside holds have a valid index.
    std::size_t IndexOf(std::int32_t x, std::int32_t z) const
    {
        return static_cast<std::size_t>(z) * static_cast<std::size_t>(m_placement.Width) + static_cast<std::size_t>(x);
    }
    std::size_t CellCount() const
    {
        return static_cast<std::size_t>(m_placement.Width) * static_cast<std::size_t>(m_placement.Depth);
    }

private:
    const WorldGen::Structures::BuildingModel& m_model;
    const WorldGen::Structures::BuildingPlacement& m_placement;
    // World y of the floor layer that is walked on; the feet are one above it.
    std::int64_t m_base;
};

} // namespace StairsProbeDetail

StairsProbe::PlacementPtr StairsProbe::ChooseTower(const ZonePlacements& zones, float x, float z)
{
    using namespace StairsProbeDetail;
    // Zone cells are 256 voxels wide. Flooring, not truncation, puts x = -1 into zone -1 instead
    // of zone 0.
    const std::int64_t zx = Core::SaturatingFloor<std::int64_t>(static_cast<double>(x) / 256.0);
    const std::int64_t zz = Core::SaturatingFloor<std::int64_t>(static_cast<double>(z) / 256.0);
    PlacementPtr best;
    float bestDistance = 0.0f;
    for (std::int64_t dz = -ZoneReach; dz <= ZoneReach; ++dz)
        for (std::int64_t dx = -ZoneReach; dx <= ZoneReach; ++dx)
            for (const PlacementPtr& p : zones(zx + dx, zz + dz)) {
                if (p == nullptr || p->Ruined || p->Storeys < MinStoreys)
                    continue;
                // With the core in the entrance module there would be no lobby to cross between
                // the stair and the door.
                if (BuildingGeometry::CorePosition(p->ModulesX, p->ModulesZ) == p->EntranceModule())
                    continue;
                const float distance =
                    std::abs(static_cast<float>(p->OriginX) + static_cast<float>(p->Width) * 0.5f - x) +
                    std::abs(static_cast<float>(p->OriginZ) + static_cast<float>(p->Depth) * 0.5f - z);
                // The strict comparison keeps the earlier tower at equal distance, so the choice
                // depends only on the order of the loops and of each plan. Without any suitable
                // tower the result stays null.
                if (best == nullptr || distance < bestDistance) {
                    best = p;
                    bestDistance = distance;
                }
            }
    return best;
}

StairsProbe::Route StairsProbe::FlightPoints(const Placement& tower)
{
    using namespace StairsProbeDetail;
    const WorldGen::Structures::GridPoint core = BuildingGeometry::CorePosition(tower.ModulesX, tower.ModulesZ);
    // The descent line is given in the core's own axes; the mouth face decides how CoreLocal turns
    // it into the module. ApronCell uses the same face, so the last flight and the lobby path fit
    // together.
    const Direction mouth = BuildingGeometry::CoreMouthFace(tower, core.X, core.Z, 0, tower.Storeys);
    const float base = static_cast<float>(tower.GroundY + 1);
    Route route;
    const std::vector<BuildingGeometry::CorePoint> line = BuildingGeometry::CoreDescentLine(tower.StoreyHeight);
    // The same line is repeated for each storey, only shifted in height. With a storey height of
    // 8, f = 4 lies 32 above the ground-floor flight and f = 0 adds nothing. The points must stay
    // in descending order, since the lobby is appended after them.
    for (std::int32_t f = FlightCount - 1; f >= 0; --f)
        for (const BuildingGeometry::CorePoint& point : line) {
            const WorldGen::Structures::GridPoint local = BuildingGeometry::CoreLocal(mouth, point.A, point.B);
            // Modules are 24 voxels wide, and the added 0.5 puts the point in the middle of its
            // voxel.
            route.emplace_back(static_cast<float>(tower.OriginX + 24 * core.X + local.X) + 0.5f,
                               static_cast<float>(point.Y) + base + static_cast<float>(f * tower.StoreyHeight),
                               static_cast<float>(tower.OriginZ + 24 * core.Z + local.Z) + 0.5f);
        }
    return route;
}

StairsProbe::Cell StairsProbe::ApronCell(const Placement& tower)
{
    using namespace StairsProbeDetail;
    const WorldGen::Structures::GridPoint core = BuildingGeometry::CorePosition(tower.ModulesX, tower.ModulesZ);
    const Direction mouth = BuildingGeometry::CoreMouthFace(tower, core.X, core.Z, 0, tower.Storeys);
    const WorldGen::Structures::GridPoint local = BuildingGeometry::CoreLocal(mouth, 3, 11);
    return {24 * core.X + local.X, 24 * core.Z + local.Z};
}

StairsProbe::DoorPoints StairsProbe::DoorPointsOf(const Placement& tower)
{
    using namespace StairsProbeDetail;
    const WorldGen::Structures::GridPoint door = tower.EntranceDoorLocal();
    const Direction side = tower.EntranceSide;
    // For a door facing east or west the wall runs along z, so the offset along the opening goes
    // to z; otherwise it goes to x.
    const bool ew = side == Direction::East || side == Direction::West;
    const WorldGen::Structures::GridPoint out = BuildingGeometry::FaceDelta(side);
    const float base = static_cast<float>(tower.GroundY + 1);
    const auto ox = static_cast<float>(tower.OriginX);
    const auto oz = static_cast<float>(tower.OriginZ);
    DoorPoints points;
    // Two cells along the wall and two inward. A door at (10, 0) with the outward step (0, -1)
    // gives the inside cell (12, 2), the door point at 12.5, 0.5 and the outside point at 12.5,
    // -3.5, all relative to the origin.
    points.Inside = {door.X + (ew ? 0 : 2) - 2 * out.X, door.Z + (ew ? 2 : 0) - 2 * out.Z};
    // A cell stands for itself and its east neighbour, so the body's centre is a whole voxel along
    // in x but only half a voxel in z. FindStairsRoute places the lobby cells in the same way.
    points.InsidePoint = {ox + static_cast<float>(points.Inside.X) + 1.0f, base + 1.0f,
                          oz + static_cast<float>(points.Inside.Z) + 0.5f};
    points.Door = {ox + static_cast<float>(door.X) + (ew ? 0.5f : 2.5f), base + 1.0f,
                   oz + static_cast<float>(door.Z) + (ew ? 2.5f : 0.5f)};
    points.Outside = points.Door + glm::vec3(static_cast<float>(4 * out.X), 0.0f, static_cast<float>(4 * out.Z));
    return points;
}

// Straight runs shrink to every fourth cell: of ten cells in a line, indices 4 and 8 remain. The
// last cell, index 9, may be dropped because the route adds the inside door point, which is that
// same goal cell, right after the thinned path.
std::vector<StairsProbe::Cell> StairsProbe::ThinPath(const std::vector<Cell>& path)
{
    std::vector<Cell> kept;
    const std::size_t m = path.size();
    for (std::size_t j = 1; j < m; ++j) {
        const bool fourth = j % 4 == 0;
        if (j + 1 < m) {
            const Cell& a = path[j - 1];
            const Cell& b = path[j + 1];
            // A cell is on a straight piece when it is the midpoint of its neighbours. For (4,2),
            // (5,2), (6,2) the sum 10 equals 2 * 5; for the corner (4,2), (5,2), (5,3) the sum 9
            // does not.
            const bool straight = a.X + b.X == 2 * path[j].X && a.Z + b.Z == 2 * path[j].Z;
            if (straight && !fourth)
                continue;
        } else if (!fourth) {
            continue;
        }
        kept.push_back(path[j]);
    }
    return kept;
}

std::optional<std::vector<StairsProbe::Cell>>
StairsProbe::LobbyPathByFlood(const WorldGen::Structures::BuildingModel& model, const Placement& placement, Cell start,
                              Cell goal)
{
    const StairsProbeDetail::LobbyFloor floor(model, placement);
    // Standable includes the footprint test, so the two indices computed below are in range.
    if (!floor.Standable(start.X, start.Z) || !floor.Standable(goal.X, goal.Z))
        return std::nullopt;
    // The cell each reached cell was reached from (by index); the start maps to itself.
    constexpr std::size_t Unreached = static_cast<std::size_t>(-1);
    // Serves as the visited mark and as the way back. A cell is entered here when it is queued,
    // not when it is taken out, so it is queued at most once.
    std::vector<std::size_t> from(floor.CellCount(), Unreached);
    const std::size_t startIndex = floor.IndexOf(start.X, start.Z);
    const std::size_t goalIndex = floor.IndexOf(goal.X, goal.Z);
    from[startIndex] = startIndex;
    std::deque<Cell> queue{start};
    // Neighbour order decides between paths of equal length; changing it can change the route,
    // though not its length.
    constexpr std::array<std::array<std::int32_t, 2>, 4> Neighbours{{{0, -1}, {1, 0}, {0, 1}, {-1, 0}}};
    while (!queue.empty()) {
        const Cell cell = queue.front();
        queue.pop_front();
        if (floor.IndexOf(cell.X, cell.Z) == goalIndex) {
            std::vector<Cell> path;
            // Follows the predecessors from the goal and stops before the start, hence the
            // reversal below. When start and goal are the same cell, the path is empty but still
            // counts as found.
            for (std::size_t at = goalIndex; at != startIndex; at = from[at])
                path.push_back({static_cast<std::int32_t>(at % static_cast<std::size_t>(placement.Width)),
                                static_cast<std::int32_t>(at / static_cast<std::size_t>(placement.Width))});
            std::reverse(path.begin(), path.end());
            return path;
        }
        for (const auto& [dx, dz] : Neighbours) {
            const Cell next{cell.X + dx, cell.Z + dz};
            if (!floor.Inside(next.X, next.Z))
                continue;
            const std::size_t index = floor.IndexOf(next.X, next.Z);
            if (from[index] != Unreached || !floor.Standable(next.X, next.Z))
                continue;
            from[index] = floor.IndexOf(cell.X, cell.Z);
            queue.push_back(next);
        }
    }
    return std::nullopt;
}

std::optional<StairsProbe::Route> StairsProbe::FindStairsRoute(const ZonePlacements& zones, float x, float z,
                                                               std::string& reason)
{
    using namespace StairsProbeDetail;
    namespace S = WorldGen::Structures;
    // Each failure below leaves its text in reason, which Build reports as the failed
    // precondition.
    const PlacementPtr tower = ChooseTower(zones, x, z);
    if (tower == nullptr) {
        reason = "no \u22656-storey tower within 2 zones";
        return std::nullopt;
    }
    const S::GridPoint core = BuildingGeometry::CorePosition(tower->ModulesX, tower->ModulesZ);
    const Direction mouth = BuildingGeometry::CoreMouthFace(*tower, core.X, core.Z, 0, tower->Storeys);
    Core::LogLine(Tag, fmt::format("tower: {} {} storeys at ({},{}), core ({},{}) mouth {}",
                                   S::ToString(tower->Archetype), tower->Storeys, tower->OriginX, tower->OriginZ,
                                   core.X, core.Z, WorldGen::Wfc::ToString(mouth)));
    Route route = FlightPoints(*tower);

    // The lobby is stamped with its rooms and furnishings, so the flood goes around whatever
    // stands on the ground floor. It works on this model and does not need the tower's chunks to
    // be loaded.
    const S::BuildingModel model = S::BuildingStamper::Stamp(
        *tower, S::FurnishingPlanner::Furnish(*tower, S::RoomPlanner::Plan(*tower)), tower->Ruined, StampDanger);
    const DoorPoints door = DoorPointsOf(*tower);
    // Runs from the foot of the stair to the cell inside the door, in footprint-local cells. The
    // ascending walk uses the same path, as Build reverses the finished route.
    const std::optional<std::vector<Cell>> path = LobbyPathByFlood(model, *tower, ApronCell(*tower), door.Inside);
    if (!path) {
        reason = "no walkable ground path from the core apron to the entrance door";
        return std::nullopt;
    }
    const float base = static_cast<float>(tower->GroundY + 1);
    for (const Cell& cell : ThinPath(*path))
        route.emplace_back(static_cast<float>(tower->OriginX + cell.X) + 1.0f, base + 1.0f,
                           static_cast<float>(tower->OriginZ + cell.Z) + 0.5f);
    // These three points are added after thinning, so the walk always goes through the door
    // opening and ends outside.
    route.push_back(door.InsidePoint);
    route.push_back(door.Door);
    route.push_back(door.Outside);
    reason.clear();
    return route;
}

std::optional<StairsProbe::Route>
StairsProbe::FindStairsRoute(const WorldGen::Structures::StructurePopulator& structures, float x, float z,
                             std::string& reason)
{
    // Adapts the populator to the zone lookup of the other overload. A zone without an entry or a
    // plan counts as empty instead of failing the search. The reference capture is sound because
    // the lookup is used only during this call.
    const ZonePlacements zones = [&structures](std::int64_t zx, std::int64_t zz) {
        const auto entry = structures.GetZoneEntry(zx, zz);
        if (entry == nullptr || entry->Plan == nullptr)
            return std::vector<PlacementPtr>{};
        return entry->Plan->Placements;
    };
    return FindStairsRoute(zones, x, z, reason);
}

bool StairsProbe::ProbeHeadBlockedAhead(const SolidQuery& solid, const glm::vec3& feet, const glm::vec3& target)
{
    using namespace StairsProbeDetail;
    if (!solid)
        return false;
    const float dx = target.x - feet.x;
    const float dz = target.z - feet.z;
    const float squared = dx * dx + dz * dz;
    // Closer than 0.01 voxels on the ground plane there is no usable direction, and the division
    // below would be by nearly zero.
    if (squared < 0.0001f)
        return false;
    const float length = std::sqrt(squared);
    const float ux = dx / length;
    const float uz = dz / length;
    // The unit direction turned by a quarter, used to step to either side of the body.
    const float sx = -uz;
    const float sz = ux;
    const std::int64_t fy = FloorOf(feet.y);
    for (const float side : {-HeadSide, HeadSide}) {
        // Heading along +x from (10.5, 20.2), the two samples are (11.6, 19.75) and (11.6, 20.65),
        // so the columns (11, 19) and (11, 20) are tested.
        const std::int64_t cx = FloorOf(feet.x + HeadLookAhead * ux + side * sx);
        const std::int64_t cz = FloorOf(feet.z + HeadLookAhead * uz + side * sz);
        // With the feet at y 66, low covers 66 to 68 and high covers 69 to 73. A solid voxel in
        // low means a wall or a step, which blocks the body rather than the head.
        bool low = false;
        for (std::int64_t y = fy; y <= fy + 2 && !low; ++y)
            low = solid(cx, y, cz);
        bool high = false;
        for (std::int64_t y = fy + 3; y <= fy + 7 && !high; ++y)
            high = solid(cx, y, cz);
        // Each side is judged by itself: a wall on the left does not hide a low ceiling on the
        // right.
        if (high && !low)
            return true;
    }
    return false;
}

std::vector<std::string> StairsProbe::SurroundingsRows(const SolidQuery& solid, const glm::vec3& feet,
                                                       const glm::vec3& target)
{
    using namespace StairsProbeDetail;
    std::vector<std::string> rows;
    const float dx = target.x - feet.x;
    const float dz = target.z - feet.z;
    const float squared = dx * dx + dz * dz;
    // Written as a negated comparison, so a NaN distance also returns no rows.
    if (!solid || !(squared > 0.0001f))
        return rows;
    const float length = std::sqrt(squared);
    const std::int64_t fy = FloorOf(feet.y);
    for (int i = 0; i < 3; ++i) {
        const std::int64_t cx = FloorOf(feet.x + dx / length * static_cast<float>(i));
        const std::int64_t cz = FloorOf(feet.z + dz / length * static_cast<float>(i));
        std::string cells;
        // Nine characters from the voxel under the feet upward: the second is at foot height, and
        // the fifth is the first of the head range in ProbeHeadBlockedAhead. Open ground reads
        // "X........".
        for (std::int64_t j = -1; j <= 7; ++j)
            cells += solid(cx, fy + j, cz) ? 'X' : '.';
        rows.push_back(fmt::format("  ahead {}: ({},{}..{},{}) rows [{}]", i, cx, fy - 1, fy + 7, cz, cells));
    }
    return rows;
}

std::int32_t StairsProbe::RouteSize() const
{
    return m_route ? static_cast<std::int32_t>(m_route->size()) : 0;
}

// Closes the window only when State returns true. Callers return right afterwards, as none of the
// phase flags changes here.
void StairsProbe::Stop(ProbeHost& host, ProbeVerdict::Kind kind, const std::string& what, int exitCode)
{
    if (m_verdict.State(host, Tag, kind, what, exitCode, ProbeVerdict::Stream::Err))
        host.CloseWindow();
}

void StairsProbe::Tick(ProbeHost& host, ProbeStatus& status, Body& body, Drive& drive)
{
    const double now = host.Now();
    if (!m_verdict.TickGoesOn(host, drive.MoveInput, drive.CloseAt))
        return;
    m_mode = host.Options().AutoStairsMode;
    // Checked before the phases, so the time spent waiting in Build and Place counts against the
    // budget too. A completed walk is exempt and keeps its result while the window is still open.
    if (!m_complete && now > Budget) {
        Stop(host, ProbeVerdict::Kind::Fail,
             fmt::format("route incomplete within {} s (placed={}, waypoint {}/{}, headContacts={})",
                         WholeNumber(Budget), TrueFalse(m_placed), m_waypoint, RouteSize(), m_headContacts),
             3);
        return;
    }
    // Every phase returns, so at most one runs per tick and its effects are seen by the next one.
    if (!m_routeBuilt) {
        Build(host, status, body, now);
        return;
    }
    if (!m_route)
        return;
    if (!m_placed) {
        Place(host, status, body, drive, now);
        return;
    }
    // m_waypoint is one past the last index once the final point is reached; Finish then runs on
    // the following tick.
    if (m_waypoint < RouteSize()) {
        Walk(host, status, body, drive, now);
        return;
    }
    if (!m_complete)
        Finish(host, status, drive, now);
}

void StairsProbe::Build(ProbeHost& host, ProbeStatus& status, Body& body, double now)
{
    using namespace StairsProbeDetail;
    // Until the world parts exist, the clock is synced and any goto has happened, Build returns
    // without setting m_routeBuilt and is tried again on the next tick.
    const RouteFinder routes = body.Routes();
    if (!routes)
        return;
    const bool online = host.Options().Online();
    if (online && (!host.Joined() || !body.ClockSynced()))
        return;
    // The tower is searched around the player's feet, so the route has to wait until 3 seconds
    // after the goto teleport. Earlier, it could be chosen around the old position.
    if (host.Options().Goto) {
        const std::optional<double> gotoAt = body.GotoAt();
        if (!gotoAt || now - *gotoAt < 3.0)
            return;
    }
    const glm::vec3 feet = host.PlayerFeet();
    std::string reason;
    std::optional<Route> route = routes(feet.x, feet.z, reason);
    if (!route) {
        Stop(host, ProbeVerdict::Kind::PreconditionFail, reason, 5);
        return;
    }
    // The route is always planned downward. Reversed, it starts outside the door and ends at the
    // top of the stair.
    if (host.Options().AutoStairsMode == "ascend")
        std::reverse(route->begin(), route->end());
    m_route = std::move(route);
    const std::int32_t n = RouteSize();
    Core::LogLine(Tag, fmt::format("route built: {} waypoints, start ({}), end ({})", n, Tenths(m_route->front()),
                                   Tenths(m_route->back())));
    status.SetStep(2, fmt::format("PLACING AT ROUTE START ({} WAYPOINTS) - AWAITING STREAM", n));
    // Flying lasts until Place has verified the position, so that walking physics do not carry the
    // player off the start point while the area loads.
    if (!body.Flying())
        body.SetFlying(true);
    if (online && host.Joined())
        ProbeSteering::SendTeleportRequest(host, m_route->front());
    host.TeleportPlayer(m_route->front());
    m_routeBuilt = true;
    m_routeBuiltAt = now;
}

void StairsProbe::Place(ProbeHost& host, ProbeStatus& status, Body& body, Drive& drive, double now)
{
    const glm::vec3& p = m_route->front();
    const double t = now - m_routeBuiltAt;
    // Both waits count from the moment the route was built, not one after the other. If loading
    // takes 60 s, the 45 s for settling are already over, and an offset above 4 voxels then fails
    // at once.
    if (body.LoadingFreeze() && t < StreamWait) {
        status.SetDetail("STREAMING DESTINATION CHUNKS...");
        return;
    }
    const glm::vec3 feet = host.PlayerFeet();
    // Only the ground plane is compared; the height is not part of this check.
    const float off = std::max(std::abs(feet.x - p.x), std::abs(feet.z - p.z));
    if ((off > PlacementReach || body.LoadingFreeze()) && t < SettleWait) {
        status.SetDetail("POSITION SETTLING (" + Decimals(off, 1) + " VOX OFF)");
        return;
    }
    if (off > PlacementReach) {
        Stop(host, ProbeVerdict::Kind::PreconditionFail, "placement is " + Decimals(off, 1) + " voxels off", 5);
        return;
    }
    m_placed = true;
    body.SetFlying(false);
    // The player already stands at point 0, so the walk heads for point 1.
    m_waypoint = 1;
    // Starts the stuck timer. Left at 0, it would count the whole waiting time as lack of
    // progress.
    m_lastProgressAt = now;
    drive.ShotRequested = host.Options().ScreenshotPath.has_value();
    std::string mode = m_mode;
    std::transform(mode.begin(), mode.end(), mode.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    status.SetStep(3, "POSITION VERIFIED - WALKING THE " + mode + " LINE");
}

void StairsProbe::Walk(ProbeHost& host, ProbeStatus& status, Body& body, Drive& drive, double now)
{
    using namespace StairsProbeDetail;
    const glm::vec3 target = (*m_route)[static_cast<std::size_t>(m_waypoint)];
    const glm::vec3 feet = host.PlayerFeet();
    status.SetDetail(fmt::format("WAYPOINT {}/{} ({}) HEAD CONTACTS {}", m_waypoint, RouteSize() - 1, Whole(target),
                                 m_headContacts));
    // Set again on each walking tick from the current feet and camera yaw, so a drift off the line
    // corrects itself.
    drive.MoveInput = ProbeSteering::InputToward(feet, target, host.CameraYaw());
    const SolidQuery world = body.World();
    // Both conditions are needed: being stopped sideways may just be a wall, and a low voxel ahead
    // does not matter while the body still moves. The count goes up on every tick of contact, so
    // one spot can add many.
    if (body.SidewaysBlocked() && ProbeHeadBlockedAhead(world, feet, target)) {
        ++m_headContacts;
        Core::LogErrorLine(
            Tag, fmt::format("HEAD CONTACT #{} at ({}) toward ({})", m_headContacts, Tenths(feet), Whole(target)));
    }
    const float dx = target.x - feet.x;
    const float dz = target.z - feet.z;
    // Height must match as well, because the flights lie above one another: a point one storey
    // away has the same x and z.
    if (std::sqrt(dx * dx + dz * dz) < ReachedPlanar && std::abs(feet.y - target.y) < ReachedHeight) {
        ++m_waypoint;
        m_lastProgressAt = now;
        return;
    }
    if (now - m_lastProgressAt > StuckSeconds) {
        // Does not go through Stop, since the surroundings rows have to be printed between the
        // verdict and the closing of the window.
        const bool stated = m_verdict.State(
            host, Tag, ProbeVerdict::Kind::Fail,
            fmt::format("NOT PROGRESSING: stuck at ({}) short of waypoint {} ({}) for {} s (headContacts={})",
                        Tenths(feet), m_waypoint, Whole(target), WholeNumber(StuckSeconds), m_headContacts),
            3, ProbeVerdict::Stream::Err);
        if (!stated)
            return;
        for (const std::string& row : SurroundingsRows(world, feet, target))
            Core::LogErrorLine(Tag, row);
        host.CloseWindow();
    }
}

void StairsProbe::Finish(ProbeHost& host, ProbeStatus& status, Drive& drive, double now)
{
    // Contacts do not end the walk when they happen; the player goes on to the end so that the
    // message gives the total for the whole route.
    if (m_headContacts > 0) {
        Stop(host, ProbeVerdict::Kind::Fail,
             fmt::format("route completed but with {} head-voxel contacts (descent envelope violated)", m_headContacts),
             3);
        return;
    }
    // Ends the budget check and keeps Finish from running again on the next tick.
    m_complete = true;
    status.SetStep(5, "ROUTE COMPLETE, 0 HEAD CONTACTS - PASS");
    m_verdict.State(
        host, Tag, ProbeVerdict::Kind::Pass,
        fmt::format("walked the full {} route ({} waypoints) with 0 head-voxel contacts", m_mode, RouteSize()), 0,
        ProbeVerdict::Stream::Out);
    drive.ShotRequested = host.Options().ScreenshotPath.has_value();
    // Closing 3 seconds later leaves the shell time for the screenshot requested above.
    drive.CloseAt = now + 3.0;
}

bool StairsProbe::ReportAtClose(std::int32_t captures) const
{
    // Finish sets m_complete only after a walk without head contacts, so this flag alone decides
    // the result.
    if (m_complete) {
        Core::LogLine(Tag, fmt::format("result: PASS - {} complete, {} head contacts ({} captures)", m_mode,
                                       m_headContacts, captures));
        return true;
    }
    Core::LogLine(Tag, fmt::format("result: FAIL - route incomplete (waypoint {}/{}, headContacts={})", m_waypoint,
                                   RouteSize(), m_headContacts));
    return false;
}

} // namespace Kestrelmoor::Client::Probes
