#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "protocol/Messages/TransitScheduleEntry.hpp"
#include "simulation/RailRoute.hpp"
#include "simulation/RailStation.hpp"
#include "worldgen/seams/IRailNetwork.hpp"
#include "worldgen/seams/ITransitNetwork.hpp"

namespace Kestrelmoor::Client {

// One invented vehicle of the title menu's backdrop: its schedule entry, as a server would send
// it, the number of cars it shows and whether it runs a cross-country route.
struct MenuTransitUnit {
    static constexpr std::string_view TypeName = "MenuTransitUnit";

    Protocol::Messages::TransitScheduleEntry Entry;
    std::int32_t Cars = 0;
    bool CrossCountry = false;

    std::string ToString() const;
    friend bool operator==(const MenuTransitUnit&, const MenuTransitUnit&) = default;
};

// What the backdrop runs: the vehicles (trains first, then buses) and the station the camera
// overlooks, with the direction of its track.
struct MenuTransitPlan {
    static constexpr std::string_view TypeName = "MenuTransitPlan";

    std::vector<MenuTransitUnit> Units;
    std::int64_t PlatformX = 0;
    std::int64_t PlatformY = 0;
    std::int64_t PlatformZ = 0;
    bool StationFound = false;
    double AxisX = 1.0;
    double AxisZ = 0.0;

    std::int32_t TrainCount() const;
    std::int32_t BusCount() const;
    std::string ToString() const;
    friend bool operator==(const MenuTransitPlan&, const MenuTransitPlan&) = default;
};

// The backdrop's invented transit: pure functions of the world's networks and the seed, safe on
// any thread (the networks answer concurrent queries).
class MenuBackdrop {
public:
    // How far around the query point stations and bus lines are looked for (voxels).
    static constexpr std::int64_t SearchRadius = 4096;
    static constexpr std::int32_t MaxBuses = 8;
    static constexpr std::uint64_t BusPhaseModulus = 100000;
    static constexpr std::uint8_t TrainKind = 2;
    static constexpr std::uint8_t BusKind = 3;

    // The plan around (x, z) voxels of the world of `seed`. The rail network gives the trains (a
    // network that lists no routes gives none) and the bus network the buses.
    static MenuTransitPlan Plan(const WorldGen::Seams::IRailNetwork& rail,
                                const WorldGen::Seams::ITransitNetwork& buses, std::int64_t x, std::int64_t z,
                                std::uint64_t seed);
    // The horizontal unit direction of the track at a station: from the waypoint nearest the
    // platform to its successor (its predecessor at the end) on the first route that has one;
    // (1, 0) when none does.
    static std::pair<double, double> StationAxis(const WorldGen::Seams::IRailNetwork& rail,
                                                 const Simulation::RailStation& station);
    // A line served from both of its ends is taken in the form listed at its lower-numbered end.
    static Simulation::RailRoute Canonicalize(const WorldGen::Seams::IRailNetwork& rail,
                                              const Simulation::RailRoute& route);
    static bool ContainsRoute(const std::vector<Simulation::RailRoute>& routes, std::int32_t routeId);
    // The variant byte of a unit's car in the scene: the two end cars of a cross-country train
    // are its engines (2), its other cars passenger cars (1); every other car 0.
    static std::uint8_t CarVariant(const MenuTransitUnit& unit, std::int32_t car);
};

} // namespace Kestrelmoor::Client
