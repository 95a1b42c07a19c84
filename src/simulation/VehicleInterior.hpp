#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>

#include "simulation/DoorBay.hpp"

namespace Kestrelmoor::Simulation {

// The inside of a vehicle that people ride in: its door bays and the box they walk in, measured
// from the vehicle's reference point in fixed units (X across, Y up, Z along). Client and server
// use the same tables.
struct VehicleInterior {
    // The door openings along the vehicle; static tables, so the interior is cheap to copy.
    std::span<const DoorBay> Bays;
    // The outer half width.
    std::int64_t HalfWidth = 0;
    // The walkable floor inside the walls: half width and half length.
    std::int64_t InnerHalfWidth = 0;
    std::int64_t InnerHalfLength = 0;
    // The floor's height above the reference point, and the ceiling's.
    std::int64_t FloorUnits = 0;
    std::int64_t CeilingUnits = 0;

    // An interior from its measures in voxels.
    static constexpr VehicleInterior Make(std::int32_t width, std::int32_t height, std::int32_t length,
                                          std::int32_t floor, std::span<const DoorBay> bays)
    {
        VehicleInterior interior;
        interior.Bays = bays;
        interior.HalfWidth = std::int64_t{width} * 256 / 2;
        interior.InnerHalfWidth = (std::int64_t{width} - 2) * 256 / 2;
        interior.InnerHalfLength = (std::int64_t{length} - 2) * 256 / 2;
        interior.FloorUnits = std::int64_t{floor} * 256;
        interior.CeilingUnits = (std::int64_t{height} - 1) * 256;
        return interior;
    }

    // The interior of a vehicle kind (2 train car, 3 bus, 4 metro car, 8 taxi); none for the
    // kinds nobody rides inside.
    static std::optional<VehicleInterior> ForKind(std::uint8_t kind);

    // Whether the lengthwise coordinate z (fixed units) lies in any door bay.
    bool InDoorBay(std::int64_t z) const
    {
        return std::ranges::any_of(Bays, [z](const DoorBay& bay) { return bay.ContainsZUnits(z); });
    }

    friend bool operator==(const VehicleInterior& a, const VehicleInterior& b)
    {
        return std::ranges::equal(a.Bays, b.Bays) && a.HalfWidth == b.HalfWidth &&
               a.InnerHalfWidth == b.InnerHalfWidth && a.InnerHalfLength == b.InnerHalfLength &&
               a.FloorUnits == b.FloorUnits && a.CeilingUnits == b.CeilingUnits;
    }
};

} // namespace Kestrelmoor::Simulation
