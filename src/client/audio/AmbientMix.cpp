/*
 * Turns time of day and greenery into bed levels, each built from the day weight.
 */
#include "client/audio/AmbientMix.hpp"

#include <algorithm>
#include <cmath>

namespace Kestrelmoor::Client::Audio {

namespace {

float GreeneryUnit(float g)
{
    // NaN is caught first because clamp would pass it through.
    return std::isnan(g) ? 0.0f : std::clamp(g, 0.0f, 1.0f);
}

} // namespace

float AmbientMix::Smooth(float a, float b, float x)
{
    // The bounds must differ, as their distance divides.
    const float t = std::clamp((x - a) / (b - a), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

float AmbientMix::DayWeight(float d)
{
    // Subtracting the floor also wraps negative times: -0.75 becomes 0.25, halfway up the morning
    // ramp.
    const float x = d - std::floor(d);
    return Smooth(0.2f, 0.3f, x) * (1.0f - Smooth(0.75f, 0.85f, x));
}

float AmbientMix::CityGain(float d, float g)
{
    const float w = DayWeight(d);
    // Without greenery this gives 1 by day and 0.35 * 0.75 = 0.2625 at night.
    return (0.35f + 0.65f * w) * (1.0f - 0.6f * GreeneryUnit(g)) * (1.0f - 0.25f * (1.0f - w));
}

float AmbientMix::NatureGain(float d, float g)
{
    return (0.15f + 0.85f * DayWeight(d)) * GreeneryUnit(g);
}

float AmbientMix::NightGain(float d, float g)
{
    return (1.0f - DayWeight(d)) * (0.6f + 0.4f * GreeneryUnit(g));
}

} // namespace Kestrelmoor::Client::Audio
