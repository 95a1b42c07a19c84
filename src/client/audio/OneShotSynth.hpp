#pragma once

#include <cstdint>
#include <vector>

namespace Kestrelmoor::Client::Audio {

// The short event sounds computed when no sample file exists, mono 16-bit at 22,050 Hz. The
// seeded ones vary with the seed and are the same for the same seed.
class OneShotSynth {
public:
    static constexpr int DoorHissSamples = 13230; // 0.6 s
    static constexpr int FootstepSamples = 1984;  // 0.09 s
    static constexpr int UiClickSamples = 1102;   // 0.05 s
    static constexpr int MinBrakeSquealSamples = 24255;
    static constexpr int MaxBrakeSquealSamples = 35279;

    // An opening door clunks, then hisses; a closing one hisses, then clunks.
    static std::vector<std::int16_t> DoorHiss(std::uint64_t seed, bool opening);
    // A resonant squeal gliding down over 1.1 to 1.6 s, swelling in and out as a half-sine.
    static std::vector<std::int16_t> BrakeSqueal(std::uint64_t seed);
    static std::vector<std::int16_t> Footstep(std::uint64_t seed);
    static std::vector<std::int16_t> UiClick();
};

} // namespace Kestrelmoor::Client::Audio
