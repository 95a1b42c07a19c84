#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace Kestrelmoor::Simulation {

// The fixed running parameters of one kind of loop vehicle.
struct VehicleProfile {
    std::string_view Name;
    std::int32_t CruiseVoxelsPerSecond = 0;
    // The longest distance over which the vehicle speeds up or slows down.
    std::int32_t EaseVoxels = 0;
    // Half the length of one vehicle or car, and of the whole vehicle (for the metro the train).
    std::int32_t HalfLengthVoxels = 0;
    std::int32_t ConsistHalfLengthVoxels = 0;
    // Half the distance between the two axle points of the body pose.
    std::int32_t HalfWheelbaseVoxels = 0;
    // The speed through a right-angle corner.
    std::int32_t CurveVoxelsPerSecond = 0;
    std::int32_t DwellSeconds = 0;
    std::int32_t MinFleet = 0;
    // The wanted interval between vehicles; 0 for none.
    std::int32_t HeadwaySeconds = 0;
    // The vehicle kind byte of the transit schedule.
    std::uint8_t Kind = 0;

    static const VehicleProfile Bus;
    static const VehicleProfile Subway;
    static const VehicleProfile Truck;

    // The three profiles in kind order, and the one with a name (none otherwise).
    static std::span<const VehicleProfile> All();
    static std::optional<VehicleProfile> ByName(std::string_view name);

    friend constexpr bool operator==(const VehicleProfile&, const VehicleProfile&) = default;
};

} // namespace Kestrelmoor::Simulation
