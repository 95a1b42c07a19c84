#pragma once

namespace Kestrelmoor::Client::Audio {

// The levels of the three ambient beds from the time of day d (a fraction of a day; only its
// fractional part counts) and the greenery g around the listener (0 .. 1): the city by day and
// where there are few trees, nature by day among trees, the night bed after dusk.
class AmbientMix {
public:
    // The cubic smoothstep of x between a and b.
    static float Smooth(float a, float b, float x);
    // 0 at night, rising through 0.2 .. 0.3 of the day, falling through 0.75 .. 0.85.
    static float DayWeight(float d);
    static float CityGain(float d, float g);
    static float NatureGain(float d, float g);
    static float NightGain(float d, float g);
};

} // namespace Kestrelmoor::Client::Audio
