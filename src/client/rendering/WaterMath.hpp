#pragma once

#include <cstdint>
#include <limits>

#include "client/config/FxMode.hpp"

namespace Kestrelmoor::Client::Rendering {

// The small decisions about water: whether the eye is under the surface, and which water and glass
// effects a post-processing level allows.
class WaterMath {
public:
    // The water level of a column without water.
    static constexpr std::int32_t NoWater = std::numeric_limits<std::int32_t>::min();

    // The column has water and the eye is below the top of its surface voxel (level + 1).
    static bool IsUnderwater(float eyeHeight, std::int32_t waterLevel);
    // Near water gets its own pass (refraction, reflections) at Low and Full.
    static bool WaterFxEnabled(FxMode mode);
    // Glass gets the chunk program's facade sheen at Low only.
    static bool FacadeSheenEnabled(FxMode mode);
    // Glass goes through the water program's screen-space reflections at Full only.
    static bool GlassSsrEnabled(FxMode mode);
};

} // namespace Kestrelmoor::Client::Rendering
