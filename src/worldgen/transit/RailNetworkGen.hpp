#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/Worlds/VoxelCoord.hpp"
#include "simulation/RailStation.hpp"
#include "worldgen/outdoor/CityInfo.hpp"
#include "worldgen/outdoor/ColumnSample.hpp"
#include "worldgen/outdoor/OutdoorWorld.hpp"
#include "worldgen/seams/ConcurrentTable.hpp"
#include "worldgen/seams/IRailNetwork.hpp"
#include "worldgen/seams/IStructureClearance.hpp"
#include "worldgen/seams/OrganicOverlay.hpp"
#include "worldgen/streets/CityStreetPlan.hpp"
#include "worldgen/structures/BuildingPlacement.hpp"
#include "worldgen/structures/RailCutout.hpp"
#include "worldgen/transit/DeckHump.hpp"
#include "worldgen/transit/DeckProfileBuild.hpp"
#include "worldgen/transit/RailHostStop.hpp"
#include "worldgen/transit/RailLines.hpp"
#include "worldgen/transit/RailRect.hpp"
#include "worldgen/transit/RouteArc.hpp"
#include "worldgen/transit/RouteGeom.hpp"
#include "worldgen/transit/RouteProfile.hpp"
#include "worldgen/transit/RouteStop.hpp"

namespace Kestrelmoor::WorldGen::Transit {

// The rail network of one generated world: it owns the line plan and the memo tables of every
// rail computation and answers the station queries, the geometry of every line edge, the deck
// levels of hubs, halts and stops, the corner arcs and the area scans. Shared by every generator,
// the client and the map, from any thread. It is also a clearance source of the structures stage:
// buildings and trees keep below its decks and off its stations.
//
// One plain lock guards all memo tables; nothing is computed while it is held (computations call
// other memoised operations and the line plan, which has its own lock). A value is computed
// outside the lock and stored under it only when the key is still absent, and the stored value is
// what every caller gets: geometries are compared by the identity of their leg arrays, so two
// racing callers must end up with the very same object.
class RailNetworkGen final : public Seams::IRailNetwork, public Seams::IStructureClearance {
public:
    using LegList = std::shared_ptr<const std::vector<RouteLeg>>;
    using GeomList = std::shared_ptr<const std::vector<RouteGeomPtr>>;
    using PlacementList = std::shared_ptr<const std::vector<std::shared_ptr<const Structures::BuildingPlacement>>>;
    // The buildings of a zone cell, in their plan's order (null counts as none).
    using ZoneBuildings = std::function<PlacementList(std::int64_t zx, std::int64_t zz)>;
    using StopList = std::shared_ptr<const std::vector<RouteStop>>;
    using HostSpecList = std::shared_ptr<const std::vector<RailHostSpec>>;
    // The stop box of an interchange another route's plan implies, and the crossing it serves.
    struct InterchangeBox {
        std::int64_t CrossX = 0;
        std::int64_t CrossZ = 0;
        RailRect Box;

        friend bool operator==(const InterchangeBox&, const InterchangeBox&) = default;
    };
    using BoxList = std::shared_ptr<const std::vector<InterchangeBox>>;
    using ProfilePtr = std::shared_ptr<const RouteProfile>;
    using HumpList = std::shared_ptr<const std::vector<DeckHump>>;
    // One span of a bridge run on a leg: the run's first and last deck point A0..A1 (shared by
    // every span of the run) and the two towers that carry this span.
    struct BridgeSpan {
        std::int32_t Leg = 0;
        std::int64_t A0 = 0;
        std::int64_t A1 = 0;
        std::int64_t TowerA = 0;
        std::int64_t TowerB = 0;

        std::string ToString() const;

        friend bool operator==(const BridgeSpan&, const BridgeSpan&) = default;
    };
    using SpanList = std::shared_ptr<const std::vector<BridgeSpan>>;
    // Receives the trace of one profile attempt (a header line and its sample lines).
    using ProfileTraceSink = std::function<void(const std::string& block)>;
    // What a full profile meets of other routes, in the order it meets them.
    struct ProfileMeetings {
        std::vector<ProfileCrossing> Crossings;
        std::vector<ProfileParallel> Parallels;
    };
    // What ConflictsWithEarlierStop is given for a stop that serves no crossing.
    static constexpr std::int64_t NoCrossing = std::numeric_limits<std::int64_t>::min();

    // A leg's free end runs this far past its station.
    static constexpr std::int64_t Overrun = 104;
    // Stop planning: the stop window's half length and the spare at the leg's ends, the distance
    // kept from end anchors, from hubs and between stops on a leg, and the stop box.
    static constexpr std::int64_t StopWindowHalf = 80;
    static constexpr std::int64_t StopLegSpare = 32;
    static constexpr std::int64_t StopEndDistance = 1970;
    static constexpr std::int64_t StopHubDistance = 523;
    static constexpr std::int64_t StopSpacing = 224;
    static constexpr std::int64_t StopBoxAlong = 106;
    static constexpr std::int64_t StopBoxAcross = 49;
    static constexpr std::int64_t InterchangeLead = 96;
    static constexpr std::int32_t StopMaxAboveGround = 48;
    static constexpr std::int64_t PinLevelRun = 170;
    static constexpr std::int64_t PinEndSlack = 291;
    static constexpr std::int64_t PinStopSlack = 170;
    static constexpr std::int64_t TownStopReach = 1536;
    static constexpr std::size_t MaxCrossingStops = 2;
    static constexpr std::size_t MaxTownStops = 4;
    static constexpr std::size_t MaxHostStops = 2;
    // A host building keeps this much beside the track band, and is at least this long.
    static constexpr std::int64_t HostBandHalf = 27;
    static constexpr std::int64_t HostFacadeSpare = 8;
    static constexpr std::int64_t HostMinLength = 136;
    static constexpr std::int32_t HostCoreHalfWidth = 26;
    static constexpr std::uint64_t HostPermille = 800;
    // BuildingAt looks this far for buildings, and a footprint counts this far out.
    static constexpr std::int64_t BuildingSearch = 128;
    static constexpr std::int64_t BuildingMargin = 1;
    // A town anchor sharing an X or Z with its parent's moves this far.
    static constexpr std::int64_t TownNudge = 64;
    static constexpr std::int64_t SampleGrid = 64;
    static constexpr std::int64_t HumpShoulder = 12;
    // StationsNear never scans further than this many blocks from the point's own block.
    static constexpr std::int64_t NearBlocks = 32;
    static constexpr std::int64_t PlatformOffset = 18;
    // The survey rectangle around a platform centre and the column pitch.
    static constexpr std::int64_t SurveyAlong = 355;
    static constexpr std::int64_t SurveyAcross = 272;
    static constexpr std::int64_t SurveyPitch = 16;
    static constexpr std::int32_t SurveyWaterClearance = 16;
    static constexpr std::int32_t SurveyDeckRise = 20;
    // Town branches that can reach a block start at most this far outside it.
    static constexpr std::int64_t BranchReach = 33280;

    // The result of LGrammar: the legs, the sides at both ends and the platform axes of the ends.
    struct LShape {
        std::vector<RouteLeg> Legs;
        std::int32_t SideF = 0;
        std::int32_t SideS = 0;
        bool FirstAlongX = false;
        bool LastAlongX = false;
    };

    // A null outdoor world is an argument error naming "outdoor".
    explicit RailNetworkGen(std::shared_ptr<const Outdoor::OutdoorWorld> outdoor);

    RailNetworkGen(const RailNetworkGen&) = delete;
    RailNetworkGen& operator=(const RailNetworkGen&) = delete;

    // ---- Delegates, each set once by the world composition before any chunk is generated.

    // A second assignment is a logic error. The network reaches the composition as a const part
    // of its world, so binding is the one change it allows; nothing may ask the network while it
    // is bound.
    void SetPlacementsOfZone(ZoneBuildings placements) const;
    void SetRailHostCandidatesOfZone(ZoneBuildings candidates) const;
    const ZoneBuildings& PlacementsOfZone() const { return m_placementsOfZone; }
    // The route whose profile builds are traced: its order written "BlockX,BlockZ,Dir" (none:
    // no trace). The blocks go to the sink, standard output when none is given. Set once.
    void SetProfileTrace(std::optional<std::string> order, ProfileTraceSink sink = {}) const;
    const ZoneBuildings& RailHostCandidatesOfZone() const { return m_hostCandidatesOfZone; }

    // ---- Stations and routes.

    std::vector<Simulation::RailStation> StationsNear(std::int64_t x, std::int64_t z,
                                                      std::int64_t radius) const override;
    std::optional<Simulation::RailStation> StationById(std::int32_t id) const override;
    // The routes of the station's line (for a town halt also those of its own branch and of the
    // branches hanging off it); one shared empty array when the id names no line.
    Seams::RailRouteList RoutesFrom(std::int32_t stationId) const override;
    std::vector<Simulation::RailRoute> RoutesInBox(std::int64_t minX, std::int64_t minZ, std::int64_t maxX,
                                                   std::int64_t maxZ) const override;
    // The rectangle of a route's waypoints, without margin; (largest, largest, smallest, smallest)
    // for a route without any. Memoised by the waypoint array itself: route ids keep only 13 bits
    // of each coordinate, so two routes far apart can share one.
    RailRect RouteBounds(const Simulation::RailRoute& route) const;
    // The line a geometry belongs to; null when none.
    RailLinePtr LineForGeom(const RouteGeom& geom) const;
    std::optional<Simulation::RailStation> BuildStation(std::int64_t bx, std::int64_t bz, const RailLine& line,
                                                        std::int32_t slot) const;
    std::optional<Simulation::RailStation> BuildTownStation(std::int64_t tx, std::int64_t tz) const;
    // The platform centre of a half at a level: 18 towards its side at F, away from it at S.
    static Core::Worlds::VoxelCoord PlatformCenter(const StationHalf& half, std::int32_t level, bool atF);
    // The slot of the line in the city's line list; 0 when the city does not list it.
    std::int32_t SlotAt(std::int64_t bx, std::int64_t bz, const RailLine& line) const;

    // ---- Route composition.

    // The train services of a line: for city lines one per run of present, kept edges that meet
    // at equal levels; one at most for a cross-country line or a town branch. Memoised by the
    // line's kind and first two cities (line ids repeat every 8192 blocks).
    Seams::RailRouteList ComposeAny(const RailLine& line) const;
    Seams::RailRouteList ComposeLine(const RailLine& line) const;
    Seams::RailRouteList ComposeTownBranch(const RailLine& line) const;
    Seams::RailRouteList ComposeCrossCountry(const RailLine& line) const;
    // One route from a run of edges of a line (their geometries and directions by edge index);
    // closed: the run is the whole circle.
    Simulation::RailRoute FlushSegment(const RailLine& line, std::span<const RouteGeomPtr> geoms,
                                       const std::vector<bool>& forward, std::span<const std::int32_t> run,
                                       bool closed) const;
    // The edge is dropped from service: at one of its ends it meets the neighbouring edge of its
    // line at another level, and that edge is earlier.
    bool EdgeCulled(const RouteGeom& geom) const;
    bool CulledAt(const RouteGeom& geom, bool atF) const;
    // Trains end at that end of the edge.
    bool IsServiceTerminus(const RouteGeom& geom, bool atF) const;
    bool ComputeServiceTerminus(const RouteGeom& geom, bool atF) const;
    // The neighbouring edge of the same city line at one end, and whether its F end touches.
    struct Adjacent {
        RouteGeomPtr Geom;
        bool AtF = false;
    };
    Adjacent AdjacentEdge(const RouteGeom& geom, bool atF) const;
    // The deck level of a geometry at one end.
    std::int32_t EndLevel(const RouteGeom& geom, bool atF) const;
    // One end of an edge as the end-of-service rules see it: whether the line plan ends the line
    // there, the edge's order and level there, and the neighbouring edge's (none: no neighbour).
    struct EndMeeting {
        bool Terminus = false;
        RouteOrder Order;
        std::int32_t Level = 0;
        std::optional<std::pair<RouteOrder, std::int32_t>> Neighbour;
    };
    EndMeeting MeetingAt(const RouteGeom& geom, bool atF, const Adjacent& adjacent) const;
    // Of two edges meeting at a city at different levels, the later one is dropped.
    static bool CulledAtEnd(const EndMeeting& end);
    // Trains end there when the line does, when no neighbour continues at the same level, or
    // (none returned) when the neighbour is dropped.
    static std::optional<bool> TerminusAtEnd(const EndMeeting& end);

    // ---- Geometry.

    // The edge of a city line between block (x, z) and its neighbour east (alongX) or south. The
    // geometry lookups answer with the network's own stored pointer, valid while the network
    // lives: a caller that only looks copies nothing, which every thread would write.
    const RouteGeomPtr& EdgeGeomFor(std::int64_t x, std::int64_t z, bool alongX) const;
    // The cross-country line of a corridor (cluster coordinates).
    const RouteGeomPtr& CrossCountryGeomFor(std::int64_t cx, std::int64_t cz, bool alongX) const;
    // The branch of a town (its coordinates as the town grid gives them) to its parent.
    const RouteGeomPtr& TownBranchGeomFor(std::int64_t tx, std::int64_t tz) const;
    RouteGeomPtr GeomForLineEdge(const RailLine& line, std::int32_t edge) const;
    RouteGeomPtr BuildGeom(const RailLine& line, std::int64_t fx, std::int64_t fz, std::int64_t sx, std::int64_t sz,
                           RouteOrder order) const;
    // The track from anchor a to anchor b: one straight leg, or an L first along X, then along Z.
    static LShape LGrammar(std::int64_t ax, std::int64_t az, std::int64_t bx, std::int64_t bz);
    // The waypoints of one leg from a start point up to (not including) an end point: the start,
    // every stop, the shoulders and flanks of humps, and the 64-grid outside the humps' flanks,
    // in the direction of travel, one above the deck top.
    static void AppendSegment(std::vector<Core::Worlds::VoxelCoord>& points, const RouteGeom& geom,
                              const RouteProfile& profile, std::span<const DeckHump> humps,
                              std::span<const RouteStop> stops, std::int32_t leg, std::int64_t x0, std::int64_t z0,
                              std::int64_t x1, std::int64_t z1);

    // The waypoints of a route from F to S (one above the deck top, humps included) and the
    // ascending indices of its inner stops among them.
    using RoutePoints = std::pair<std::vector<Core::Worlds::VoxelCoord>, std::vector<std::int32_t>>;
    RoutePoints WaypointsWithStops(const RouteGeom& geom) const;
    static RoutePoints WaypointsOver(const RouteGeom& geom, const RouteProfile& profile,
                                     std::span<const DeckHump> humps, std::span<const RouteStop> stops,
                                     const std::optional<RouteArc>& arc);

    // ---- Deck levels.

    std::int32_t TownLevelFor(std::int64_t tx, std::int64_t tz) const;
    std::int32_t HalfLevelFor(const StationHalf& half) const;
    // 20 above the highest ground (and 36 above any water) of the 710 x 544 rectangle around the
    // platform centre, its long side along the platforms.
    std::int32_t SurveyDeckLevel(std::int64_t x, std::int64_t z, bool alongX) const;
    // The survey over columns that sample (x, z) gives (a ColumnSample or anything with Ground and
    // WaterY). Rows are independent and the maximum does not depend on their order, so one thread
    // walks them.
    template <typename TSample>
    static std::int32_t SurveyLevel(std::int64_t x, std::int64_t z, bool alongX, TSample&& sample)
    {
        const std::int64_t halfX = alongX ? SurveyAlong : SurveyAcross;
        const std::int64_t halfZ = alongX ? SurveyAcross : SurveyAlong;
        const std::int64_t rows = (2 * halfZ) / SurveyPitch + 1;
        std::int32_t top = Outdoor::ColumnSample::NoWater;
        for (std::int64_t r = 0; r < rows; ++r) {
            const std::int64_t rz = z + SurveyPitch * r - halfZ;
            for (std::int64_t o = -halfX; o <= halfX; o += SurveyPitch) {
                const auto c = sample(x + o, rz);
                top = std::max(top, c.Ground);
                if (c.WaterY != Outdoor::ColumnSample::NoWater && c.WaterY > c.Ground)
                    top = std::max(top, c.WaterY + SurveyWaterClearance);
            }
        }
        return top + SurveyDeckRise;
    }
    std::int32_t HubLevelFor(std::int64_t bx, std::int64_t bz) const;
    // Keyed by the point alone: the first level stored for a point stays, whatever axis later
    // callers give.
    std::int32_t StopLevelFor(std::int64_t x, std::int64_t z, bool alongX) const;

    // ---- Corner arcs.

    std::optional<RouteArc> ArcFor(const RouteGeom& geom) const;
    static std::optional<RouteArc> ComputeArc(const RouteGeom& geom);

    // ---- Deck profiles.

    // The full profile: the route adapted to every route it meets. Earlier partners are built
    // first, earliest first, without recursion; the stored profile is returned.
    const ProfilePtr& ProfileFor(const RouteGeom& geom) const;
    // The profile that ignores every other route.
    ProfilePtr BaseProfileFor(const RouteGeom& geom) const;
    // The earlier routes that the route meets, in the order the area scan gives them.
    GeomList EarlierCrossingPartners(const RouteGeom& geom) const;
    // One of them without a stored full profile, one that no thread builds yet first; null when
    // all have one.
    RouteGeomPtr FirstUncachedEarlierPartner(const RouteGeom& geom) const;
    // Whether two legs meet: parallel within 27 with overlapping spans, or crossing with each
    // reaching within 14 of the other's line.
    static bool LegsMeet(const RouteLeg& g, const RouteLeg& k);
    // The distance along the leg to the route's own end anchor on it; the largest value on a
    // middle leg.
    static std::int64_t OwnAnchorDist(const RouteGeom& geom, std::int32_t leg, std::int64_t along);
    // Whether the point of the leg lies within 431 (Chebyshev) of an end anchor of each route at
    // a station complex both share.
    static bool SharedComplexThroatDiamond(const RouteGeom& geom, const RouteGeom& other, std::int32_t leg,
                                           std::int64_t along);
    ProfilePtr BuildProfile(const RouteGeom& geom, bool full) const;
    // The crossings and parallel runs a full profile adapts to (earlier routes' full profiles
    // and near later routes' base profiles are built here).
    ProfileMeetings MeetingsOf(const RouteGeom& geom, std::int64_t anchorF, std::int64_t anchorS, std::int32_t hubF,
                               std::int32_t hubS) const;
    // A road crosses the track within 32 along it; a road runs along the track.
    bool RoadCrossesNear(const RouteLeg& leg, std::int64_t x, std::int64_t z) const;
    bool RoadRunsAlong(const RouteLeg& leg, std::int64_t x, std::int64_t z) const;
    // What profiles read of the world.
    const ProfileGround& GroundForProfiles() const { return m_profileGround; }

    // ---- Humps and bridges.

    // The humps of a route where it meets other routes' decks, in the order found; one shared
    // empty list for a route without any.
    const HumpList& HumpsFor(const RouteGeom& geom) const;
    HumpList ComputeHumps(const RouteGeom& geom) const;
    // The humps the route takes where its legs cross those of one other route, given both full
    // profiles; earlier tells whether the other route precedes it.
    static std::vector<DeckHump> HumpsAgainst(const RouteGeom& geom, const RouteProfile& mine, const RouteGeom& other,
                                              const RouteProfile& theirs, bool earlier);
    // Where a leg of the route crosses a leg of the other close enough for a hump, away from a
    // throat both share and not near both routes' own stations: the places a hump may stand,
    // found from the two routes' legs alone.
    struct HumpCrossing {
        std::int32_t Leg = 0;
        std::int64_t Along = 0;
        std::int32_t OtherLeg = 0;
        std::int64_t OtherAlong = 0;
        bool NearUs = false;
        bool NearThem = false;
    };
    static std::vector<HumpCrossing> HumpCrossings(const RouteGeom& geom, const RouteGeom& other);
    // The humps at those crossings, given both full profiles.
    static std::vector<DeckHump> HumpsAt(std::span<const HumpCrossing> crossings, const RouteProfile& mine,
                                         const RouteProfile& theirs, bool earlier);
    // The bridge spans of a route: leg by leg, runs in along order, spans from their first tower.
    const SpanList& BridgeSpansFor(const RouteGeom& geom) const;
    SpanList ComputeBridgeSpans(const RouteGeom& geom) const;
    // The spans over a profile and ground, with the route's arc and stops keeping runs away.
    static std::vector<BridgeSpan> BridgeSpansOver(const RouteGeom& geom, const RouteProfile& profile,
                                                   const std::optional<RouteArc>& arc, std::span<const RouteStop> stops,
                                                   const ProfileGround& ground);
    // Whether the ground 64 before and after the run stands 24 or more above its lowest point.
    static bool IsValleyRun(const RouteLeg& leg, std::int64_t start, std::int64_t end, const ProfileGround& ground);
    // Turns one finished run start..end of leg l into spans of at most about 1280 between towers
    // on the 32-voxel grid; a short run or one that is no valley adds nothing.
    static void CloseRun(std::int64_t end, std::vector<BridgeSpan>& list, std::int32_t l, std::int64_t start,
                         const RouteLeg& leg, const ProfileGround& ground);

    // ---- Area scans.

    // The geometries whose bounds meet the inclusive rectangle: city edges, cross-country lines,
    // then town branches, each once.
    std::vector<RouteGeomPtr> RoutesIntersecting(std::int64_t minX, std::int64_t minZ, std::int64_t maxX,
                                                 std::int64_t maxZ) const;
    // The same geometries as the network's own pointers, which live as long as the network: a
    // chunk's stamp reads them without sharing their ownership, whose count every thread would
    // otherwise write.
    std::vector<const RouteGeom*> StoredRoutesIntersecting(std::int64_t minX, std::int64_t minZ, std::int64_t maxX,
                                                           std::int64_t maxZ) const;
    const GeomList& BranchesInBlock(std::int64_t bx, std::int64_t bz) const;
    // The straight runs of track through the whole zone cell, legs along Z first, then by Cross, A0
    // and A1, each once; one shared empty list for a cell without any.
    LegList LegsCrossingZone(std::int64_t zx, std::int64_t zz) const;

    // Whether a building of a zone cell within 128 has its footprint, grown by one, over the
    // column; false while no placement source is bound. Each thread keeps the lists it read
    // last: a cell's list is asked of the source once per thread while it stays kept.
    bool BuildingAt(std::int64_t x, std::int64_t z) const;
    // The road surface material of a column (0 for none): the organic street where there is one,
    // else the square grid of the zone cell, none on water.
    // Reads the raster of the zone cell: what the track stamping asks column by column.
    std::uint16_t RoadSurface(std::int64_t x, std::int64_t z) const;
    // The same material, sampled from the streets gathered around the cell without rasterising
    // it: what the deck profiles ask at a few columns per cell.
    std::uint16_t RoadSurfaceAt(std::int64_t x, std::int64_t z) const;
    // The organic street overlay of the zone cell holding the column; cells without organic
    // streets share the one empty overlay. Entries are never dropped, so the reference stays.
    const std::shared_ptr<const Seams::OrganicOverlay>& OrganicTile(std::int64_t x, std::int64_t z) const;
    // How many zone cells' overlays are stored.
    std::size_t OrganicTileCount() const;
    // The street plan of the zone cell holding the column and the plan's streets gathered around
    // the cell, the very window the cell's overlay is rasterised from; no plan for a cell without
    // organic streets. Entries are never dropped, so the reference stays.
    struct CellStreets {
        std::shared_ptr<const Streets::CityStreetPlan> Plan;
        Streets::CityStreetPlan::RasterWindow Window;
    };
    const CellStreets& OrganicCellStreets(std::int64_t x, std::int64_t z) const;
    // The other geometries (another Order) whose bounds meet the geometry's bounds.
    GeomList EnvelopeNeighbors(const RouteGeom& geom) const;
    // Whether the deck envelope of a neighbouring route (2 below its deck top to 17 above, over
    // its legs' bands and its corner ring) comes within yLo ... yHi at the column; the geometry
    // itself is never looked at.
    bool RouteEnvelopeBlocksBand(const RouteGeom& geom, std::int64_t x, std::int64_t z, std::int32_t yLo,
                                 std::int32_t yHi) const;

    // ---- Stops.

    // The stops of a route between its end stations, in the order its trains meet them.
    const StopList& StopsFor(const RouteGeom& geom) const;
    // The plan afresh; stores the route's host records if none are stored yet.
    StopList ComputeStops(const RouteGeom& geom) const;
    // +1 or -1: the direction of travel from F towards S on leg 0 (which = 0), else on the last
    // leg.
    static std::int32_t TravelSignOnLeg(const RouteGeom& geom, std::int32_t which);
    // Whether two deck levels at two places of the route can be joined at a grade of 1 in 16
    // outside 170 + slack voxels of level track.
    static bool PinJoinable(const RouteGeom& geom, std::int32_t legA, std::int64_t alongA, std::int32_t levelA,
                            std::int32_t legB, std::int64_t alongB, std::int32_t levelB, std::int64_t slack);
    bool StopAnchorFits(const RouteGeom& geom, const std::optional<RouteArc>& arc, std::int32_t leg,
                        std::int64_t along) const;
    static bool FarFromStops(std::span<const RouteStop> stops, std::int32_t leg, std::int64_t along);
    // crossAlong is the crossing an interchange candidate serves, NoCrossing for other stops.
    bool ConflictsWithEarlierStop(const RouteGeom& geom, std::int32_t leg, std::int64_t along,
                                  std::int64_t crossAlong) const;
    bool TownStopBlockedByEarlierRoute(const RouteGeom& geom, std::int32_t leg, std::int64_t along) const;
    BoxList ImpliedInterchangeBoxes(const RouteGeom& geom) const;
    std::vector<RouteStop> TownStops(const RouteGeom& geom, const std::optional<RouteArc>& arc,
                                     std::span<const RouteStop> existing) const;
    // The pieces of the plan that need no world, in the plan's order.
    // Interchanges first, then by leg and along; a stop too close to one before it goes; two stay.
    static void ThinCrossingStops(std::vector<RouteStop>& stops);
    // The stop in the city an L-shaped route passes at its corner, before the fit tests: none for
    // other routes, a missing city or a city at either end.
    static std::optional<RouteStop> CornerCityCandidate(const RouteGeom& geom, const Outdoor::CityInfo& cornerCity);
    struct TownCandidate {
        std::int64_t Across = 0;
        std::int64_t Along = 0;
        std::int64_t CellX = 0;
        std::int64_t CellZ = 0;
        std::int32_t Leg = 0;
    };
    // The four towns nearest the line (ties by leg, then along), each far from those taken.
    static std::vector<RouteStop> AcceptTownCandidates(std::vector<TownCandidate> candidates);
    // By leg, and along each leg in its direction of travel.
    static void SortInTravelOrder(const RouteGeom& geom, std::vector<RouteStop>& stops);
    // The deck level planned at a stop point and the ground there.
    using StopGround =
        std::function<std::pair<std::int32_t, std::int32_t>(std::int64_t x, std::int64_t z, bool alongX)>;
    // The stops whose deck stands at most 48 above the ground and can be reached from both ends
    // and from every stop kept before it.
    static std::vector<RouteStop> FilterByLevel(const RouteGeom& geom, std::span<const RouteStop> stops,
                                                std::int32_t levelF, std::int32_t levelS, const StopGround& ground);
    // The host records, in their order, whose host stop survived.
    static std::vector<RailHostSpec> SurvivingHostSpecs(std::span<const RailHostSpec> hosts,
                                                        std::span<const RouteStop> kept);
    // The building holds the track band with room on both sides, its core clear of it, and lies
    // within the leg at a length that takes a platform.
    static bool HostFitsLeg(const Structures::BuildingPlacement& p, const RouteLeg& leg);
    // Sorted by leg, anchor and origin; two at most, 224 apart on a leg.
    static std::vector<RailHostSpec> AcceptHostSpecs(std::vector<RailHostSpec> records);

    // The stop point of a place on a leg, and the stop box around it.
    static std::pair<std::int64_t, std::int64_t> StopPoint(const RouteLeg& leg, std::int64_t along);
    static RailRect StopBox(const RouteLeg& leg, std::int64_t along);

    // ---- Station complexes: the rows of parallel platforms of the lines at a city, or of the
    // branches at a town, one slot per line (a half's Site.Dir).

    // One end of a geometry at a complex, and whether it is the geometry's F end.
    struct ComplexMember {
        bool AtF = false;
        StationHalf Half;

        friend bool operator==(const ComplexMember&, const ComplexMember&) = default;
    };
    // The end of g at the complex (x, z) of that kind, F before S; none when neither lies there.
    static std::optional<ComplexMember> HalfAtComplex(const RouteGeom& g, std::int64_t x, std::int64_t z, bool town);
    // Whether the row has a slot beyond the half's in direction dir (> 0: higher slots, else lower).
    bool HubGroupBeyond(const StationHalf& h, std::int32_t dir) const;
    static bool SlotBeyond(std::int32_t slot, std::int32_t count, std::int32_t dir);
    // The member in the next slot towards dir whose route really ends at the complex.
    std::optional<ComplexMember> TerminalNeighborRaw(const StationHalf& h, std::int32_t dir) const;
    // TerminalNeighborRaw, kept only when the member's own neighbour back towards -dir is h.
    std::optional<ComplexMember> TerminalNeighbor(const StationHalf& h, std::int32_t dir) const;
    // The same slot of the same complex.
    static bool SameComplexSlot(const StationHalf& a, const StationHalf& b);
    // Whether every line at the city arrives at the hub level + 1 (true for a city without lines).
    bool HubGroupsLevel(std::int64_t bx, std::int64_t bz) const;
    // The edges of a line that can end at its city k: k, then the one before it (the last edge on
    // a circle, none otherwise); only those within the line.
    static std::vector<std::int32_t> EdgesAtCity(const RailLine& line, std::int32_t k);
    using CulledTest = std::function<bool(const RouteGeom&)>;
    using TerminusTest = std::function<bool(const RouteGeom&, bool atF)>;
    // The first candidate that is present, kept in service, has an end at the complex and ends its
    // service there.
    static std::optional<ComplexMember> FirstTerminatingMember(std::span<const RouteGeomPtr> candidates, std::int64_t x,
                                                               std::int64_t z, bool town, const CulledTest& culled,
                                                               const TerminusTest& terminus);
    // The town whose link takes ladder slot `target` at town (x, z): the town itself by its own
    // parent link, else the first child in order whose link has that slot; none.
    using LadderSlotOf = std::function<std::int32_t(std::int64_t ox, std::int64_t oz)>;
    static std::optional<PlanPoint> TownAtLadderSlot(std::int64_t x, std::int64_t z, std::int32_t target,
                                                     std::span<const PlanPoint> children, const LadderSlotOf& slotOf);
    // One line's usable edges at the hub arrive at these levels: none usable, or one off target,
    // fails the hub.
    static bool ArrivalsAtLevel(std::span<const std::int32_t> levels, std::int32_t target);

    // The other route's stop at the crossing an interchange stop serves, and its platform level.
    struct InterchangeMatch {
        bool Found = false;
        RouteGeomPtr Geom;
        std::int32_t Level = 0;
        RouteStop Stop;
    };
    // Nothing found: all parts zero.
    InterchangeMatch InterchangePartner(const RouteGeom& geom, const RouteStop& stop) const;
    // Whether leg `theirs` of another route runs across leg `mine` at mine's crossAlong.
    static bool CrossesAtStop(const RouteLeg& mine, std::int64_t crossAlong, const RouteLeg& theirs);

    // ---- Structure clearance and the surface-cut probe.

    // Forbidden over a station or an unhosted stop; else 4 below the lowest deck over the
    // rectangle (arcs by their start level); Unconstrained away from track.
    std::int32_t MaxStructureTop(std::int64_t minX, std::int64_t minZ, std::int64_t maxX,
                                 std::int64_t maxZ) const override;
    // What one route allows over the rectangle q: Forbidden on its station areas and on its stop
    // boxes unless the stop is hosted in a building that resolves, else 4 below its lowest deck
    // over q (an arc by its start level).
    static std::int32_t RouteClearance(const RouteGeom& geom, const RouteProfile& profile,
                                       std::span<const RouteStop> stops, const std::optional<RouteArc>& arc,
                                       const RailRect& q, const std::function<bool(const RouteStop&)>& hosted);
    // Whether the route's decks or stop boxes may come near the rectangle q at all: its legs grown
    // by a stop box, or its arc's grown bounds, meet q. Where they do not, RouteClearance allows
    // everything apart from the station areas, and the route's profile and stops need not be known.
    static bool ClearanceReaches(const RouteGeom& geom, const std::optional<RouteArc>& arc, const RailRect& q);
    // Whether a rail deck runs 1 to 18 below the ground at a column.
    using SurfaceCut = std::function<bool(std::int64_t x, std::int64_t z)>;
    using SurfaceCutPtr = std::shared_ptr<const SurfaceCut>;
    // The predicate over the routes near a rectangle, gathered once; NoSurfaceCut() where there
    // are none.
    SurfaceCutPtr SurfaceCutProbe(std::int64_t minX, std::int64_t minZ, std::int64_t maxX, std::int64_t maxZ) const;
    static const SurfaceCutPtr& NoSurfaceCut();
    // What the probe holds of one route.
    struct CutEntry {
        RouteGeomPtr Geom;
        ProfilePtr Profile;
        HumpList Humps;
        std::optional<RouteArc> Arc;
    };
    // The probe's answer over its entries with the ground a column sampler gives.
    static bool DeckJustBelow(std::span<const CutEntry> entries, std::int64_t x, std::int64_t z,
                              const std::function<std::int32_t(std::int64_t, std::int64_t)>& ground);

    // ---- Stations inside buildings.

    // At most two buildings across the route's legs that take a station; none without a
    // candidate source.
    std::vector<RailHostSpec> RailHostStops(const RouteGeom& geom, const std::optional<RouteArc>& arc,
                                            std::span<const RouteStop> existing) const;
    // The host records that survived the route's stop plan.
    HostSpecList HostSpecsFor(const RouteGeom& geom) const;
    // The host record of the stop at (leg, along); false and an all-zero record when there is none.
    bool TryGetHostSpec(const RouteGeom& geom, std::int32_t leg, std::int64_t along, RailHostSpec& host) const;
    // Whether the track band (halfWidth + 1 each side of cross) meets a core module of the
    // building; acrossOrigin is the footprint's origin across the leg.
    static bool HostBandHitsCore(const Structures::BuildingPlacement& p, bool alongX, std::int64_t acrossOrigin,
                                 std::int64_t cross, std::int32_t halfWidth);
    // The storey (1 ... storeys - 3) whose floor the deck meets within 2 voxels, else -1.
    static std::int32_t HostFlankStorey(std::int32_t deckTop, std::int32_t slab0Y, std::int32_t storeyHeight,
                                        std::int32_t storeys);
    // Whether a host inside the zone cell at `cell` along the leg could have an anchor that
    // StopAnchorFits takes by the leg's ends and spare alone; the cells where none could are not
    // asked for candidates.
    static bool HostAnchorsMayFit(const RouteGeom& geom, std::int32_t leg, std::int64_t cell);
    bool HostFootprintClearOfOtherRoutes(const RouteGeom& geom, std::int64_t minX, std::int64_t minZ, std::int64_t maxX,
                                         std::int64_t maxZ) const;
    // Whether the finished deck really runs level through a host building.
    struct HostResolution {
        std::int32_t DeckTop = 0;
        std::int32_t FlankStorey = -1;
        bool Ok = false;

        friend bool operator==(const HostResolution&, const HostResolution&) = default;
    };
    // Memoised by (anchor, leg, route order).
    HostResolution HostResolve(const RouteGeom& geom, const RailHostSpec& host) const;
    HostResolution ComputeHostResolve(const RouteGeom& geom, const RailHostSpec& host) const;
    // The deck at the anchor must hold from 2 before the building to 2 past it, and meet the
    // floor of a storey that may flank a station.
    static HostResolution HostResolveOver(const RailHostSpec& host, const RouteProfile& profile,
                                          std::span<const DeckHump> humps);
    // The station hall through a building of the structures stage; none without a candidate
    // source, for a building that hosts no stop, or when the deck does not run level through it.
    std::shared_ptr<const Structures::RailCutout> HostCutoutFor(const Structures::BuildingPlacement& placement) const;

    const RailLines& Lines() const { return *m_lines; }
    const Outdoor::OutdoorWorld& Outdoor() const { return *m_outdoor; }

private:
    struct Key {
        std::int64_t A = 0;
        std::int64_t B = 0;
        std::int64_t C = 0;
        std::int64_t D = 0;
        std::int64_t E = 0;

        friend bool operator==(const Key&, const Key&) = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const noexcept;
    };
    template <typename TValue>
    using Table = Seams::ConcurrentTable<TValue, Key, KeyHash>;

    static Key OrderKey(const RouteOrder& order) { return {order.BlockX, order.BlockZ, order.Dir}; }

    // The key's value, computed once on first demand; a caller that asks while another thread
    // computes it waits for that value (see ConcurrentTable).
    template <typename TValue, typename TCompute>
    const TValue& Memoised(Table<TValue>& table, const Key& key, TCompute&& compute) const
    {
        return table.GetOrAdd(key, compute);
    }

    // A geometry (or a block's branch list) that a scan found not built yet.
    struct MissingGeom {
        enum class Kind { CityEdge, CrossCountry, BlockBranches };
        Kind Of;
        std::int64_t A, B;
        bool AlongX;
    };
    // The scan of RoutesIntersecting, into the stored pointers. With `missing`, it reads only what
    // is built and lists what is not instead of building it.
    void ScanRoutes(const RailRect& rect, std::vector<const RouteGeomPtr*>& found,
                    std::vector<MissingGeom>* missing) const;
    // The scan, building on every waiting thread what it misses.
    std::vector<const RouteGeomPtr*> StoredRoutes(const RailRect& rect) const;

    RouteGeomPtr ComputeGeom(std::int64_t bx, std::int64_t bz, bool alongX) const;
    RouteGeomPtr ComputeCrossCountryGeom(std::int64_t cx, std::int64_t cz, bool alongX) const;
    RouteGeomPtr ComputeTownBranchGeom(std::int64_t tx, std::int64_t tz) const;
    std::optional<Simulation::RailStation> StationOfHalf(const RouteGeom& geom, bool useF, std::int32_t id,
                                                         const std::string& suffix) const;

    std::shared_ptr<const Outdoor::OutdoorWorld> m_outdoor;
    // Unique in the process, never 0: a thread's kept placement lists name their network by it.
    std::uint64_t m_id;
    std::unique_ptr<const RailLines> m_lines;
    mutable ZoneBuildings m_placementsOfZone;
    mutable ZoneBuildings m_hostCandidatesOfZone;

    mutable Table<RouteGeomPtr> m_edgeGeoms;
    mutable Table<std::optional<RouteArc>> m_arcs;
    mutable Table<std::int32_t> m_hubLevels;
    mutable Table<GeomList> m_branchesNear;
    mutable Table<LegList> m_zoneLegs;
    mutable Table<RouteGeomPtr> m_crossCountryGeoms;
    mutable Table<RouteGeomPtr> m_townBranchGeoms;
    mutable Table<std::int32_t> m_townLevels;
    mutable Table<std::int32_t> m_stopLevels;
    mutable Table<StopList> m_stops;
    mutable Table<HostSpecList> m_hostSpecs;
    mutable Table<BoxList> m_impliedBoxes;
    mutable Table<ProfilePtr> m_fullProfiles;
    mutable Table<ProfilePtr> m_baseProfiles;
    mutable Table<GeomList> m_earlierPartners;
    mutable Table<HumpList> m_humps;
    mutable Table<SpanList> m_bridgeSpans;
    mutable Table<Seams::RailRouteList> m_routesFrom;
    mutable Table<Seams::RailRouteList> m_composed;
    mutable Table<bool> m_culled;
    mutable Table<bool> m_termini;
    mutable Table<HostResolution> m_hostResolutions;
    mutable Table<GeomList> m_envelopeNeighbors;
    // Route bounds by waypoint array; holding the array keeps its address from being reused.
    using Waypoints = std::shared_ptr<const std::vector<Core::Worlds::VoxelCoord>>;
    mutable Seams::ConcurrentTable<RailRect, Waypoints, std::hash<Waypoints>> m_routeBounds;

    ProfileGround m_profileGround;
    mutable std::optional<std::string> m_profileTraceOrder;
    mutable ProfileTraceSink m_profileTraceSink;
    mutable bool m_profileTraceSet = false;

    // The organic overlays by zone cell.
    mutable Table<std::shared_ptr<const Seams::OrganicOverlay>> m_overlays;
    mutable Table<std::shared_ptr<const CellStreets>> m_cellStreets;
    // The square grid's road surface of the zone cell's answer, none on water.
    std::uint16_t SquareGridSurface(std::int64_t x, std::int64_t z) const;
};

} // namespace Kestrelmoor::WorldGen::Transit
