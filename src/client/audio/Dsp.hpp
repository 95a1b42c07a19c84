#pragma once

#include <cmath>
#include <cstdint>

#include "core/Determinism/SeedDerivation.hpp"

namespace Kestrelmoor::Client::Audio {

// Shared constants and helpers of the sound synthesizers: the one synthesis rate, seeded
// randomness and the conversion of float signals to 16-bit PCM.
class Dsp {
public:
    static constexpr int SampleRate = 22050;
    static constexpr float Rate = 22050.0f;
    static constexpr float TwoPi = 6.2831855f;
    static constexpr float Pi = 3.1415927f;
    // The highest frequency a synthesizer lets through: 0.45 of the sample rate.
    static constexpr float MaxHz = 9922.5f;

    // One SplitMix64 step from state x.
    static constexpr std::uint64_t Mix(std::uint64_t x) { return Core::Determinism::SeedDerivation::SplitMix64(x); }

    // 24 random bits of a seed and a salt, as a float in [0, 1).
    static constexpr float Rand01(std::uint64_t seed, std::int32_t salt)
    {
        const std::uint64_t salted =
            static_cast<std::uint64_t>(static_cast<std::int64_t>(salt)) * std::uint64_t{0x9E3779B9};
        return static_cast<float>(Mix(seed ^ salted) >> 40) * (1.0f / 16777216.0f);
    }

    // A sample already on the 16-bit scale, truncated toward zero and saturated; NaN is silence.
    static std::int16_t Saturate(float scaled)
    {
        if (std::isnan(scaled))
            return 0;
        if (scaled >= 32767.0f)
            return 32767;
        if (scaled <= -32768.0f)
            return -32768;
        return static_cast<std::int16_t>(scaled);
    }

    // A signal in [-1, 1] as a 16-bit sample.
    static std::int16_t ToPcm(float x) { return Saturate(x * 32767.0f); }

    // The per-sample factor of an exponential decay with time constant tau seconds.
    static float DecayFactor(float tau) { return std::exp(-1.0f / (tau * Rate)); }

    // The fractional part, for phases in [0, 1).
    static float Frac(float x) { return x - std::floor(x); }
};

} // namespace Kestrelmoor::Client::Audio
