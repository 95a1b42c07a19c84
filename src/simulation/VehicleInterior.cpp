/*
 * Holds the constant interiors of the four vehicle kinds and looks them up by kind byte; other
 * kinds give none.
 */
#include "simulation/VehicleInterior.hpp"

#include <array>

namespace Kestrelmoor::Simulation {

namespace {

// Static storage matters here: an interior holds only a span over its bays.
constexpr std::array<DoorBay, 2> TrainCarBays{{{-18, 4}, {14, 4}}};
constexpr std::array<DoorBay, 2> BusBays{{{-16, 4}, {6, 4}}};
constexpr std::array<DoorBay, 2> MetroCarBays{{{-13, 3}, {10, 3}}};
constexpr std::array<DoorBay, 1> TaxiBays{{{0, 5}}};

// Worked through Make: InnerHalfWidth (12 - 2) * 128 = 1280, CeilingUnits (15 - 1) * 256 = 3584.
constexpr VehicleInterior TrainCar = VehicleInterior::Make(12, 15, 64, 2, TrainCarBays);
constexpr VehicleInterior Bus = VehicleInterior::Make(12, 14, 44, 3, BusBays);
constexpr VehicleInterior MetroCar = VehicleInterior::Make(11, 13, 44, 2, MetroCarBays);
constexpr VehicleInterior Taxi = VehicleInterior::Make(9, 11, 22, 2, TaxiBays);

} // namespace

std::optional<VehicleInterior> VehicleInterior::ForKind(std::uint8_t kind)
{
    switch (kind) {
    case 2: return TrainCar;
    case 3: return Bus;
    case 4: return MetroCar;
    case 8: return Taxi;
    default: return std::nullopt;
    }
}

} // namespace Kestrelmoor::Simulation
