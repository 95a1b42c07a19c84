// The town-branch part of the rail line plan: a forest of two-stop branches that hang each town
// off a hub city with free track slots or off a connected town nearer the hubs, and the ladder of
// parallel platforms each town offers its links.
#include <algorithm>
#include <cstdlib>
#include <tuple>
#include <vector>

#include "core/IntMath.hpp"
#include "worldgen/outdoor/CityGrid.hpp"
#include "worldgen/seams/SharedWork.hpp"
#include "worldgen/transit/RailLines.hpp"

namespace Kestrelmoor::WorldGen::Transit {

using Core::WrappingAdd;
using Core::WrappingMul;
using Core::WrappingSub;
using Outdoor::CityGrid;
using Simulation::RailLineKind;

namespace RailTown {

constexpr std::int64_t TownCell = 1024;
// A town this close to a leg of a path between two cities' hubs is served by it.
constexpr std::int64_t ServedReach = 1536;
constexpr std::int64_t HubReach = 24000;
constexpr std::int64_t ParentReach = 12288;
// Every parent town lies at least this much nearer the hubs than its child.
constexpr std::int64_t PhiStep = 256;
constexpr std::int64_t MinLinkLength = 2117;
constexpr std::int64_t MinLinkTurn = 576;
constexpr std::int64_t GradeAllowance = 1094;
constexpr std::int64_t GradeRun = 16;

std::int64_t Distance(const PlanPoint& a, const PlanPoint& b)
{
    return CityGrid::Chebyshev(WrappingSub(a.X, b.X), WrappingSub(a.Z, b.Z));
}

// Near the L-shaped path from a to b: first along X at a.Z, then along Z at b.X.
bool NearPath(const PlanPoint& a, const PlanPoint& b, std::int64_t px, std::int64_t pz)
{
    const bool nearX = Core::SaturatingAbs(WrappingSub(pz, a.Z)) <= ServedReach && std::min(a.X, b.X) <= px &&
                       px <= std::max(a.X, b.X);
    const bool nearZ = Core::SaturatingAbs(WrappingSub(px, b.X)) <= ServedReach && std::min(a.Z, b.Z) <= pz &&
                       pz <= std::max(a.Z, b.Z);
    return nearX || nearZ;
}

bool Contains(const std::vector<PlanPoint>& points, std::int64_t x, std::int64_t z)
{
    return std::find(points.begin(), points.end(), PlanPoint{x, z}) != points.end();
}

} // namespace RailTown

namespace {

// A place a search may link to: its distance, its cell and the point the link runs to.
struct Reached {
    std::int64_t Distance = 0;
    PlanPoint Cell;
    PlanPoint At;
};

// The places nearest first, equals in the order they were found.
std::vector<Reached> NearestFirst(std::vector<Reached> places)
{
    std::stable_sort(places.begin(), places.end(),
                     [](const Reached& a, const Reached& b) { return a.Distance < b.Distance; });
    return places;
}

} // namespace

RailLines::PointList RailLines::NearestTowns(std::vector<TownCandidate> found, std::size_t keep)
{
    std::sort(found.begin(), found.end());
    std::vector<PlanPoint> points;
    for (std::size_t i = 0; i < found.size() && i < keep; ++i)
        points.push_back({found[i].CellX, found[i].CellZ});
    return std::make_shared<const std::vector<PlanPoint>>(std::move(points));
}

PlanPoint RailLines::TownCenter(std::int64_t tx, std::int64_t tz)
{
    return {WrappingAdd(WrappingMul(tx, RailTown::TownCell), RailTown::TownCell / 2),
            WrappingAdd(WrappingMul(tz, RailTown::TownCell), RailTown::TownCell / 2)};
}

bool RailLines::IsTownCell(std::int64_t tx, std::int64_t tz) const
{
    const Outdoor::TownInfo& town = m_grid.GetTown(tx >> 2, tz >> 2);
    return town.Exists && town.CellX == tx && town.CellZ == tz;
}

bool RailLines::NearHubPath(std::int64_t ex, std::int64_t ez, std::int64_t ox, std::int64_t oz, std::int64_t px,
                            std::int64_t pz) const
{
    const PlanPoint he = HubAnchor(ex, ez);
    const PlanPoint ho = HubAnchor(ox, oz);
    return he.X != ho.X && he.Z != ho.Z && RailTown::NearPath(he, ho, px, pz);
}

bool RailLines::TownOnServedCorridor(std::int64_t px, std::int64_t pz) const
{
    const std::int64_t bx0 = px >> 13, bz0 = pz >> 13;
    for (std::int64_t dz = -3; dz <= 3; ++dz)
        for (std::int64_t dx = -3; dx <= 3; ++dx) {
            const std::int64_t bx = WrappingAdd(bx0, dx), bz = WrappingAdd(bz0, dz);
            if (!HasCity(bx, bz))
                continue;
            for (const PlanPoint n : {PlanPoint{WrappingAdd(bx, 1), bz}, PlanPoint{bx, WrappingAdd(bz, 1)}}) {
                if (!HasCity(n.X, n.Z))
                    continue;
                const bool here = !IsOddBlock(bx, bz);
                if (here ? NearHubPath(bx, bz, n.X, n.Z, px, pz) : NearHubPath(n.X, n.Z, bx, bz, px, pz))
                    return true;
            }
        }
    const std::int64_t cx0 = px >> 17, cz0 = pz >> 17;
    for (std::int64_t dz = -2; dz <= 2; ++dz)
        for (std::int64_t dx = -2; dx <= 2; ++dx)
            for (const bool alongX : {true, false}) {
                const RailLinePtr line = CrossCountryLine(WrappingAdd(cx0, dx), WrappingAdd(cz0, dz), alongX);
                if (!line)
                    continue;
                const PlanPoint first = (*line->Cities)[0], second = (*line->Cities)[1];
                const bool firstEven = !IsOddBlock(first.X, first.Z);
                const PlanPoint& e = firstEven ? first : second;
                const PlanPoint& o = firstEven ? second : first;
                if (NearHubPath(e.X, e.Z, o.X, o.Z, px, pz))
                    return true;
            }
    return false;
}

bool RailLines::TownElects(std::int64_t tx, std::int64_t tz) const
{
    return Memoised(m_townElects, {tx, tz, 0}, [&] {
        if (!IsTownCell(tx, tz))
            return false;
        const PlanPoint c = TownCenter(tx, tz);
        return !TownOnServedCorridor(c.X, c.Z);
    });
}

bool RailLines::FeasibleSpan(std::int64_t dx, std::int64_t dz, std::int32_t groundA, std::int32_t groundB)
{
    if (dx + dz <= RailTown::MinLinkLength || std::min(dx, dz) < RailTown::MinLinkTurn)
        return false;
    const std::int64_t rise = std::abs(static_cast<std::int64_t>(groundA) - groundB);
    return RailTown::GradeRun * rise <= dx + dz - RailTown::GradeAllowance;
}

bool RailLines::FeasibleLink(std::int64_t ax, std::int64_t az, std::int64_t bx, std::int64_t bz) const
{
    // Distances saturate so that far-apart points are simply too far, never overflow.
    const std::int64_t dx = std::min(Core::SaturatingAbs(WrappingSub(ax, bx)), INT64_MAX / 4);
    const std::int64_t dz = std::min(Core::SaturatingAbs(WrappingSub(az, bz)), INT64_MAX / 4);
    if (dx + dz <= RailTown::MinLinkLength || std::min(dx, dz) < RailTown::MinLinkTurn)
        return false;
    // The ends are often far out, where the exact ground needs the zone window around them solved.
    // Their bounds settle most links: feasible at the steepest rise they allow, infeasible at the
    // gentlest.
    const Outdoor::OutdoorWorld::GroundRange a = m_outdoor->GroundBounds(ax, az);
    const Outdoor::OutdoorWorld::GroundRange b = m_outdoor->GroundBounds(bx, bz);
    if (FeasibleSpan(dx, dz, 0, std::max(a.Hi - b.Lo, b.Hi - a.Lo)))
        return true;
    if (!FeasibleSpan(dx, dz, 0, std::max({0, a.Lo - b.Hi, b.Lo - a.Hi})))
        return false;
    return FeasibleSpan(dx, dz, m_outdoor->SampleColumn(ax, az).Ground, m_outdoor->SampleColumn(bx, bz).Ground);
}

std::int64_t RailLines::Phi(std::int64_t tx, std::int64_t tz) const
{
    return Memoised(m_phis, {tx, tz, 0}, [&] { return ComputePhi(tx, tz); });
}

std::int64_t RailLines::ComputePhi(std::int64_t tx, std::int64_t tz) const
{
    const PlanPoint c = TownCenter(tx, tz);
    std::int64_t best = NoPhi;
    for (std::int64_t dz = -1; dz <= 1; ++dz)
        for (std::int64_t dx = -1; dx <= 1; ++dx) {
            const auto anchor = m_grid.ClusterAnchorCity(WrappingAdd(c.X >> 17, dx), WrappingAdd(c.Z >> 17, dz));
            if (!anchor || m_grid.GetStations(anchor->BlockX, anchor->BlockZ).empty())
                continue;
            best = std::min(best, RailTown::Distance(c, HubAnchor(anchor->BlockX, anchor->BlockZ)));
        }
    return best;
}

std::optional<PlanPoint> RailLines::NearestFeasibleHub(std::int64_t tx, std::int64_t tz) const
{
    return Memoised(m_nearestHubs, {tx, tz, 0}, [&] { return ComputeNearestHub(tx, tz); });
}

std::optional<PlanPoint> RailLines::ComputeNearestHub(std::int64_t tx, std::int64_t tz) const
{
    const PlanPoint c = TownCenter(tx, tz);
    // The nearest hub within reach whose link is feasible, the first in row order among equals.
    // The link test reads the ground at the hub, often far out in a fresh part of the world: the
    // hubs are tried nearest first, so that no link farther than the answer is ever tested.
    std::vector<Reached> near;
    for (std::int64_t dz = -3; dz <= 3; ++dz)
        for (std::int64_t dx = -3; dx <= 3; ++dx) {
            const std::int64_t bx = WrappingAdd(c.X >> 13, dx), bz = WrappingAdd(c.Z >> 13, dz);
            if (!IsHubCity(bx, bz))
                continue;
            const PlanPoint hub = HubAnchor(bx, bz);
            const std::int64_t d = RailTown::Distance(c, hub);
            if (d <= RailTown::HubReach)
                near.push_back({d, {bx, bz}, hub});
        }
    for (const Reached& r : NearestFirst(std::move(near)))
        if (FeasibleLink(c.X, c.Z, r.At.X, r.At.Z))
            return r.Cell;
    return std::nullopt;
}

bool RailLines::IsHubChild(std::int64_t tx, std::int64_t tz) const
{
    const auto hub = NearestFeasibleHub(tx, tz);
    return hub && RailTown::Contains(*HubChildren(hub->X, hub->Z), tx, tz);
}

RailLines::PointList RailLines::HubChildren(std::int64_t bx, std::int64_t bz) const
{
    return Memoised(m_hubChildren, {bx, bz, 0}, [&] { return ComputeHubChildren(bx, bz); });
}

RailLines::PointList RailLines::ComputeHubChildren(std::int64_t bx, std::int64_t bz) const
{
    if (!IsHubCity(bx, bz))
        return NearestTowns({}, 0);
    const std::int32_t base = BaseLineCountAtCity(bx, bz);
    if (base >= MaxCityLines)
        return NearestTowns({}, 0);
    const PlanPoint hub = HubAnchor(bx, bz);
    // A town's nearest hub lies within the hub reach of it: a town beyond this hub's reach is no
    // child of it, whatever its own hub search would find.
    std::vector<TownCandidate> near;
    for (std::int64_t gz = WrappingSub(WrappingMul(bz, 2), 6); gz != WrappingAdd(WrappingMul(bz, 2), 8);
         gz = WrappingAdd(gz, 1))
        for (std::int64_t gx = WrappingSub(WrappingMul(bx, 2), 6); gx != WrappingAdd(WrappingMul(bx, 2), 8);
             gx = WrappingAdd(gx, 1)) {
            const Outdoor::TownInfo& town = m_grid.GetTown(gx, gz);
            if (!town.Exists)
                continue;
            const std::int64_t d = RailTown::Distance(TownCenter(town.CellX, town.CellZ), hub);
            if (d <= RailTown::HubReach)
                near.push_back({d, town.CellZ, town.CellX});
        }
    // Each town's own hub search reads the ground far out; the towns are searched on every thread
    // that waits for this hub, and the answers are then read in order.
    Seams::SharedWork::ForEach(near.size(), [&](std::size_t i) {
        if (TownElects(near[i].CellX, near[i].CellZ))
            NearestFeasibleHub(near[i].CellX, near[i].CellZ);
    });
    std::vector<TownCandidate> found;
    for (const TownCandidate& t : near) {
        if (!TownElects(t.CellX, t.CellZ))
            continue;
        const auto nearest = NearestFeasibleHub(t.CellX, t.CellZ);
        if (nearest && nearest->X == bx && nearest->Z == bz)
            found.push_back(t);
    }
    return NearestTowns(std::move(found), static_cast<std::size_t>(MaxCityLines - base));
}

std::optional<PlanPoint> RailLines::NearestFeasibleParentTown(std::int64_t tx, std::int64_t tz) const
{
    return Memoised(m_parentTowns, {tx, tz, 0}, [&] { return ComputeParentTown(tx, tz); });
}

std::optional<PlanPoint> RailLines::ComputeParentTown(std::int64_t tx, std::int64_t tz) const
{
    const PlanPoint c = TownCenter(tx, tz);
    const std::int64_t phi = Phi(tx, tz);
    // The nearest town within reach that may parent this one over a feasible link, the first in
    // row order among equals. The distance is cheap; a town's root, its own distance to a hub
    // and the link reach far into the network: the towns are tried nearest first, so that none
    // farther than the answer needs them.
    std::vector<Reached> near;
    for (std::int64_t gz = WrappingSub(c.Z, RailTown::ParentReach) >> 12;
         gz <= WrappingAdd(c.Z, RailTown::ParentReach) >> 12; ++gz)
        for (std::int64_t gx = WrappingSub(c.X, RailTown::ParentReach) >> 12;
             gx <= WrappingAdd(c.X, RailTown::ParentReach) >> 12; ++gx) {
            const Outdoor::TownInfo& town = m_grid.GetTown(gx, gz);
            if (!town.Exists || (town.CellX == tx && town.CellZ == tz))
                continue;
            const PlanPoint other = TownCenter(town.CellX, town.CellZ);
            const std::int64_t d = RailTown::Distance(c, other);
            if (d <= RailTown::ParentReach)
                near.push_back({d, {town.CellX, town.CellZ}, other});
        }
    for (const Reached& r : NearestFirst(std::move(near))) {
        if (!TownIsRoot(r.Cell.X, r.Cell.Z) && phi - RailTown::PhiStep < Phi(r.Cell.X, r.Cell.Z))
            continue;
        if (FeasibleLink(c.X, c.Z, r.At.X, r.At.Z))
            return r.Cell;
    }
    return std::nullopt;
}

bool RailLines::TownIsRoot(std::int64_t tx, std::int64_t tz) const
{
    return Memoised(m_townRoots, {tx, tz, 0},
                    [&] { return IsTownCell(tx, tz) && (!TownElects(tx, tz) || IsHubChild(tx, tz)); });
}

bool RailLines::HasOwnParentSlot(std::int64_t tx, std::int64_t tz) const
{
    return Memoised(m_ownParentSlots, {tx, tz, 0}, [&] {
        return TownElects(tx, tz) && (IsHubChild(tx, tz) || NearestFeasibleParentTown(tx, tz).has_value());
    });
}

RailLines::PointList RailLines::TownChildren(std::int64_t tx, std::int64_t tz) const
{
    return Memoised(m_townChildren, {tx, tz, 0}, [&] { return ComputeTownChildren(tx, tz); });
}

RailLines::PointList RailLines::ComputeTownChildren(std::int64_t tx, std::int64_t tz) const
{
    if (!IsTownCell(tx, tz))
        return NearestTowns({}, 0);
    const std::size_t keep = HasOwnParentSlot(tx, tz) ? MaxTownLadder - 1 : MaxTownLadder;
    const PlanPoint c = TownCenter(tx, tz);
    std::vector<PlanPoint> towns;
    for (std::int64_t gz = WrappingSub(c.Z, RailTown::ParentReach) >> 12;
         gz <= WrappingAdd(c.Z, RailTown::ParentReach) >> 12; ++gz)
        for (std::int64_t gx = WrappingSub(c.X, RailTown::ParentReach) >> 12;
             gx <= WrappingAdd(c.X, RailTown::ParentReach) >> 12; ++gx) {
            const Outdoor::TownInfo& town = m_grid.GetTown(gx, gz);
            if (town.Exists)
                towns.push_back({town.CellX, town.CellZ});
        }
    // Each town's parent search reaches far; the towns are searched on every thread that waits for
    // these children, and the answers are then read in order.
    const auto parentOf = [this](const PlanPoint& t) -> std::optional<PlanPoint> {
        if (!TownElects(t.X, t.Z) || IsHubChild(t.X, t.Z))
            return std::nullopt;
        return NearestFeasibleParentTown(t.X, t.Z);
    };
    Seams::SharedWork::ForEach(towns.size(), [&](std::size_t i) { parentOf(towns[i]); });
    std::vector<TownCandidate> found;
    for (const PlanPoint& t : towns) {
        const auto parent = parentOf(t);
        if (parent && parent->X == tx && parent->Z == tz)
            found.push_back({RailTown::Distance(TownCenter(t.X, t.Z), c), t.Z, t.X});
    }
    return NearestTowns(std::move(found), keep);
}

RailLines::TownParent RailLines::TownParentOf(std::int64_t tx, std::int64_t tz) const
{
    return Memoised(m_townParents, {tx, tz, 0}, [&] { return ComputeTownParent(tx, tz); });
}

RailLines::TownParent RailLines::ComputeTownParent(std::int64_t tx, std::int64_t tz) const
{
    if (!TownElects(tx, tz))
        return {};
    const auto hub = NearestFeasibleHub(tx, tz);
    if (hub && RailTown::Contains(*HubChildren(hub->X, hub->Z), tx, tz))
        return {TownParentKind::Hub, hub->X, hub->Z};
    const auto parent = NearestFeasibleParentTown(tx, tz);
    if (parent && RailTown::Contains(*TownChildren(parent->X, parent->Z), tx, tz))
        return {TownParentKind::Town, parent->X, parent->Z};
    return {};
}

bool RailLines::TownConnected(std::int64_t tx, std::int64_t tz) const
{
    // Up the parent chain to the first town whose answer is known or needs no parent; every town
    // passed on the way is connected exactly when that one is.
    std::vector<MemoKey> chain;
    MemoKey at{tx, tz, 0};
    bool connected = false;
    for (;;) {
        if (const auto known = Lookup(m_townConnected, at)) {
            connected = *known;
            break;
        }
        if (!IsTownCell(at.A, at.B) || !TownElects(at.A, at.B)) {
            connected = IsTownCell(at.A, at.B);
            Store(m_townConnected, at, connected);
            break;
        }
        const TownParent parent = TownParentOf(at.A, at.B);
        if (parent.Kind != TownParentKind::Town) {
            connected = parent.Kind == TownParentKind::Hub;
            Store(m_townConnected, at, connected);
            break;
        }
        chain.push_back(at);
        at = MemoKey{parent.Ax, parent.Az, 0};
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        Store(m_townConnected, *it, connected);
    return connected;
}

bool RailLines::TownAxisAlongX(std::int64_t tx, std::int64_t tz) const
{
    // Each town's platforms turn across its parent town's, so the axis flips once per step down
    // the chain from the first town whose axis is known or set by a hub or by its own cell.
    std::vector<MemoKey> chain;
    MemoKey at{tx, tz, 0};
    bool alongX = false;
    for (;;) {
        if (const auto known = Lookup(m_townAxes, at)) {
            alongX = *known;
            break;
        }
        const TownParent parent = TownParentOf(at.A, at.B);
        if (parent.Kind != TownParentKind::Town) {
            alongX = parent.Kind == TownParentKind::Hub ? IsOddBlock(parent.Ax, parent.Az) : !IsOddBlock(at.A, at.B);
            Store(m_townAxes, at, alongX);
            break;
        }
        chain.push_back(at);
        at = MemoKey{parent.Ax, parent.Az, 0};
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        alongX = !alongX;
        Store(m_townAxes, *it, alongX);
    }
    return alongX;
}

RailLinePtr RailLines::TownBranchLine(std::int64_t tx, std::int64_t tz) const
{
    const TownParent parent = TownParentOf(tx, tz);
    if (parent.Kind == TownParentKind::None ||
        (parent.Kind == TownParentKind::Town && !TownConnected(parent.Ax, parent.Az)))
        return nullptr;
    return MakeRailLine(CityGrid::EncodeId(tx, tz, 7), RailLineKind::TownBranch, {{parent.Ax, parent.Az}, {tx, tz}},
                        false);
}

RailLines::LineList RailLines::TownBranchLinesAtCity(std::int64_t bx, std::int64_t bz) const
{
    return Memoised(m_cityBranches, {bx, bz, 0}, [&] {
        std::vector<RailLinePtr> lines;
        const PointList children = HubChildren(bx, bz);
        for (const PlanPoint& town : *children)
            lines.push_back(
                MakeRailLine(CityGrid::EncodeId(town.X, town.Z, 7), RailLineKind::TownBranch, {{bx, bz}, town}, false));
        return std::make_shared<const std::vector<RailLinePtr>>(std::move(lines));
    });
}

std::int32_t RailLines::TownLadderCount(std::int64_t tx, std::int64_t tz) const
{
    return static_cast<std::int32_t>(TownChildren(tx, tz)->size()) + (HasOwnParentSlot(tx, tz) ? 1 : 0);
}

std::int32_t RailLines::TownLadderSlot(std::int64_t tx, std::int64_t tz, std::int64_t ox, std::int64_t oz) const
{
    const std::int32_t own = HasOwnParentSlot(tx, tz) ? 1 : 0;
    if (ox == tx && oz == tz)
        return own == 1 ? 0 : -1;
    const auto children = TownChildren(tx, tz);
    const auto it = std::find(children->begin(), children->end(), PlanPoint{ox, oz});
    if (it == children->end())
        return -1;
    return static_cast<std::int32_t>(it - children->begin()) + own;
}

PlanPoint RailLines::TownAnchor(std::int64_t tx, std::int64_t tz, std::int64_t ox, std::int64_t oz) const
{
    const PlanPoint c = TownCenter(tx, tz);
    const std::int64_t s = std::max(TownLadderSlot(tx, tz, ox, oz), 0);
    const std::int64_t m = PlatformOffset(s, TownLadderCount(tx, tz));
    return TownAxisAlongX(tx, tz) ? PlanPoint{c.X, WrappingAdd(c.Z, m)} : PlanPoint{WrappingAdd(c.X, m), c.Z};
}

} // namespace Kestrelmoor::WorldGen::Transit
