#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "client/probes/ProbeVerdict.hpp"
#include "worldgen/structures/GridPoint.hpp"

namespace Kestrelmoor::WorldGen::Structures {
class BuildingModel;
class BuildingPlacement;
class StructurePopulator;
} // namespace Kestrelmoor::WorldGen::Structures

namespace Kestrelmoor::Client::Probes {

class ProbeHost;
class ProbeStatus;

// The stairs probe (--auto-stairs [descend|ascend]): picks the nearest tower of six or more
// storeys, plans a walk from storey 5 down the core stair, across the lobby and out of the main
// door (or the same walk backwards), places the player at its start and steers it from point to
// point with the ordinary movement input. Whenever the player is stopped sideways while the
// voxels ahead at head height are solid and those at body height free, the stair has hit the
// head: the run passes only when the whole walk has no such contact. Ticked once per fixed step
// while the option is set and a world is built; it also runs offline. Main thread.
class StairsProbe {
public:
    using Placement = WorldGen::Structures::BuildingPlacement;
    using PlacementPtr = std::shared_ptr<const Placement>;
    using Cell = WorldGen::Structures::GridPoint;
    // Points in world voxels, y the feet height.
    using Route = std::vector<glm::vec3>;
    // The placements of a zone cell's plan, in plan order.
    using ZonePlacements = std::function<std::vector<PlacementPtr>(std::int64_t zx, std::int64_t zz)>;
    // Whether a world voxel is solid; empty when there is no world to ask.
    using SolidQuery = std::function<bool(std::int64_t x, std::int64_t y, std::int64_t z)>;
    // The route from the feet's column, or none with the reason.
    using RouteFinder = std::function<std::optional<Route>(float x, float z, std::string& reason)>;

    static constexpr const char* Tag = "autostairs";
    // Seconds of the application clock by which the walk must be complete.
    static constexpr double Budget = 300.0;
    // How long the placement may wait for the area to load, and for the position to settle.
    static constexpr double StreamWait = 150.0;
    static constexpr double SettleWait = 45.0;
    // The placement's reach (the larger planar offset, voxels).
    static constexpr float PlacementReach = 4.0f;
    // No waypoint reached for this long ends the walk.
    static constexpr double StuckSeconds = 25.0;
    static constexpr std::int32_t MinStoreys = 6;
    static constexpr std::int32_t ZoneReach = 2;
    // The danger the lobby's model is stamped with.
    static constexpr std::int32_t StampDanger = 500;
    // The ground-floor walk's tail: the cell two in from the door, the door and 4 voxels outside.
    struct DoorPoints {
        Cell Inside;
        glm::vec3 InsidePoint{0.0f};
        glm::vec3 Door{0.0f};
        glm::vec3 Outside{0.0f};
    };

    // The tower nearest (x, z) by the sum of its centre's offsets over the 5 x 5 zone cells
    // around: not ruined, six storeys or more, its core away from its entrance module. Ties go to
    // the first met (zone rows from the north, then columns from the west, then plan order).
    static PlacementPtr ChooseTower(const ZonePlacements& zones, float x, float z);
    // The descend-order route of the tower nearest the feet: five flights down the core stair
    // from storey 5, the lobby crossing and the way out; none with the reason.
    static std::optional<Route> FindStairsRoute(const WorldGen::Structures::StructurePopulator& structures, float x,
                                                float z, std::string& reason);
    static std::optional<Route> FindStairsRoute(const ZonePlacements& zones, float x, float z, std::string& reason);
    // The five flights of a tower: storey 5 at the top of the core stair down to the ground floor.
    static Route FlightPoints(const Placement& tower);
    static DoorPoints DoorPointsOf(const Placement& tower);
    // The core's apron cell on the ground floor (footprint-local), where the last flight ends.
    static Cell ApronCell(const Placement& tower);
    // Breadth-first across the ground floor of a model between two footprint-local cells, each
    // cell standing for a two-cell-wide body (the cell and its east neighbour): the path without
    // the start, ending with the goal; none when either end is not standable or they do not meet.
    static std::optional<std::vector<Cell>> LobbyPathByFlood(const WorldGen::Structures::BuildingModel& model,
                                                             const Placement& placement, Cell start, Cell goal);
    // The cells of a lobby path the walk steers by: every turn and every fourth cell, never the
    // first, the last only on a multiple of four.
    static std::vector<Cell> ThinPath(const std::vector<Cell>& path);
    // Whether the stair ahead of the feet toward the target would meet the head: at either side of
    // the body 1.1 voxels ahead, a solid voxel 3 to 7 above the feet with the three below free.
    static bool ProbeHeadBlockedAhead(const SolidQuery& solid, const glm::vec3& feet, const glm::vec3& target);
    // The three "ahead" rows of the stuck dump (the own column, then one and two voxels toward the
    // target); none without a world or a direction.
    static std::vector<std::string> SurroundingsRows(const SolidQuery& solid, const glm::vec3& feet,
                                                     const glm::vec3& target);

    // What the probe reads of the player and the world, and does to them, beyond the ProbeHost.
    class Body {
    public:
        virtual ~Body() = default;
        // Empty while the world parts are missing.
        virtual RouteFinder Routes() const = 0;
        // The verified world when there is one, else the chunk source; empty without either.
        virtual SolidQuery World() const = 0;
        virtual bool Flying() const = 0;
        // On: fly mode 1 (kept when already flying). Off: walking physics with noclip off.
        virtual void SetFlying(bool on) = 0;
        // The last movement step was stopped along x or z.
        virtual bool SidewaysBlocked() const = 0;
        virtual bool ClockSynced() const = 0;
        virtual bool LoadingFreeze() const = 0;
        // With --goto: the clock time of the shell's goto teleport, none until it was made.
        virtual std::optional<double> GotoAt() const = 0;
    };

    // What the probe drives through the shell, written on every tick.
    struct Drive {
        std::array<float, 2> MoveInput{};
        double CloseAt = std::numeric_limits<double>::max();
        bool ShotRequested = false;
    };

    // One tick at the host's time.
    void Tick(ProbeHost& host, ProbeStatus& status, Body& body, Drive& drive);
    // At window close: the result line; whether the walk passed.
    bool ReportAtClose(std::int32_t captures) const;

    // Placed and walking, not yet complete: the walking captures run.
    bool Walking() const { return m_placed && !m_complete; }
    const std::optional<Route>& StairsRoute() const { return m_route; }
    bool RouteBuilt() const { return m_routeBuilt; }
    bool Placed() const { return m_placed; }
    bool Complete() const { return m_complete; }
    std::int32_t Waypoint() const { return m_waypoint; }
    std::int32_t HeadContacts() const { return m_headContacts; }
    const ProbeVerdict& Verdict() const { return m_verdict; }

private:
    void Build(ProbeHost& host, ProbeStatus& status, Body& body, double now);
    void Place(ProbeHost& host, ProbeStatus& status, Body& body, Drive& drive, double now);
    void Walk(ProbeHost& host, ProbeStatus& status, Body& body, Drive& drive, double now);
    void Finish(ProbeHost& host, ProbeStatus& status, Drive& drive, double now);
    // States the verdict (the line on standard error) and closes the window.
    void Stop(ProbeHost& host, ProbeVerdict::Kind kind, const std::string& what, int exitCode);
    std::int32_t RouteSize() const;

    std::string m_mode = "descend";
    std::optional<Route> m_route;
    bool m_routeBuilt = false;
    double m_routeBuiltAt = 0.0;
    bool m_placed = false;
    bool m_complete = false;
    std::int32_t m_waypoint = 0;
    std::int32_t m_headContacts = 0;
    double m_lastProgressAt = 0.0;
    ProbeVerdict m_verdict;
};

} // namespace Kestrelmoor::Client::Probes
