/*
 * Derives the sky's directions, colours and light strengths from the day fraction alone, keeping
 * no state. Most values follow the sun's height: SunDirection gives it, Daylight and Twilight turn
 * it into blend weights, and the colour functions mix night and day tones with them.
 */
#include "client/rendering/SkyMath.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/IntMath.hpp"

namespace Kestrelmoor::Client::Rendering {

namespace {

constexpr float TwoPi = 2.0f * std::numbers::pi_v<float>;

glm::vec3 Mix(const glm::vec3& a, const glm::vec3& b, float t)
{
    return a + (b - a) * t;
}

float SunY(float f)
{
    return SkyMath::SunDirection(f).y;
}

} // namespace

float SkyMath::DayFraction(std::int64_t ticks)
{
    // A floored remainder keeps negative clocks in range: tick -1 becomes 863999, just before
    // midnight.
    const std::int64_t inDay = Core::FloorMod(ticks, TicksPerDay);
    return static_cast<float>(inDay) / static_cast<float>(TicksPerDay);
}

glm::vec3 SkyMath::SunDirection(float f)
{
    // The cosine swings from -1.08 rad at midnight through 0 at f = 0.25 to 1.08 at noon.
    const float elevation = 1.08f * std::cos(TwoPi * (f - 0.5f));
    const float azimuth = TwoPi * f;
    const float cosE = std::cos(elevation);
    return {std::sin(azimuth) * cosE, std::sin(elevation), -std::cos(azimuth) * cosE};
}

glm::vec3 SkyMath::MoonDirection(float f)
{
    // Half a day on negates all three components, so the moon stands exactly opposite the sun. The
    // sum may pass 1, which the periodic sine and cosine absorb.
    return SunDirection(f + 0.5f);
}

float SkyMath::Daylight(float f)
{
    return SmoothStep(-0.06f, 0.22f, SunY(f));
}

float SkyMath::Twilight(float f)
{
    // Peaks at 1 with the sun on the horizon and reaches 0 at a height of 0.32 either way; 0.16
    // gives 0.5.
    return std::max(0.0f, 1.0f - std::abs(SunY(f)) / 0.32f);
}

float SkyMath::Night(float f)
{
    return 1.0f - Daylight(f);
}

glm::vec3 SkyMath::ZenithColor(float f)
{
    return Mix({0.015f, 0.025f, 0.07f}, {0.2f, 0.42f, 0.82f}, Daylight(f)) +
           Twilight(f) * glm::vec3(0.05f, 0.01f, 0.02f);
}

glm::vec3 SkyMath::HorizonColor(float f)
{
    return Mix({0.055f, 0.07f, 0.125f}, {0.62f, 0.78f, 0.92f}, Daylight(f)) +
           Twilight(f) * glm::vec3(0.42f, 0.16f, -0.02f);
}

glm::vec3 SkyMath::SunLightColor(float f)
{
    const float sunY = SunY(f);
    return Mix({1.0f, 0.52f, 0.22f}, {1.0f, 0.97f, 0.9f}, SmoothStep(0.05f, 0.55f, sunY)) *
           SmoothStep(-0.02f, 0.12f, sunY) * 0.74f;
}

glm::vec3 SkyMath::MoonLightColor(float f)
{
    return glm::vec3(0.10f, 0.12f, 0.19f) * (1.0f - Daylight(f));
}

glm::vec3 SkyMath::AmbientColor(float f)
{
    return Mix({0.135f, 0.15f, 0.235f}, {0.4f, 0.44f, 0.52f}, Daylight(f)) +
           Twilight(f) * glm::vec3(0.075f, 0.03f, 0.0f);
}

float SkyMath::EmissiveBoost(float f)
{
    return (1.0f - Daylight(f)) * 1.85f + 0.02f;
}

float SkyMath::PointLightStrength(float f)
{
    const float dark = 1.0f - Daylight(f);
    // Squaring holds lamps back until it is quite dark: dark 0.5 gives 0.335, while full night's
    // 1.16 is capped at 1.
    return std::min(1.0f, dark * dark * 1.1f + 0.06f);
}

bool SkyMath::ShadowsEnabled(float f)
{
    return SunY(f) > 0.045f;
}

float SkyMath::SmoothStep(float edge0, float edge1, float x)
{
    // The edges must differ, or this divides by zero.
    const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

} // namespace Kestrelmoor::Client::Rendering
