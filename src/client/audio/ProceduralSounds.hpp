#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace Kestrelmoor::Client::Audio {

// The three looping ambient beds. They take no seed: the same bed every run. Each one's head is
// cross-faded from its tail so that it loops without a click.
class ProceduralSounds {
public:
    static constexpr int CityBedSamples = 264600;   // 12 s
    static constexpr int NatureBedSamples = 352800; // 16 s
    static constexpr int NightBedSamples = 286650;  // 13 s
    static constexpr int LoopFadeSamples = 3675;    // 1/6 s

    // "ambient.nature" and "ambient.night" have their own beds; every other ambient id the city's.
    static std::vector<std::int16_t> Synthesize(std::string_view ambientId);

    static std::vector<std::int16_t> CityBed();
    static std::vector<std::int16_t> NatureBed();
    static std::vector<std::int16_t> NightBed();

    // Blends the first `fade` samples (at most a quarter of the length) from the last `fade`.
    static void MakeSeamless(std::span<std::int16_t> samples, int fade);

    // A sum of sines at whole multiples k of 1/period Hz, so it repeats exactly every period.
    static float LoopLfo(float t, float period, std::span<const float> k, std::span<const float> a,
                         std::span<const float> phase);
    // The wind's slow gusts over the 16 s nature loop, never below 0.06.
    static float NatureGust(float t);
    // The traffic's slow swell over the 12 s city loop.
    static float CitySwell(float t);
    // The float-to-PCM conversion of every bed.
    static std::int16_t Clip(float x);
};

} // namespace Kestrelmoor::Client::Audio
