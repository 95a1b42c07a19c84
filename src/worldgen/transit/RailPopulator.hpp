#pragma once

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

#include "core/Voxels/Chunk32.hpp"
#include "core/Voxels/MaterialIds.hpp"
#include "core/Worlds/VoxelCoord.hpp"
#include "worldgen/seams/ConcurrentTable.hpp"
#include "worldgen/seams/IChunkPopulator.hpp"
#include "worldgen/transit/DeckHump.hpp"
#include "worldgen/transit/RailHostStop.hpp"
#include "worldgen/transit/RailNetworkGen.hpp"
#include "worldgen/transit/RouteArc.hpp"
#include "worldgen/transit/RouteGeom.hpp"
#include "worldgen/transit/RouteProfile.hpp"
#include "worldgen/transit/RouteStop.hpp"
#include "worldgen/transit/StationHalf.hpp"

namespace Kestrelmoor::WorldGen::Transit {

// The chunk stage that writes the railway: track beds on embankments, viaduct decks with parapets
// and cuttings, tunnels with portals and lights, fences and level-crossing signals, the rails,
// the buffer stops at service termini, the supports under viaducts and corner arcs, the piers
// beside crossings, the suspension bridges and, last, the concourses over the hubs of two or more
// lines. It runs after the structures stage and overwrites
// what stands in its way; within the stage later writes win, so the order of stamping is part of
// the world. Everything comes from the rail network and the outdoor world, so any chunk can be
// generated alone and in any order.
//
// The stage's only shared state is two memo tables (support plans and crossing-pier anchors),
// under one lock: a value is computed outside it and stored by overwriting (racing threads
// compute equal values).
class RailPopulator final : public Generation::IChunkPopulator {
public:
    enum class SupportKind : std::uint8_t { Pylon = 0, Portal = 1, Slid = 2 };

    // How the support of one slot stands: a pylon on the centre line; a portal whose legs begin
    // PortalD across on both sides; or two pylons slid to NegA and PosA along the line (Missing
    // where no clear place was found).
    struct SupportPlan {
        SupportKind Kind = SupportKind::Pylon;
        std::int32_t PortalD = 0;
        std::int64_t NegA = 0;
        std::int64_t PosA = 0;

        std::string ToString() const;

        friend bool operator==(const SupportPlan&, const SupportPlan&) = default;
    };

    // What a search for a clear place answers when it found none.
    static constexpr std::int64_t Missing = std::numeric_limits<std::int64_t>::min();
    static constexpr std::int32_t Unbounded = std::numeric_limits<std::int32_t>::min();

    // The track bed runs from 14 below the leg's centre line to 13 above it; the rails lie at
    // these across offsets, and the two track centres at -7 and 7.
    static constexpr std::int64_t BedLow = -14;
    static constexpr std::int64_t BedHigh = 13;
    static constexpr std::int64_t LegOverrun = 14;
    static constexpr std::int64_t RouteReachAbove = 34;

    // The six line colours, indexed by a line's colour index; the order in which the two sides
    // of a station are stamped; the across offsets of a stair's two hand rails.
    static constexpr std::array<std::uint16_t, 6> LineColors{
        Core::Voxels::MaterialIds::SignRed,    Core::Voxels::MaterialIds::SignBlue,
        Core::Voxels::MaterialIds::SignYellow, Core::Voxels::MaterialIds::TransitSign,
        Core::Voxels::MaterialIds::SignPink,   Core::Voxels::MaterialIds::CoreSign};
    static constexpr std::array<std::int32_t, 2> Sides{1, -1};
    static constexpr std::array<std::int64_t, 2> HandRailOffsets{14, 21};
    // The colour material of a colour index or line id (taken modulo 6, never negative).
    static constexpr std::uint16_t LineColor(std::int64_t index)
    {
        return LineColors[static_cast<std::size_t>(((index % 6) + 6) % 6)];
    }

    // What the stage reads of the world beside the route itself: the ground, the roads, the
    // buildings and the other routes' deck envelopes. The network answers in the composed world.
    class Surroundings {
    public:
        virtual ~Surroundings() = default;
        virtual std::int32_t Ground(std::int64_t x, std::int64_t z) const = 0;
        virtual std::uint16_t RoadSurface(std::int64_t x, std::int64_t z) const = 0;
        virtual bool BuildingAt(std::int64_t x, std::int64_t z) const = 0;
        virtual bool EnvelopeBlocksBand(const RouteGeom& geom, std::int64_t x, std::int64_t z, std::int32_t yLo,
                                        std::int32_t yHi) const = 0;

        // What the stations ask of the network: whether trains end at a route's end, the row of
        // platforms a half stands in, the building a stop is hosted by and the route an
        // interchange stop meets.
        virtual bool IsServiceTerminus(const RouteGeom& geom, bool atF) const = 0;
        virtual bool HubGroupBeyond(const StationHalf& h, std::int32_t dir) const = 0;
        virtual std::optional<RailNetworkGen::ComplexMember> TerminalNeighbor(const StationHalf& h,
                                                                              std::int32_t dir) const = 0;
        virtual bool TryGetHostSpec(const RouteGeom& geom, std::int32_t leg, std::int64_t along,
                                    RailHostSpec& host) const = 0;
        virtual RailNetworkGen::HostResolution HostResolve(const RouteGeom& geom, const RailHostSpec& host) const = 0;
        virtual RailNetworkGen::InterchangeMatch InterchangePartner(const RouteGeom& geom,
                                                                    const RouteStop& stop) const = 0;
    };

    // One route as the stage stamps it.
    struct Route {
        const RouteGeom& Geom;
        const RouteProfile& Profile;
        std::span<const DeckHump> Humps;
        std::optional<RouteArc> Arc;
        std::span<const RailNetworkGen::BridgeSpan> Spans;
        std::span<const RouteStop> Stops;
    };

    // A null network is an argument error naming "network".
    explicit RailPopulator(std::shared_ptr<const RailNetworkGen> network);

    RailPopulator(const RailPopulator&) = delete;
    RailPopulator& operator=(const RailPopulator&) = delete;

    void Populate(Core::Voxels::Chunk32& chunk) const override;

    // The three passes over one route: the track bed and every structure, then the rails, then
    // the buffer stop at one end. Populate runs each pass over all its routes before the next.
    void StampStructures(Core::Voxels::Chunk32& chunk, const Route& route, const Surroundings& world) const;
    static void StampRails(Core::Voxels::Chunk32& chunk, const Route& route);
    static void StampBufferStop(Core::Voxels::Chunk32& chunk, const Route& route, bool atF);

    // The concourse over a city's hub: a hall at hub level + 19 ... + 32 across the row of
    // platform groups, with two stairs down to each line's platforms. Its frame's a runs along
    // the platforms (X when AlongX), c across them; Colors holds each line's colour in the
    // order of the city's line list.
    struct Concourse {
        std::int64_t HubX = 0;
        std::int64_t HubZ = 0;
        bool AlongX = true;
        std::int32_t Level = 0;
        std::vector<std::uint16_t> Colors;

        std::string ToString() const;

        friend bool operator==(const Concourse&, const Concourse&) = default;
    };
    // The concourse of the block's hub: none unless two or more lines meet there and every one
    // arrives at the hub level + 1. With a chunk given, also none when the concourse misses it.
    std::optional<Concourse> ConcourseAt(std::int64_t bx, std::int64_t bz,
                                         const Core::Voxels::Chunk32* meeting = nullptr) const;
    static void StampConcourse(Core::Voxels::Chunk32& chunk, const Concourse& concourse);

    // ---- Write primitives: voxels outside the chunk are ignored; a material other than air
    // clears the chunk's IsEmpty, air never sets it.

    static void SetWorld(Core::Voxels::Chunk32& chunk, const Core::Worlds::VoxelCoord& origin, std::int64_t x,
                         std::int64_t y, std::int64_t z, std::uint16_t material);
    // yFrom ... yTo inclusive, clipped to the chunk's heights; nothing when yTo < yFrom.
    static void FillColumn(Core::Voxels::Chunk32& chunk, const Core::Worlds::VoxelCoord& origin, std::int64_t x,
                           std::int64_t z, std::int64_t yFrom, std::int64_t yTo, std::uint16_t material);
    static void FillColumnLocal(Core::Voxels::Chunk32& chunk, const Core::Worlds::VoxelCoord& origin, int localX,
                                int localZ, std::int64_t yFrom, std::int64_t yTo, std::uint16_t material);
    // Tree trunks and leaves in yFrom ... yTo of the column become air; nothing else changes.
    static void CarveCanopy(Core::Voxels::Chunk32& chunk, const Core::Worlds::VoxelCoord& origin, int localX,
                            int localZ, std::int64_t yFrom, std::int64_t yTo);
    static void CarveCanopyWorld(Core::Voxels::Chunk32& chunk, const Core::Worlds::VoxelCoord& origin, std::int64_t x,
                                 std::int64_t z, std::int64_t yFrom, std::int64_t yTo);

    // Whether the along position lies in a platform window of the leg: within 120 of an end
    // anchor on the end legs, within 67 of a stop of the leg.
    static bool InPlatformWindow(const Route& route, std::int32_t leg, std::int64_t along);
    // No support stands from 15 before a hump of the leg to 14 after it.
    static bool InCrossingBand(std::span<const DeckHump> humps, std::int32_t leg, std::int64_t m);
    static bool InBridgeSpan(std::span<const RailNetworkGen::BridgeSpan> spans, std::int32_t leg, std::int64_t m);
    // The deck height of a cable of a span at along q: the chord between the tower tops, sagging
    // up to 24 below it mid-span.
    static std::int64_t CableY(const RailNetworkGen::BridgeSpan& span, std::int64_t topA, std::int64_t topB,
                               std::int64_t q);

    // The plan of the support slot m ... m + 5 of a leg (memoised by slot, leg and route).
    SupportPlan SupportPlanAt(const Route& route, const Surroundings& world, std::int32_t leg, std::int64_t m) const;
    // The first along position of a crossing pier beside the hump (direction -1 before it, +1
    // after it), Missing when none fits (memoised by hump, direction and route).
    std::int64_t FindCrossingPierAnchor(const Route& route, const Surroundings& world, const DeckHump& hump,
                                        std::int32_t direction) const;

    const RailNetworkGen& Network() const { return *m_network; }

private:
    // What the stage reads of one route and its surroundings.
    struct Reader {
        const Route& R;
        const Surroundings& World;

        std::int32_t DeckAt(std::int32_t leg, std::int64_t along) const
        {
            return RouteGeom::DeckTopAt(leg, along, R.Profile, R.Humps);
        }
        // The column at along q and across offset e of the leg.
        static std::pair<std::int64_t, std::int64_t> Column(const RouteLeg& leg, std::int64_t q, std::int64_t e)
        {
            return leg.AlongX ? std::pair{q, leg.Cross + e} : std::pair{leg.Cross + e, q};
        }
        bool IsRoad(std::int64_t x, std::int64_t z) const { return World.RoadSurface(x, z) != 0; }
    };
    // One route being stamped into one chunk.
    struct Job : Reader {
        Core::Voxels::Chunk32& Chunk;
        Core::Worlds::VoxelCoord Origin;

        bool HoldsColumn(std::int64_t x, std::int64_t z) const
        {
            return x >= Origin.X && x < Origin.X + Core::Voxels::Chunk32::Size && z >= Origin.Z &&
                   z < Origin.Z + Core::Voxels::Chunk32::Size;
        }
        void Set(std::int64_t x, std::int64_t y, std::int64_t z, std::uint16_t m) const
        {
            SetWorld(Chunk, Origin, x, y, z, m);
        }
        void Fill(std::int64_t x, std::int64_t z, std::int64_t y0, std::int64_t y1, std::uint16_t m) const
        {
            FillColumn(Chunk, Origin, x, z, y0, y1, m);
        }
    };

    struct MemoKey {
        std::int64_t A = 0;
        std::int64_t B = 0;
        std::int64_t C = 0;
        RouteOrder Order;

        friend bool operator==(const MemoKey&, const MemoKey&) = default;
    };
    struct MemoKeyHash {
        std::size_t operator()(const MemoKey& k) const noexcept;
    };

    // Track (legs, corner arc, cuttings and tunnels, fences and signals).
    static void StampLegs(const Job& job);
    static void StampCutColumn(const Job& job, std::int64_t x, std::int64_t z, std::int32_t leg, std::int64_t along,
                               std::int64_t e, std::int64_t d, std::int64_t g);
    static bool IsTunnelAt(const Reader& in, std::int32_t leg, std::int64_t a);
    static void StampFenceOrSignal(const Job& job, std::int64_t x, std::int64_t z, std::int32_t leg, std::int64_t along,
                                   std::int64_t e, std::int64_t d);
    static bool StampRoadSignal(const Job& job, std::int64_t x, std::int64_t z, std::int32_t leg, std::int64_t along,
                                std::int64_t e, std::int64_t d);
    static void StampArc(const Job& job);

    // Supports, piers and bridges.
    void StampSupports(const Job& job) const;
    static SupportPlan ComputeSupportPlan(const Reader& in, std::int32_t leg, std::int64_t m);
    static bool SupportFootprintClear(const Reader& in, std::int32_t leg, std::int64_t start, std::int64_t eFrom,
                                      std::int64_t eTo);
    static std::int64_t FindClearAlong(const Reader& in, std::int32_t leg, std::int64_t m, std::int32_t s);
    void StampSupportAt(const Job& job, std::int32_t leg, std::int64_t m) const;
    static void StampPylonColumns(const Job& job, std::int32_t leg, std::int64_t a, std::int64_t eFrom,
                                  std::int64_t eTo, std::int64_t top);
    static void StampBeam(const Job& job, std::int32_t leg, std::int64_t from, std::int64_t to, std::int64_t eFrom,
                          std::int64_t eTo, std::int64_t level);
    void StampCrossingPiers(const Job& job) const;
    static std::int64_t ComputeCrossingPierAnchor(const Reader& in, const DeckHump& hump, std::int32_t direction);
    static void StampArcSupports(const Job& job);
    // Hands each clear 7 x 7 leg centre under the arc to the sink, in order; centres whose square
    // misses the chunk are passed over unchecked.
    static void ArcSupportLegCenters(const Job& job, const RouteArc& arc, std::int64_t top,
                                     const std::function<void(std::int64_t, std::int64_t)>& sink);
    static void StampBridgeSpan(const Job& job, const RailNetworkGen::BridgeSpan& span);

    // The concourse of the block's hub, when it meets the chunk.
    void StampHubConcourse(Core::Voxels::Chunk32& chunk, std::int64_t bx, std::int64_t bz) const;

    // Stations: terminals and through hubs at the route's ends, intermediate and host stations
    // at its stops, their stair towers, ramps and transfer stairs.

    // A station's frame over one job: the column at along a and across b is that of the half's
    // frame at along Sign * a (a terminal's overrun direction, else 1).
    struct StationFrame {
        const Job& J;
        StationHalf H;
        std::int32_t Sign = 1;

        std::pair<std::int64_t, std::int64_t> Col(std::int64_t a, std::int64_t b) const;
        bool Holds(std::int64_t a, std::int64_t b) const;
        // Whether the chunk holds columns at along a (any across).
        bool RowMeets(std::int64_t a) const;
        // Whether the chunk meets the box aLo..aHi by bLo..bHi.
        bool Meets(std::int64_t aLo, std::int64_t aHi, std::int64_t bLo, std::int64_t bHi) const;
        void Set(std::int64_t a, std::int64_t b, std::int64_t y, std::uint16_t m) const;
        void Fill(std::int64_t a, std::int64_t b, std::int64_t y0, std::int64_t y1, std::uint16_t m) const;
        void Carve(std::int64_t a, std::int64_t b, std::int64_t y0, std::int64_t y1) const;
        std::int32_t Ground(std::int64_t a, std::int64_t b) const;
        // A road column, or one a building stands on.
        bool Blocked(std::int64_t a, std::int64_t b) const;
        // Trees go from along aFrom ... aTo, across -half ... half, over the platforms at p.
        void ClearCanopy(std::int64_t aFrom, std::int64_t aTo, std::int64_t half, std::int32_t p) const;
        // The platforms on both sides from along iFrom to iTo, across 14 ... 23: their tops at
        // `top` in the material deck (i, j) gives, on two voxels of concrete.
        void LayPlatforms(std::int64_t iFrom, std::int64_t iTo, std::int64_t top,
                          const std::function<std::uint16_t(std::int64_t i, std::int64_t j)>& deck) const;
    };

    static void StampStation(const Job& job, bool atF);
    static void StampPlatformBenches(const StationFrame& f, std::int32_t p);
    static void StampTrainshed(const StationFrame& f, std::int32_t p,
                               const std::optional<RailNetworkGen::ComplexMember>& plus,
                               const std::optional<RailNetworkGen::ComplexMember>& minus);
    static void StampHeadHouse(const StationFrame& f, std::int32_t p,
                               const std::optional<RailNetworkGen::ComplexMember>& plus,
                               const std::optional<RailNetworkGen::ComplexMember>& minus);
    static void StampConcourseFurniture(const StationFrame& f, std::int32_t p, std::int64_t front, std::int64_t ceiling,
                                        bool withDesks);
    static void StampFrontSteps(const StationFrame& f, std::int32_t p, std::int64_t front);
    static void StampCrossover(const StationFrame& f, std::int32_t p, bool atF);
    static void StampStairTower(const Job& job, const StationHalf& h, std::int32_t p, std::int32_t side);
    static void StampThroughHub(const Job& job, const StationHalf& h, std::int32_t p);
    // The hall over the tracks from 18 to 32 above the platforms; a through hub's end walls carry
    // its line's colour.
    static void StampStationHall(const StationFrame& f, std::int32_t p, std::optional<std::uint16_t> color);
    static void StampIntermediateStation(const Job& job, const RouteStop& stop);
    static void StampHostStation(const Job& job, const RouteStop& stop, const RailHostSpec& host, std::int32_t deckTop);
    static void StampTransferStair(const Job& job, const RouteStop& stop, std::int32_t p, const RouteStop& partner,
                                   std::int32_t partnerLevel);

    template <typename TValue>
    using MemoTable = Seams::ConcurrentTable<TValue, MemoKey, MemoKeyHash>;

    // The key's value, computed once on first demand (see ConcurrentTable).
    template <typename TValue, typename TCompute>
    TValue Memoised(MemoTable<TValue>& table, const MemoKey& key, TCompute&& compute) const
    {
        return table.GetOrAdd(key, compute);
    }

    std::shared_ptr<const RailNetworkGen> m_network;
    mutable MemoTable<SupportPlan> m_supportPlans;
    mutable MemoTable<std::int64_t> m_pierAnchors;
};

} // namespace Kestrelmoor::WorldGen::Transit
