/*
 * Builds a repeatable set of trains and buses around a point from the rail network, the bus
 * network and a seed. Plan reduces the routes of the stations near by to one entry per line and
 * spreads a fleet along each, then adds the buses. Vehicle ids and bus phases are derived from the
 * seed and the line's id instead of being drawn from a running generator, so skipping one line
 * does not change the values of another. The station nearest the point finally gives the platform
 * and the track direction.
 */
#include "client/menu/MenuBackdrop.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <span>
#include <tuple>

#include "core/Determinism/SeedDerivation.hpp"
#include "core/RecordText.hpp"
#include "simulation/RailLineKind.hpp"
#include "simulation/TrainKinematics.hpp"

namespace Kestrelmoor::Client {

using Simulation::RailRoute;
using Simulation::RailStation;

namespace {

// The larger of the two horizontal distances; height is left out, so a point 3 away in x, 5 in z
// and 40 in y is at distance 5.
std::int64_t ChebyshevToPoint(const Core::Worlds::VoxelCoord& p, std::int64_t x, std::int64_t z)
{
    return std::max(std::abs(p.X - x), std::abs(p.Z - z));
}

// The train units of one route, in fleet order.
void AddTrainUnits(const RailRoute& route, std::uint64_t seed, std::vector<MenuTransitUnit>& units)
{
    const bool cross = route.Kind == Simulation::RailLineKind::CrossCountry;
    const std::int64_t dwell = Simulation::TrainKinematics::DwellTicksForClass(cross);
    // A route without a stop list passes an empty span. The span owns nothing: the list belongs to
    // the route, which outlives this call.
    const std::span<const std::int32_t> stops =
        route.Stops ? std::span<const std::int32_t>(*route.Stops) : std::span<const std::int32_t>();
    // Waypoints is dereferenced unchecked; Plan lets through only routes that have at least two.
    const Simulation::TrainKinematics kinematics(*route.Waypoints, dwell, stops, route.Circular, cross);
    const std::int32_t fleet = kinematics.FleetUnits();
    // Ids are derived in two steps, first per route and then per unit, so unit 0 of one route and
    // unit 0 of another start from different bases.
    const std::uint64_t base =
        Core::Determinism::SeedDerivation::Derive(seed, "menu-train", static_cast<std::uint64_t>(route.Id));
    for (std::int32_t l = 0; l < fleet; ++l) {
        MenuTransitUnit unit;
        unit.Cars = cross ? 4 : 2;
        unit.CrossCountry = cross;
        unit.Entry.VehicleId = static_cast<std::int64_t>(
            Core::Determinism::SeedDerivation::Derive(base, "unit", static_cast<std::uint64_t>(l)));
        unit.Entry.Kind = MenuBackdrop::TrainKind;
        unit.Entry.Flags = 0;
        unit.Entry.LineId = route.Id;
        unit.Entry.StationA = route.StationA;
        // Spaces the fleet evenly over one cycle. Multiplying before dividing keeps the fractions:
        // a cycle of 1,000 ticks and three units give 0, 333 and 666.
        unit.Entry.PhaseOffsetTicks = kinematics.CycleTicks() * l / fleet;
        unit.Entry.DwellTicks = dwell;
        unit.Entry.TimeShiftTicks = 0;
        unit.Entry.HoldStartedTicks = -1;
        units.push_back(unit);
    }
}

} // namespace

std::string MenuTransitUnit::ToString() const
{
    return Core::RecordText(TypeName)
        .Field("Entry", Entry.ToString())
        .Field("Cars", Cars)
        .Field("CrossCountry", CrossCountry)
        .Str();
}

std::int32_t MenuTransitPlan::TrainCount() const
{
    return static_cast<std::int32_t>(
        std::ranges::count_if(Units, [](const MenuTransitUnit& u) { return u.Entry.Kind == MenuBackdrop::TrainKind; }));
}

std::int32_t MenuTransitPlan::BusCount() const
{
    // Whatever is not a train counts as a bus, so a third kind of vehicle would be counted here
    // too.
    return static_cast<std::int32_t>(Units.size()) - TrainCount();
}

std::string MenuTransitPlan::ToString() const
{
    std::string units = "[";
    for (std::size_t i = 0; i < Units.size(); ++i)
        units += (i == 0 ? "" : ", ") + Units[i].ToString();
    units += "]";
    return Core::RecordText(TypeName)
        .Field("Units", units)
        .Field("PlatformX", PlatformX)
        .Field("PlatformY", PlatformY)
        .Field("PlatformZ", PlatformZ)
        .Field("StationFound", StationFound)
        .Field("AxisX", AxisX)
        .Field("AxisZ", AxisZ)
        .Str();
}

bool MenuBackdrop::ContainsRoute(const std::vector<RailRoute>& routes, std::int32_t routeId)
{
    return std::ranges::any_of(routes, [routeId](const RailRoute& r) { return r.Id == routeId; });
}

std::uint8_t MenuBackdrop::CarVariant(const MenuTransitUnit& unit, std::int32_t car)
{
    if (!unit.CrossCountry)
        return 0;
    // Index 3 is the rear engine because AddTrainUnits gives cross-country trains four cars; a
    // change to that number must be made here as well.
    return car == 0 || car == 3 ? 2 : 1;
}

RailRoute MenuBackdrop::Canonicalize(const WorldGen::Seams::IRailNetwork& rail, const RailRoute& route)
{
    // Already in the wanted form. A route that starts and ends at the same station also returns
    // here.
    if (route.StationA <= route.StationB)
        return route;
    // For a route from station 7 to station 3 this looks through the routes listed at 3 for one
    // that ends at 7. The match is by end stations, not by route id.
    if (const WorldGen::Seams::RailRouteList back = rail.RoutesFrom(route.StationB))
        for (const RailRoute& candidate : *back)
            if (candidate.StationB == route.StationA)
                return candidate;
    // No counterpart is listed at the other end, so the line is kept as it was given and not lost.
    return route;
}

std::pair<double, double> MenuBackdrop::StationAxis(const WorldGen::Seams::IRailNetwork& rail,
                                                    const RailStation& station)
{
    const WorldGen::Seams::RailRouteList routes = rail.RoutesFrom(station.Id);
    if (!routes)
        return {1.0, 0.0};
    for (const RailRoute& route : *routes) {
        if (!route.Waypoints || route.Waypoints->size() < 2)
            continue;
        const std::vector<Core::Worlds::VoxelCoord>& w = *route.Waypoints;
        std::size_t nearest = 0;
        std::int64_t best = std::numeric_limits<std::int64_t>::max();
        for (std::size_t i = 0; i < w.size(); ++i) {
            const std::int64_t d = ChebyshevToPoint(w[i], station.Platform.X, station.Platform.Z);
            // The strict comparison keeps the first of several equally near waypoints.
            if (d < best) {
                best = d;
                nearest = i;
            }
        }
        // At the last waypoint the predecessor is used, which makes the direction point backwards
        // along the route. At least two waypoints are guaranteed above, so nearest - 1 cannot fall
        // below zero.
        const std::size_t other = nearest + 1 < w.size() ? nearest + 1 : nearest - 1;
        const double dx = static_cast<double>(w[other].X - w[nearest].X);
        const double dz = static_cast<double>(w[other].Z - w[nearest].Z);
        const double length = std::sqrt(dx * dx + dz * dz);
        // Two waypoints on the same horizontal spot give length zero and no direction; the search
        // then goes on to the next route instead of dividing by zero.
        if (length >= 0.001)
            return {dx / length, dz / length};
    }
    return {1.0, 0.0};
}

MenuTransitPlan MenuBackdrop::Plan(const WorldGen::Seams::IRailNetwork& rail,
                                   const WorldGen::Seams::ITransitNetwork& buses, std::int64_t x, std::int64_t z,
                                   std::uint64_t seed)
{
    MenuTransitPlan plan;
    const std::vector<RailStation> stations = rail.StationsNear(x, z, SearchRadius);
    // Points into the stations vector, which must stay unchanged until the platform has been read
    // at the end.
    const RailStation* nearest = nullptr;
    std::int64_t best = std::numeric_limits<std::int64_t>::max();
    for (const RailStation& station : stations) {
        const std::int64_t d = ChebyshevToPoint(station.Platform, x, z);
        if (d < best) {
            best = d;
            nearest = &station;
        }
    }

    // Every route of every station near by, each line once, by id.
    std::vector<RailRoute> routes;
    for (const RailStation& station : stations) {
        const WorldGen::Seams::RailRouteList from = rail.RoutesFrom(station.Id);
        if (!from)
            continue;
        for (const RailRoute& route : *from) {
            RailRoute canonical = Canonicalize(rail, route);
            // The checks come after Canonicalize because it may return a different route object. A
            // line between two stations near by turns up once from each of them; the id test drops
            // the second.
            if (!canonical.Waypoints || canonical.Waypoints->size() < 2 || ContainsRoute(routes, canonical.Id))
                continue;
            routes.push_back(std::move(canonical));
        }
    }
    // Sorting by id keeps the order of the trains independent of the order in which the stations
    // were listed.
    std::ranges::stable_sort(routes, {}, &RailRoute::Id);
    for (const RailRoute& route : routes)
        AddTrainUnits(route, seed, plan.Units);

    std::int32_t busCount = 0;
    for (const WorldGen::Seams::TransitLinePtr& line : buses.LinesNear(x, z, SearchRadius)) {
        // Only accepted lines are counted, so lines skipped below do not use up the limit.
        if (busCount >= MaxBuses)
            break;
        // Buses need a line with at least three waypoints and one stop, where trains need two
        // waypoints and may have no stop list.
        if (!line || !line->Waypoints || line->Waypoints->size() < 3 || !line->Stops || line->Stops->empty())
            continue;
        const auto lineSalt = static_cast<std::uint64_t>(line->Id);
        MenuTransitUnit unit;
        unit.Cars = 1;
        unit.CrossCountry = false;
        unit.Entry.VehicleId =
            static_cast<std::int64_t>(Core::Determinism::SeedDerivation::Derive(seed, "menu-bus", lineSalt));
        unit.Entry.Kind = BusKind;
        unit.Entry.Flags = 0;
        unit.Entry.LineId = line->Id;
        unit.Entry.StationA = 0;
        // The label differs from the one used for the vehicle id, so the two values are derived
        // separately. The remainder gives a phase from 0 to 99,999 ticks.
        unit.Entry.PhaseOffsetTicks = static_cast<std::int64_t>(
            Core::Determinism::SeedDerivation::Derive(seed, "menu-bus-phase", lineSalt) % BusPhaseModulus);
        unit.Entry.DwellTicks = 0;
        unit.Entry.TimeShiftTicks = 0;
        unit.Entry.HoldStartedTicks = -1;
        plan.Units.push_back(unit);
        ++busCount;
    }

    if (nearest != nullptr) {
        plan.PlatformX = nearest->Platform.X;
        plan.PlatformY = nearest->Platform.Y;
        plan.PlatformZ = nearest->Platform.Z;
        plan.StationFound = true;
        std::tie(plan.AxisX, plan.AxisZ) = StationAxis(rail, *nearest);
    } else {
        // Without a station the query point at height 0 stands in. StationFound stays false and
        // the axis keeps its default of (1, 0).
        plan.PlatformX = x;
        plan.PlatformY = 0;
        plan.PlatformZ = z;
    }
    return plan;
}

} // namespace Kestrelmoor::Client
