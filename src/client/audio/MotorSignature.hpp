#pragma once

#include <array>
#include <cstdint>

namespace Kestrelmoor::Client::Audio {

// The small per-vehicle variation of a motor drone, derived from the vehicle id: two buses never
// sound the same, and one bus always sounds the same.
struct MotorSignature {
    static constexpr int MaxHarmonics = 8;

    float PitchScale = 1.0f; // within +-6 %
    std::array<float, MaxHarmonics> HarmonicAmp{};
    std::array<float, MaxHarmonics> HarmonicDetune{}; // within +-0.4 %

    explicit MotorSignature(std::uint64_t seed);
};

} // namespace Kestrelmoor::Client::Audio
