#pragma once

#include <cstdint>

#include <glm/vec3.hpp>

namespace Kestrelmoor::Client::Rendering {

// The day cycle. f is the day fraction in [0, 1): 0 midnight, 0.25 six o'clock, 0.5 noon. The sun
// rises in +X, sets in -X and stands toward +Z at noon; its highest elevation is 1.08 rad. All
// arithmetic is single precision so every caller sees the same values.
class SkyMath {
public:
    static constexpr std::int64_t TicksPerDay = 864000;

    // Negative clocks wrap into the same day.
    static float DayFraction(std::int64_t ticks);

    static glm::vec3 SunDirection(float f);
    static glm::vec3 MoonDirection(float f);

    static float Daylight(float f);
    static float Twilight(float f);
    static float Night(float f);

    static glm::vec3 ZenithColor(float f);
    static glm::vec3 HorizonColor(float f);
    static glm::vec3 SunLightColor(float f);
    static glm::vec3 MoonLightColor(float f);
    static glm::vec3 AmbientColor(float f);

    static float EmissiveBoost(float f);
    static float PointLightStrength(float f);
    static bool ShadowsEnabled(float f);

    static float SmoothStep(float edge0, float edge1, float x);
};

} // namespace Kestrelmoor::Client::Rendering
