#pragma once

#include <cstdint>

namespace Kestrelmoor::Simulation {

// The kinematics measure a heading from +X towards +Z; actors, the camera and the wire use the
// world yaw w, whose heading is (-sin w, -cos w), so world yaw 0 faces -Z.
class TransitYaw {
public:
    // 0 ... 6282.
    static constexpr std::int32_t ToWorldYawMr(std::uint16_t kinematicYaw)
    {
        const std::int32_t w = (-static_cast<std::int32_t>(kinematicYaw) - 1571) % 6283;
        return w < 0 ? w + 6283 : w;
    }
};

} // namespace Kestrelmoor::Simulation
