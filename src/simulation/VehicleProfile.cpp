#include "simulation/VehicleProfile.hpp"

#include <algorithm>
#include <array>

namespace Kestrelmoor::Simulation {

namespace {

// Name, cruise, ease, half length, consist half length, half wheelbase, curve speed, dwell,
// least fleet, headway, kind.
constexpr std::array<VehicleProfile, 3> Profiles{{
    {"bus", 48, 64, 22, 22, 15, 14, 8, 2, 90, 3},
    {"subway", 40, 40, 22, 66, 15, 40, 10, 2, 90, 4},
    {"truck", 16, 16, 16, 16, 11, 16, 10, 1, 0, 5},
}};

} // namespace

const VehicleProfile VehicleProfile::Bus = Profiles[0];
const VehicleProfile VehicleProfile::Subway = Profiles[1];
const VehicleProfile VehicleProfile::Truck = Profiles[2];

std::span<const VehicleProfile> VehicleProfile::All()
{
    return Profiles;
}

std::optional<VehicleProfile> VehicleProfile::ByName(std::string_view name)
{
    const auto it =
        std::find_if(Profiles.begin(), Profiles.end(), [name](const VehicleProfile& p) { return p.Name == name; });
    return it == Profiles.end() ? std::nullopt : std::optional<VehicleProfile>(*it);
}

} // namespace Kestrelmoor::Simulation
