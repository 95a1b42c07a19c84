#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

#include "worldgen/transit/RouteLeg.hpp"
#include "worldgen/transit/RouteStop.hpp"
#include "worldgen/transit/StationHalf.hpp"

namespace Kestrelmoor::WorldGen::Transit {

// The frames, offsets and levels of the station buildings the railway stage stamps: terminals
// (platforms, trainshed, head house, front steps, crossover), stair towers, the station hall of
// through hubs and intermediate stops, ramps, transfer stairs and hub concourses. Pure arithmetic
// on the station's records; the stamper decides what to write where.
//
// Offsets: along a (or i) runs with the platforms, across b (or j) away from the track; a terminal
// measures along from its anchor in its overrun direction o.
struct StationGeometry {
    using Column2 = std::pair<std::int64_t, std::int64_t>;

    // ---- Terminals.

    // The column at along a and across b of the half's frame (b counts towards the half's side).
    static Column2 Column(const StationHalf& h, std::int64_t a, std::int64_t b);
    // +1 or -1: from the anchor away from the rest of the route (against the direction of travel
    // from F towards S at F, with it at S).
    static std::int32_t OverrunSign(const StationHalf& h, bool atF);
    // The height of the trainshed's arch above the platform at across b (|b| <= 26): 24 over the
    // middle, 14 at the eaves.
    static std::int32_t ArchRise(std::int64_t b);
    // Trainshed ribs stand 2 of every 16 along; the end zone 64 <= |i| < 70 keeps no side wall.
    static bool ShedRib(std::int64_t i);
    static bool ShedEndZone(std::int64_t i);
    // A side of the shed at along i joins the neighbouring terminal's shed when there is one (its
    // own overrun direction given) and it runs the same way, or within 66 of the anchor.
    static bool ShedJoined(std::optional<std::int32_t> neighbourOverrun, std::int32_t o, std::int64_t i);
    // The head house's outer walls: both ends, and each long side unless a neighbour running the
    // same way continues the building there (b > 0 towards the half's side).
    static bool HeadHousePerimeter(std::int64_t i, std::int64_t b, bool samePlus, bool sameMinus);
    // A perimeter column whose levels 1 to 13 above the platform stay open: the platforms and the
    // tracks at the platform end, the street door at the front.
    static bool HeadHouseOpening(std::int64_t i, std::int64_t b);
    // A wall voxel `height` above the platform is glass (else sandstone).
    static bool HeadHouseGlass(std::int64_t i, std::int64_t b, std::int32_t height);

    // The ground at the column `along` (in the overrun direction) and across b of the station.
    using GroundAt = std::function<std::int32_t(std::int64_t along, std::int64_t b)>;
    static constexpr std::int64_t HeadHouseFront = 150;
    static constexpr std::int64_t FrontStepsProbe = 158;
    // How far the front steps run from the front, falling one level every two along: from the
    // rise at the probe, longer while the ground across the 13-wide stair lies below the step
    // level at its end; none when the steps would fall below level 0.
    static std::optional<std::int64_t> FrontStepsLength(std::int32_t p, const GroundAt& ground);
    // The top of the steps at along k (front < k <= front + length).
    static std::int32_t FrontStepTop(std::int32_t p, std::int64_t k);
    // The crossover's centre line across the tracks at along i (112 ... 168, against o): from the
    // track at +7 to the one at -7 at F, back at S.
    static std::int64_t CrossoverCentre(std::int64_t i, bool atF);

    // ---- Stair towers.

    // The along offset of tower coordinate a >= 0: past the platform's end at the tower end.
    static std::int64_t TowerAlong(const StationHalf& h, std::int64_t a);
    // The tower's floor comes from the ground at this tower coordinate and across offset.
    static constexpr std::int64_t TowerProbeA = 19;
    static constexpr std::int64_t TowerProbeC = 41;
    // The floor is the ground there, at least 1; a tower needs the platform 2 or more above it.
    static std::int32_t TowerFloor(std::int32_t ground);
    static bool TowerFits(std::int32_t p, std::int32_t floor);
    // A through hub or an intermediate stop this far above the ground takes stair towers; lower
    // intermediate stops take ramps.
    static constexpr std::int32_t TowerMinRise = 6;
    static bool TakesTowers(std::int32_t rise) { return rise >= TowerMinRise; }

    // ---- Through hubs, intermediate stops and host stops.

    // The station hall's ribs (2 of every 16 along from -48) and its two end walls.
    static bool HallRib(std::int64_t a);
    static bool HallEndWall(std::int64_t a);
    // A voxel of the hall's side or end walls, `height` above the platform (20 ... 30), is glass.
    static bool HallGlass(std::int64_t a, std::int32_t height);
    // The line-coloured stripe of a through hub's or host's platform deck.
    static bool PlatformStripe(std::int64_t i, std::int64_t j);
    // The column at along a and across b around an intermediate stop.
    static Column2 StopColumn(const RouteLeg& leg, std::int64_t along, std::int64_t a, std::int64_t b);
    // +1, or at an interchange the side away from the crossing.
    static std::int32_t StopTowerEnd(const RouteStop& stop);
    // The half the stair towers of an intermediate stop are built for: anchored at the stop point,
    // side +1, its tower end away from any crossing, nothing else.
    static StationHalf StopHalf(const RouteLeg& leg, const RouteStop& stop);
    // A ramp of a low stop: 2 steps per level of rise (at least 2), step k at along 64 + k from the
    // middle, `RampLevel` high.
    static std::int64_t RampSteps(std::int32_t rise);
    static std::int32_t RampLevel(std::int32_t p, std::int64_t k);

    // ---- Transfer stairs from an interchange stop down to the crossing route's platform.

    // Towards the crossing along this leg, and along the partner's leg towards its stop; none
    // when either is 0.
    struct TransferDirs {
        std::int32_t E = 0;
        std::int32_t F = 0;

        friend bool operator==(const TransferDirs&, const TransferDirs&) = default;
    };
    static std::optional<TransferDirs> TransferDirections(const RouteLeg& leg, const RouteStop& stop,
                                                          const RouteStop& partner);
    // The transfer frame's column (i along towards the crossing, j across towards the partner).
    static Column2 At(const RouteLeg& leg, const RouteStop& stop, const TransferDirs& d, std::int64_t i,
                      std::int64_t j);
    // Steps k = 0 ... count - 1, from the landing at p down to the partner's platform at c.
    static std::int64_t TransferStepCount(std::int32_t p, std::int32_t c);
    static std::int32_t TransferStepLevel(std::int32_t p, std::int32_t c, std::int64_t k);

    // ---- Hub concourses.

    // Whether the concourse frame's a runs along X (blocks of even coordinate sum), else along Z.
    static bool ConcourseAlongX(std::int64_t bx, std::int64_t bz);
    // The column at (a, c) of the concourse around the hub anchor (hx, hz).
    static Column2 ConcoursePoint(std::int64_t hx, std::int64_t hz, bool alongX, std::int64_t a, std::int64_t c);
    // Line i of n is centred at this c; the hall reaches this far along c either way.
    static std::int64_t ConcourseLineCentre(std::int32_t i, std::int32_t n);
    static std::int64_t ConcourseHalfLength(std::int32_t n);
    // Each stair down from the hall: steps k = 0 ... 18, each two along positions long.
    static constexpr std::int32_t ConcourseSteps = 19;
    static std::int32_t ConcourseStepLevel(std::int32_t f, std::int32_t k) { return f + k + 2; }
    static std::int64_t ConcourseStepA(std::int32_t k, std::int32_t half) { return 54 - 2 * k - half; }
};

} // namespace Kestrelmoor::WorldGen::Transit
