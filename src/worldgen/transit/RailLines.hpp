#pragma once

#include <array>
#include <climits>
#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "worldgen/outdoor/OutdoorWorld.hpp"
#include "worldgen/seams/ConcurrentTable.hpp"
#include "worldgen/transit/RailLine.hpp"
#include "worldgen/transit/RouteLeg.hpp"
#include "worldgen/transit/RouteOrder.hpp"

namespace Kestrelmoor::WorldGen::Transit {

// The rail line plan of the world: which lines exist and which cities each calls at, on the grid
// of 8192-voxel city blocks, before any track is drawn. Trunk, branch and orbital lines are
// assembled per tile of 4 x 4 blocks, cross-country lines join the anchor cities of neighbouring
// clusters, and town branches hang the towns off hub cities or off each other as a forest.
//
// Everything is a pure function of the world seed, computed once on first demand and kept in memo
// tables that a hit reads without a lock: operations recurse into each other's memos (suppression ->
// backbone columns -> corridors; town parents -> phi -> hub children ...), and a caller that asks for
// a value another thread is computing waits for it.
// Parent chains of towns are walked in a loop, not by recursion, so their length never meets the
// stack of a generation thread.
class RailLines {
public:
    using LineList = std::shared_ptr<const std::vector<RailLinePtr>>;
    using PointList = std::shared_ptr<const std::vector<PlanPoint>>;
    // Both corridor legs are axis-aligned stretches in voxels, A0 <= A1.
    using CorridorLeg = RouteLeg;

    static constexpr std::int64_t TileBlocks = 4;
    static constexpr std::int64_t ClusterBlocks = 16;
    static constexpr std::int32_t MaxLineCities = 6;
    static constexpr std::int32_t MaxCityLines = 8;
    // Two hubs closer than this along a block's axis cannot be joined through it.
    static constexpr std::int64_t MinApproach = 256;
    static constexpr std::int64_t PlatformPitch = 56;
    static constexpr std::int64_t NoBackbone = INT64_MIN;
    static constexpr std::int64_t NoPhi = 0x1FFFFFFFFFFFFFFF;
    static constexpr std::int32_t MaxTownLadder = 6;

    // The key of the edge between two neighbouring blocks.
    struct EdgeKeyValue {
        std::int64_t X = 0;
        std::int64_t Z = 0;
        bool AlongX = false;

        std::string ToString() const;

        friend bool operator==(const EdgeKeyValue&, const EdgeKeyValue&) = default;
    };

    // The L-shaped path a cross-country line would take: out of the even city along X, one turn,
    // into the odd city along Z. Compared by its order key.
    struct Corridor {
        RouteOrder Order;
        CorridorLeg LegX;
        CorridorLeg LegZ;

        std::string ToString() const;

        friend bool operator==(const Corridor& a, const Corridor& b) { return a.Order == b.Order; }
        friend std::strong_ordering operator<=>(const Corridor& a, const Corridor& b) { return a.Order <=> b.Order; }
    };

    // A line as a city sees it: its position in the city's list (the station slot) and the
    // city's index in the line.
    struct LineEntry {
        RailLinePtr Line;
        std::int32_t Slot = 0;
        std::int32_t CityIndex = 0;

        std::string ToString() const;

        friend bool operator==(const LineEntry&, const LineEntry&) = default;
    };
    using EntryList = std::shared_ptr<const std::vector<LineEntry>>;

    enum class TownParentKind : std::uint8_t { None = 0, Hub = 1, Town = 2 };

    // The block of a Hub parent, the cell of a Town parent, 0 and 0 for None.
    struct TownParent {
        TownParentKind Kind = TownParentKind::None;
        std::int64_t Ax = 0;
        std::int64_t Az = 0;

        std::string ToString() const;

        friend bool operator==(const TownParent&, const TownParent&) = default;
    };

    explicit RailLines(std::shared_ptr<const Outdoor::OutdoorWorld> outdoor);

    RailLines(const RailLines&) = delete;
    RailLines& operator=(const RailLines&) = delete;

    // ---- Lines between cities.

    // The lines whose first edge lies in the tile: the orbital ring first, then trunks and branches.
    LineList LinesInTile(std::int64_t tx, std::int64_t tz) const;
    // At most 8 entries, town branches after the sorted city lines; empty without a city.
    EntryList LinesAtCity(std::int64_t bx, std::int64_t bz) const;
    // The first line of the key's tile with an edge of that key; null when none uses it.
    RailLinePtr LineOfEdge(std::int64_t kx, std::int64_t kz, bool alongX) const;
    // Odd blocks ((bx + bz) mod 2 = 1) lay their platforms along Z, even ones along X.
    static bool IsOddBlock(std::int64_t bx, std::int64_t bz)
    {
        return ((static_cast<std::uint64_t>(bx) + static_cast<std::uint64_t>(bz)) & 1) != 0;
    }
    // Whether a square of four city blocks (c0 north-west, then clockwise) may carry an orbital
    // ring, given their hub anchors: at every corner the ring's two neighbours lie at least 256 away
    // on opposite sides along the corner's axis.
    static bool OrbitalCornersPass(const std::array<PlanPoint, 4>& blocks, const std::array<PlanPoint, 4>& hubs);
    static EdgeKeyValue EdgeKey(std::int64_t ax, std::int64_t az, std::int64_t bx, std::int64_t bz);
    // The point all lines of a city are laid out around: its station's zone-cell centre, else the
    // city centre.
    PlanPoint HubAnchor(std::int64_t bx, std::int64_t bz) const;
    // The line's platform point at the city: platforms 56 apart across the block's axis, centred on
    // the hub anchor.
    PlanPoint LineAnchor(std::int64_t bx, std::int64_t bz, const RailLine& line) const;
    // How far block b's hub lies from block a's hub along a's axis (Z for an odd block, X for an
    // even one).
    std::int64_t ApproachDelta(std::int64_t ax, std::int64_t az, std::int64_t bx, std::int64_t bz) const;
    // Whether a line may pass through the city rather than end there.
    bool AllowsThrough(std::int64_t bx, std::int64_t bz) const;
    // The offset across the axis of the platform in the given slot of `count` parallel platforms:
    // 56 apart, centred on the hub (or town centre); 0 for a lone platform.
    static std::int64_t PlatformOffset(std::int64_t slot, std::int64_t count);
    // A city's line list from the tile and cross-country lines calling it and its town branches:
    // the city lines by Id, the eight smallest kept, then the branches in their order.
    static std::vector<RailLinePtr> OrderCityLines(std::vector<RailLinePtr> cityLines,
                                                   const std::vector<RailLinePtr>& townBranches);
    // The number of distinct tile lines and cross-country lines calling the city, at most 8.
    std::int32_t BaseLineCountAtCity(std::int64_t bx, std::int64_t bz) const;

    // ---- Cross-country lines, in cluster coordinates.

    // From the anchor city of cluster (cx, cz) to that of (cx + 1, cz) or (cx, cz + 1); built
    // afresh on each call; null when an anchor is missing or the corridor is suppressed.
    RailLinePtr CrossCountryLine(std::int64_t cx, std::int64_t cz, bool alongX) const;
    std::optional<Corridor> CrossCountryCorridor(std::int64_t cx, std::int64_t cz, bool alongX) const;
    // Of two crowded north-south corridors only one survives; corridors along X never yield.
    bool CrossCountryEdgeSuppressed(std::int64_t cx, std::int64_t cz, bool alongX) const;
    // The least crowded cluster column i of gx*4 ... gx*4 + 3 with a corridor along Z at row cz;
    // NoBackbone when none has one.
    std::int64_t BackboneColumn(std::int64_t gx, std::int64_t cz) const;
    // How long two corridors run side by side within 512 voxels, at least 0.
    static std::int64_t ParallelOverlap(const Corridor& a, const Corridor& b);
    // Empty unless the block anchors its cluster.
    std::vector<RailLinePtr> CrossCountryLinesAtCity(std::int64_t bx, std::int64_t bz) const;

    // ---- Town branches, in town-cell coordinates (the 1024-voxel cell of a town).

    // A town found by a search: its distance, then its cell, ranked in this order of members.
    struct TownCandidate {
        std::int64_t Distance = 0;
        std::int64_t CellZ = 0;
        std::int64_t CellX = 0;

        friend auto operator<=>(const TownCandidate&, const TownCandidate&) = default;
    };
    // The cells of the first `keep` candidates, nearest first, ties by the smaller cell Z, then X.
    static PointList NearestTowns(std::vector<TownCandidate> found, std::size_t keep);

    static PlanPoint TownCenter(std::int64_t tx, std::int64_t tz);
    // The town of the enclosing 4096-voxel cell exists and lies in this cell.
    bool IsTownCell(std::int64_t tx, std::int64_t tz) const;
    // Within 1536 voxels of the L-shaped path between two neighbouring cities' hubs or along a
    // cross-country line.
    bool TownOnServedCorridor(std::int64_t px, std::int64_t pz) const;
    bool TownElects(std::int64_t tx, std::int64_t tz) const;
    // Long enough for an L-shaped track with a real turn and flat enough for a 1-in-16 grade.
    bool FeasibleLink(std::int64_t ax, std::int64_t az, std::int64_t bx, std::int64_t bz) const;
    // The same rule for the given distances and ground heights.
    static bool FeasibleSpan(std::int64_t dx, std::int64_t dz, std::int32_t groundA, std::int32_t groundB);
    // Chebyshev distance from the town centre to the nearest hub of a nearby cluster anchor, NoPhi
    // when there is none.
    std::int64_t Phi(std::int64_t tx, std::int64_t tz) const;
    std::optional<PlanPoint> NearestFeasibleHub(std::int64_t tx, std::int64_t tz) const;
    // The towns branching directly off the hub city, nearest first.
    PointList HubChildren(std::int64_t bx, std::int64_t bz) const;
    std::optional<PlanPoint> NearestFeasibleParentTown(std::int64_t tx, std::int64_t tz) const;
    bool TownIsRoot(std::int64_t tx, std::int64_t tz) const;
    bool HasOwnParentSlot(std::int64_t tx, std::int64_t tz) const;
    // The towns branching off this town, nearest first: at most 5 with its own parent link, else 6.
    PointList TownChildren(std::int64_t tx, std::int64_t tz) const;
    TownParent TownParentOf(std::int64_t tx, std::int64_t tz) const;
    bool TownConnected(std::int64_t tx, std::int64_t tz) const;
    // Built afresh on each call; null without a parent or under an unconnected parent town.
    RailLinePtr TownBranchLine(std::int64_t tx, std::int64_t tz) const;
    LineList TownBranchLinesAtCity(std::int64_t bx, std::int64_t bz) const;
    std::int32_t TownLadderCount(std::int64_t tx, std::int64_t tz) const;
    // The platform slot used by the link to (ox, oz); (ox, oz) = the town itself names its own
    // parent link; -1 when the link has no slot.
    std::int32_t TownLadderSlot(std::int64_t tx, std::int64_t tz, std::int64_t ox, std::int64_t oz) const;
    bool TownAxisAlongX(std::int64_t tx, std::int64_t tz) const;
    PlanPoint TownAnchor(std::int64_t tx, std::int64_t tz, std::int64_t ox, std::int64_t oz) const;

    const Outdoor::OutdoorWorld& Outdoor() const { return *m_outdoor; }
    const Outdoor::CityGrid& Cities() const { return m_outdoor->Cities(); }

private:
    struct MemoKey {
        std::int64_t A = 0;
        std::int64_t B = 0;
        std::int64_t C = 0;

        friend bool operator==(const MemoKey&, const MemoKey&) = default;
    };
    struct MemoKeyHash {
        std::size_t operator()(const MemoKey& k) const noexcept;
    };
    template <typename TValue>
    using MemoTable = Seams::ConcurrentTable<TValue, MemoKey, MemoKeyHash>;

    // The key's value, computed once on first demand (see ConcurrentTable).
    template <typename TValue, typename TCompute>
    TValue Memoised(MemoTable<TValue>& table, const MemoKey& key, TCompute&& compute) const
    {
        return table.GetOrAdd(key, compute);
    }
    template <typename TValue>
    std::optional<TValue> Lookup(MemoTable<TValue>& table, const MemoKey& key) const
    {
        if (const TValue* value = table.TryGet(key))
            return *value;
        return std::nullopt;
    }
    template <typename TValue>
    void Store(MemoTable<TValue>& table, const MemoKey& key, const TValue& value) const
    {
        table.Add(key, value);
    }

    bool HasCity(std::int64_t bx, std::int64_t bz) const;
    bool IsHubCity(std::int64_t bx, std::int64_t bz) const;
    LineList ComputeTile(std::int64_t tx, std::int64_t tz) const;
    EntryList ComputeCityLines(std::int64_t bx, std::int64_t bz) const;
    // The distinct lines of the tiles around the block that call it, in tile and list order.
    std::vector<RailLinePtr> TileLinesCalling(std::int64_t bx, std::int64_t bz) const;
    std::optional<PlanPoint> FirstOrbitalSquare(std::int64_t tx, std::int64_t tz) const;
    bool Suppressed(std::int64_t cx, std::int64_t cz) const;
    std::int64_t Backbone(std::int64_t gx, std::int64_t cz) const;
    // Whether the point is near the L path between the hubs of an even and an odd city.
    bool NearHubPath(std::int64_t ex, std::int64_t ez, std::int64_t ox, std::int64_t oz, std::int64_t px,
                     std::int64_t pz) const;
    std::int64_t ComputePhi(std::int64_t tx, std::int64_t tz) const;
    std::optional<PlanPoint> ComputeNearestHub(std::int64_t tx, std::int64_t tz) const;
    PointList ComputeHubChildren(std::int64_t bx, std::int64_t bz) const;
    std::optional<PlanPoint> ComputeParentTown(std::int64_t tx, std::int64_t tz) const;
    PointList ComputeTownChildren(std::int64_t tx, std::int64_t tz) const;
    TownParent ComputeTownParent(std::int64_t tx, std::int64_t tz) const;
    // The town is one of the hub children of its nearest feasible hub.
    bool IsHubChild(std::int64_t tx, std::int64_t tz) const;

    std::shared_ptr<const Outdoor::OutdoorWorld> m_outdoor;
    const Outdoor::CityGrid& m_grid;

    mutable MemoTable<LineList> m_tiles;
    mutable MemoTable<EntryList> m_cityLines;
    mutable MemoTable<bool> m_suppressed;
    mutable MemoTable<std::int64_t> m_backbones;
    mutable MemoTable<std::int32_t> m_baseCounts;
    mutable MemoTable<bool> m_townAxes;
    mutable MemoTable<TownParent> m_townParents;
    mutable MemoTable<LineList> m_cityBranches;
    mutable MemoTable<std::optional<PlanPoint>> m_nearestHubs;
    mutable MemoTable<std::optional<PlanPoint>> m_parentTowns;
    mutable MemoTable<PointList> m_townChildren;
    mutable MemoTable<bool> m_ownParentSlots;
    mutable MemoTable<bool> m_townConnected;
    mutable MemoTable<bool> m_townRoots;
    mutable MemoTable<std::int64_t> m_phis;
    mutable MemoTable<bool> m_townElects;
    mutable MemoTable<PointList> m_hubChildren;
};

std::string_view EnumName(RailLines::TownParentKind kind);

} // namespace Kestrelmoor::WorldGen::Transit
