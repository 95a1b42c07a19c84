#pragma once

#include <cstdint>
#include <string>

namespace Kestrelmoor::Simulation {

// One door opening along a vehicle (on both sides), lengthwise in the vehicle's local frame.
struct DoorBay {
    // Start of the opening (voxels).
    std::int32_t ZMinVoxels = 0;
    // Its lengthwise size (voxels).
    std::int32_t WidthVoxels = 0;

    // Whether the lengthwise coordinate z (fixed units) lies in the opening; the far edge is open.
    constexpr bool ContainsZUnits(std::int64_t z) const
    {
        return std::int64_t{ZMinVoxels} * 256 <= z && z < (std::int64_t{ZMinVoxels} + WidthVoxels) * 256;
    }

    std::string ToString() const;
    friend constexpr bool operator==(const DoorBay&, const DoorBay&) = default;
};

} // namespace Kestrelmoor::Simulation
