// Draws the rail geometry of a square of N x N pixels, each K voxels, from (X, Z) as a PNG (north,
// -Z, at the top) over the ground: the legs and corner arcs of every geometry meeting the square in
// its line's colour, the platform areas outlined, city platforms and stops (a bar across the track)
// in white. Prints per geometry,
// in RouteOrder, "geom BX,BZ,DIR line ID KIND legs X|Z:A0:A1:CROSS;... F AX,AZ,SIDE S AX,AZ,SIDE
// arc R" (R 0 without an arc) and after it one "stop LEG ALONG CROSSALONG FLAGS" per stop in plan
// order (FLAGS I an interchange, H a station inside a building, - neither), then "station ID X Y Z NAME" for every city
// station within half the side of the square's centre, then per route meeting the square, by id, "route ID KIND A B
// circular True|False stops I;I;..." and "wp X,Y,Z;X,Y,Z;..." (every waypoint), then, by line id, "metro ID tunnel Y
// stations X,Z,STREETY;... NAME" for every metro loop meeting the square (drawn under the rail: its tube, station
// halls and kiosks), then "digest " + the XXH64 of those lines (each with its newline). The routes are drawn over
// the geometry: their waypoint polylines in the line's colour, a dark dot at each waypoint (at steps of 16 or less)
// and a white square at each stop. With several threads the tiles of the picture are drawn by workers in a shuffled
// order, which must change neither a pixel nor a line.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "GridImage.hpp"
#include "ToolCommand.hpp"
#include "ToolOptions.hpp"
#include "core/IntMath.hpp"
#include "worldgen/generation/StandardWorld.hpp"
#include "worldgen/outdoor/OutdoorWorld.hpp"
#include "worldgen/seams/BusLoops.hpp"
#include "worldgen/transit/RailNetworkGen.hpp"
#include "worldgen/transit/SubwayNetworkGen.hpp"

namespace Kestrelmoor::Tool {

int RunRailMap(std::span<const std::string> args);

namespace {

const ToolCommand RailMapCommand =
    RegisterCommand({"rail-map", "--seed S --x X --z Z --size N --step K [--threads T] OUT", RunRailMap});

using WorldGen::Transit::RailNetworkGen;
using WorldGen::Transit::RailRect;
using WorldGen::Transit::RouteGeom;
using WorldGen::Transit::RouteGeomPtr;
using WorldGen::Transit::RouteStop;
using WorldGen::Transit::StationHalf;
using WorldGen::Transit::SubwayGeom;
using WorldGen::Transit::SubwayGeomPtr;
using WorldGen::Transit::SubwayNetworkGen;
using WorldGen::Transit::SubwayStation;

constexpr std::int64_t RailMapMaxSize = 4096;
constexpr std::int64_t RailMapMaxStep = 4096;
constexpr std::int64_t RailMapMaxThreads = 64;
// Squares this far from the origin keep every voxel of the network far from the 64-bit edge.
constexpr std::int64_t RailMapMaxCoord = std::int64_t{1} << 40;
constexpr std::size_t RailMapTile = 64;
// A track is drawn at least this many voxels wide, however fine the step.
constexpr std::int64_t RailMapTrackHalf = 3;

constexpr std::array<std::string_view, 6> RailMapOptionNames{"seed", "x", "z", "size", "step", "threads"};
constexpr std::array<std::string_view, 5> RailMapRequired{"seed", "x", "z", "size", "step"};

using Rgb = std::array<std::uint8_t, 3>;
constexpr Rgb RailMapWater{40, 90, 200};
constexpr Rgb RailMapOutline{20, 20, 20};
constexpr Rgb RailMapPlatform{255, 255, 255};
// By the line's colour index 0 ... 5.
constexpr Rgb RailMapMetroTube{255, 128, 64};
constexpr Rgb RailMapMetroHall{255, 200, 150};
constexpr Rgb RailMapMetroKiosk{150, 50, 0};
// The tube's half-width, wall to wall.
constexpr std::int64_t RailMapTubeHalf = 8;
constexpr std::array<Rgb, 6> RailMapLineColours{
    {{230, 40, 40}, {255, 140, 0}, {240, 210, 0}, {30, 170, 60}, {0, 170, 230}, {190, 60, 220}}};

struct RailMapOptions : SquareOptions {
    std::int64_t Step = 0;
};

std::optional<RailMapOptions> ParseRailMap(std::span<const std::string> args)
{
    const auto parsed = ParseOptions(args, RailMapOptionNames, RailMapRequired);
    if (!parsed)
        return std::nullopt;
    const auto square = ParseSquare(*parsed, RailMapMaxSize, RailMapMaxThreads);
    const auto step = ParseBounded(parsed->At("step"), 1, RailMapMaxStep);
    if (!square || !step || std::abs(square->X) > RailMapMaxCoord || std::abs(square->Z) > RailMapMaxCoord)
        return std::nullopt;
    return RailMapOptions{*square, *step};
}

// "geom BX,BZ,DIR line ID KIND legs ... F AX,AZ,SIDE S AX,AZ,SIDE arc R".
std::string GeomLine(const RailNetworkGen& net, const RouteGeom& g)
{
    std::string legs;
    for (const auto& leg : *g.Legs)
        legs +=
            fmt::format("{}{}:{}:{}:{}", legs.empty() ? "" : ";", leg.AlongX ? "X" : "Z", leg.A0, leg.A1, leg.Cross);
    const auto arc = net.ArcFor(g);
    std::string text =
        fmt::format("geom {},{},{} line {} {} legs {} F {},{},{} S {},{},{} arc {}\n", g.Order.BlockX, g.Order.BlockZ,
                    g.Order.Dir, g.Line.Id, Simulation::EnumName(g.Line.Kind), legs, g.F.AnchorX, g.F.AnchorZ, g.F.Side,
                    g.S.AnchorX, g.S.AnchorZ, g.S.Side, arc ? arc->Radius : 0);
    const RailNetworkGen::StopList stops = net.StopsFor(g);
    for (const RouteStop& s : *stops)
        text +=
            fmt::format("stop {} {} {} {}\n", s.Leg, s.Along, s.CrossAlong, s.Interchange ? "I" : (s.Host ? "H" : "-"));
    return text;
}

// A geometry and its stops, worked out once per tile.
struct RailMapRoute {
    RouteGeomPtr Geom;
    RailNetworkGen::StopList Stops;
};

// The platform area of a half as the geometry's bounds hold it.
RailRect PlatformArea(const StationHalf& h)
{
    const std::int64_t rx = h.AlongX ? RouteGeom::PlatformReach : RouteGeom::PlatformHalfWidth;
    const std::int64_t rz = h.AlongX ? RouteGeom::PlatformHalfWidth : RouteGeom::PlatformReach;
    return {h.AnchorX - rx, h.AnchorZ - rz, h.AnchorX + rx, h.AnchorZ + rz};
}

// What the overlay draws at one pixel (the voxel square [x, x + step) x [z, z + step)), if anything:
// tracks, then platform outlines, then city platforms on top.
std::optional<Rgb> OverlayAt(const RailNetworkGen& net, const std::vector<RailMapRoute>& routes, std::int64_t x,
                             std::int64_t z, std::int64_t step)
{
    const std::int64_t cx = x + step / 2, cz = z + step / 2;
    const std::int64_t reach = std::max(step / 2, RailMapTrackHalf);
    std::optional<Rgb> colour;
    for (const RailMapRoute& route : routes) {
        const RouteGeomPtr& g = route.Geom;
        const auto arc = net.ArcFor(*g);
        for (std::int32_t i = 0; i < g->LegCount(); ++i) {
            const auto& leg = g->Leg(i);
            const std::int64_t u = leg.AlongX ? cx : cz, v = leg.AlongX ? cz : cx;
            if (std::abs(v - leg.Cross) > reach || u < leg.A0 - reach || u > leg.A1 + reach)
                continue;
            if (arc && arc->BeyondCorner(i, u))
                continue;
            colour = RailMapLineColours[static_cast<std::size_t>(g->Line.ColorIndex % 6)];
        }
        if (arc && arc->InSector(cx, cz)) {
            const std::int64_t dx = cx - arc->CenterX(), dz = cz - arc->CenterZ();
            if (std::abs(WorldGen::Transit::RouteArc::ISqrt(dx * dx + dz * dz) - arc->Radius) <= reach)
                colour = RailMapLineColours[static_cast<std::size_t>(g->Line.ColorIndex % 6)];
        }
    }
    for (const RailMapRoute& route : routes) {
        const RouteGeomPtr& g = route.Geom;
        for (const StationHalf* h : {&g->F, &g->S}) {
            const RailRect a = PlatformArea(*h);
            const bool inside = x + step > a.MinX && x <= a.MaxX && z + step > a.MinZ && z <= a.MaxZ;
            const bool interior = x > a.MinX && x + step <= a.MaxX && z > a.MinZ && z + step <= a.MaxZ;
            if (inside && !interior)
                colour = RailMapOutline;
        }
    }
    for (const RailMapRoute& route : routes) {
        const RouteGeomPtr& g = route.Geom;
        for (const StationHalf* h : {&g->F, &g->S}) {
            if (h->Town)
                continue;
            const auto p = RailNetworkGen::PlatformCenter(*h, 0, h == &g->F);
            const std::int64_t u = h->AlongX ? cx - p.X : cz - p.Z, v = h->AlongX ? cz - p.Z : cx - p.X;
            if (std::abs(u) <= RouteGeom::PlatformReach - 64 && std::abs(v) <= std::max(step / 2, std::int64_t{4}))
                colour = RailMapPlatform;
        }
    }
    // A stop: a bar across the track as wide as its stop box.
    for (const RailMapRoute& r : routes) {
        for (const RouteStop& s : *r.Stops) {
            const auto& leg = r.Geom->Leg(s.Leg);
            const std::int64_t u = leg.AlongX ? cx : cz, v = leg.AlongX ? cz : cx;
            if (std::abs(u - s.Along) <= std::max(step / 2, std::int64_t{4}) &&
                std::abs(v - leg.Cross) <= RailNetworkGen::StopBoxAcross)
                colour = RailMapPlatform;
        }
    }
    return colour;
}

// "route ID KIND A B circular True|False stops I;..." and "wp X,Y,Z;...".
std::string RouteLines(const Simulation::RailRoute& r)
{
    std::string stops, points;
    for (const std::int32_t i : *r.Stops)
        stops += fmt::format("{}{}", stops.empty() ? "" : ";", i);
    for (const auto& p : *r.Waypoints)
        points += fmt::format("{}{},{},{}", points.empty() ? "" : ";", p.X, p.Y, p.Z);
    return fmt::format("route {} {} {} {} circular {} stops {}\nwp {}\n", r.Id, Simulation::EnumName(r.Kind),
                       r.StationA, r.StationB, r.Circular ? "True" : "False", stops, points);
}

constexpr Rgb RailMapWaypoint{20, 20, 20};
constexpr std::int64_t RailMapDotStep = 16;

// The routes' polylines, waypoints and stops over the picture, in id order so that a later route
// draws over an earlier one.
void DrawRoutes(std::vector<std::uint8_t>& pixels, const std::vector<Simulation::RailRoute>& routes,
                const RailMapOptions& o)
{
    const auto n = static_cast<std::int64_t>(o.Size);
    const auto put = [&](std::int64_t x, std::int64_t z, const Rgb& c) {
        const std::int64_t i = Core::FloorDiv(x - o.X, o.Step), j = Core::FloorDiv(z - o.Z, o.Step);
        if (i < 0 || j < 0 || i >= n || j >= n)
            return;
        std::copy(c.begin(), c.end(), pixels.begin() + static_cast<std::ptrdiff_t>((j * n + i) * 3));
    };
    for (const Simulation::RailRoute& r : routes) {
        const auto& wp = *r.Waypoints;
        const Rgb line = RailMapLineColours[static_cast<std::size_t>(r.ColorIndex % 6)];
        for (std::size_t k = 1; k < wp.size(); ++k) {
            const std::int64_t dx = wp[k].X - wp[k - 1].X, dz = wp[k].Z - wp[k - 1].Z;
            // One point per half pixel along the segment.
            const std::int64_t steps = std::max<std::int64_t>(1, 2 * std::max(std::abs(dx), std::abs(dz)) / o.Step);
            for (std::int64_t t = 0; t <= steps; ++t)
                put(wp[k - 1].X + dx * t / steps, wp[k - 1].Z + dz * t / steps, line);
        }
        // Waypoints stand 64 apart at most: dots only where the picture can tell them apart.
        if (o.Step <= RailMapDotStep)
            for (const auto& p : wp)
                put(p.X, p.Z, RailMapWaypoint);
        for (const std::int32_t s : *r.Stops) {
            const auto& p = wp[static_cast<std::size_t>(s)];
            for (std::int64_t dz = -1; dz <= 1; ++dz)
                for (std::int64_t dx = -1; dx <= 1; ++dx)
                    put(p.X + dx * o.Step, p.Z + dz * o.Step, RailMapPlatform);
        }
    }
}

// The metro under the rail at one pixel (the voxel square [x, x + step) x [z, z + step)): the tube
// along its legs and round its corners, then the station halls, then the kiosks on top.
std::optional<Rgb> MetroAt(const std::vector<SubwayGeomPtr>& geoms, std::int64_t x, std::int64_t z, std::int64_t step)
{
    const std::int64_t cx = x + step / 2, cz = z + step / 2;
    const std::int64_t reach = std::max(step / 2, RailMapTubeHalf);
    const RailRect pixel{x, z, x + step - 1, z + step - 1};
    std::optional<Rgb> colour;
    for (const SubwayGeomPtr& g : geoms) {
        for (const SubwayGeom::Leg& leg : g->Legs()) {
            const std::int64_t u = leg.AlongX ? cx : cz, v = leg.AlongX ? cz : cx;
            if (std::abs(v - leg.Cross) <= reach && u >= leg.A0 && u <= leg.A1)
                colour = RailMapMetroTube;
        }
        for (const auto& arc : g->CornerArcs()) {
            const std::int64_t dx = cx - arc.CenterX(), dz = cz - arc.CenterZ();
            if (arc.InSector(cx, cz) &&
                std::abs(WorldGen::Transit::RouteArc::ISqrt(dx * dx + dz * dz) - arc.Radius) <= reach)
                colour = RailMapMetroTube;
        }
        for (const SubwayStation& s : *g->Stations) {
            const auto [x0, z0] = s.Column(-65, 8);
            const auto [x1, z1] = s.Column(64, 25);
            if (pixel.Meets({std::min(x0, x1), std::min(z0, z1), std::max(x0, x1), std::max(z0, z1)}))
                colour = RailMapMetroHall;
        }
        for (const SubwayStation& s : *g->Stations)
            if (pixel.Meets(SubwayNetworkGen::KioskRect(s)))
                colour = RailMapMetroKiosk;
    }
    return colour;
}

// "metro ID tunnel Y stations X,Z,STREETY;... NAME".
std::string MetroLine(const SubwayGeom& g)
{
    std::string stations;
    for (const SubwayStation& s : *g.Stations)
        stations += fmt::format("{}{},{},{}", stations.empty() ? "" : ";", s.AnchorX, s.AnchorZ, s.StreetY);
    const auto line = SubwayNetworkGen::BuildLine(g);
    return fmt::format("metro {} tunnel {} stations {} {}\n", line->Id, g.TunnelY, stations, line->Name);
}

} // namespace

int RunRailMap(std::span<const std::string> args)
{
    const auto parsed = ParseRailMap(args);
    if (!parsed)
        return RailMapCommand.PrintUsage();
    const RailMapOptions& o = *parsed;
    // The composed world: its network knows the buildings that may hold stations.
    const auto parts = WorldGen::Generation::StandardWorld::Compose(o.Seed);
    const WorldGen::Outdoor::OutdoorWorld& world = *parts.Outdoor;
    const RailNetworkGen& net = *parts.RailNetwork;
    const SubwayNetworkGen& metro = *parts.MetroNetwork;

    const auto n = static_cast<std::size_t>(o.Size);
    const std::int64_t side = o.Size * o.Step;
    const auto originOf = [&o](std::int64_t origin, std::size_t i) {
        return origin + static_cast<std::int64_t>(i) * o.Step;
    };

    // The ground first, then the overlay tile by tile (shaded against the ground's neighbours).
    std::vector<WorldGen::Outdoor::ColumnSample> ground(n * n);
    SampleCells(n * n, o.Threads, o.Seed ^ 0x7261696c6d6170ull,
                [&](std::size_t k) { ground[k] = world.SampleColumn(originOf(o.X, k % n), originOf(o.Z, k / n)); });
    std::vector<std::uint8_t> pixels(n * n * 3);
    const std::size_t tiles = (n + RailMapTile - 1) / RailMapTile;
    SampleCells(tiles * tiles, o.Threads, o.Seed ^ 0x7261696c74696c65ull, [&](std::size_t t) {
        const std::size_t i0 = (t % tiles) * RailMapTile, j0 = (t / tiles) * RailMapTile;
        const std::size_t i1 = std::min(n, i0 + RailMapTile), j1 = std::min(n, j0 + RailMapTile);
        std::vector<RailMapRoute> routes;
        for (RouteGeomPtr& g :
             net.RoutesIntersecting(originOf(o.X, i0), originOf(o.Z, j0), originOf(o.X, i1) - 1, originOf(o.Z, j1) - 1))
            routes.push_back({g, net.StopsFor(*g)});
        const std::vector<SubwayGeomPtr> loops =
            metro.GeomsIntersecting(originOf(o.X, i0), originOf(o.Z, j0), originOf(o.X, i1) - 1, originOf(o.Z, j1) - 1);
        for (std::size_t j = j0; j < j1; ++j) {
            for (std::size_t i = i0; i < i1; ++i) {
                const std::size_t k = j * n + i;
                const auto& s = ground[k];
                Rgb c = s.WaterY != WorldGen::Outdoor::ColumnSample::NoWater && s.WaterY > s.Ground
                            ? RailMapWater
                            : ShadeHeight(s.Ground, i > 0 ? ground[k - 1].Ground : s.Ground,
                                          j > 0 ? ground[k - n].Ground : s.Ground, o.Step);
                if (const auto under = MetroAt(loops, originOf(o.X, i), originOf(o.Z, j), o.Step))
                    c = *under;
                if (const auto overlay = OverlayAt(net, routes, originOf(o.X, i), originOf(o.Z, j), o.Step))
                    c = *overlay;
                std::copy(c.begin(), c.end(), pixels.begin() + static_cast<std::ptrdiff_t>(k * 3));
            }
        }
    });
    const std::vector<Simulation::RailRoute> routes = net.RoutesInBox(o.X, o.Z, o.X + side - 1, o.Z + side - 1);
    DrawRoutes(pixels, routes, o);
    if (!WritePng("rail-map", o.Out, static_cast<int>(o.Size), pixels))
        return ExitBadInput;

    auto geoms = net.RoutesIntersecting(o.X, o.Z, o.X + side - 1, o.Z + side - 1);
    std::sort(geoms.begin(), geoms.end(),
              [](const RouteGeomPtr& a, const RouteGeomPtr& b) { return a->Order < b->Order; });
    std::string text;
    for (const RouteGeomPtr& g : geoms)
        text += GeomLine(net, *g);
    for (const auto& s : net.StationsNear(o.X + side / 2, o.Z + side / 2, side / 2))
        text += fmt::format("station {} {} {} {} {}\n", s.Id, s.Platform.X, s.Platform.Y, s.Platform.Z, s.Name);
    for (const Simulation::RailRoute& r : routes)
        text += RouteLines(r);
    auto loops = metro.GeomsIntersecting(o.X, o.Z, o.X + side - 1, o.Z + side - 1);
    std::sort(loops.begin(), loops.end(), [](const SubwayGeomPtr& a, const SubwayGeomPtr& b) {
        return WorldGen::Seams::BusLoops::EncodeLineId(a->BlockX, a->BlockZ, 0) <
               WorldGen::Seams::BusLoops::EncodeLineId(b->BlockX, b->BlockZ, 0);
    });
    for (const SubwayGeomPtr& g : loops)
        text += MetroLine(*g);
    fmt::print("{}", text);
    PrintDigest(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    return ExitOk;
}

} // namespace Kestrelmoor::Tool
