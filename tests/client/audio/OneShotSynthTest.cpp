#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/audio/OneShotSynth.hpp"

using namespace Kestrelmoor::Client::Audio;

namespace {

using Samples = std::vector<std::int16_t>;

int ShotPeak(const Samples& s, std::size_t from = 0, std::size_t to = SIZE_MAX)
{
    int peak = 0;
    for (std::size_t i = from; i < std::min(to, s.size()); ++i)
        peak = std::max(peak, std::abs(static_cast<int>(s[i])));
    return peak;
}

double Rms(const Samples& s, std::size_t from, std::size_t to)
{
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i)
        sum += static_cast<double>(s[i]) * s[i];
    return std::sqrt(sum / static_cast<double>(to - from));
}

// The largest second difference in [from, to): small for low tones, large for noise.
int MaxBend(const Samples& s, std::size_t from, std::size_t to)
{
    int bend = 0;
    for (std::size_t i = std::max<std::size_t>(from, 1); i + 1 < std::min(to, s.size()); ++i)
        bend = std::max(bend, std::abs(s[i + 1] - 2 * s[i] + s[i - 1]));
    return bend;
}

struct Seeded {
    std::string Name;
    std::function<Samples(std::uint64_t)> Make;
};

const std::vector<Seeded>& SeededSounds()
{
    static const std::vector<Seeded> sounds{
        {"door open", [](std::uint64_t s) { return OneShotSynth::DoorHiss(s, true); }},
        {"door close", [](std::uint64_t s) { return OneShotSynth::DoorHiss(s, false); }},
        {"brake squeal", [](std::uint64_t s) { return OneShotSynth::BrakeSqueal(s); }},
        {"footstep", [](std::uint64_t s) { return OneShotSynth::Footstep(s); }},
    };
    return sounds;
}

} // namespace

TEST(OneShotSynthTest, FixedLengths)
{
    for (const std::uint64_t seed : {0ull, 1ull, 0xFFFFFFFFFFFFFFFFull}) {
        EXPECT_EQ(OneShotSynth::DoorHiss(seed, true).size(), 13230u);
        EXPECT_EQ(OneShotSynth::DoorHiss(seed, false).size(), 13230u);
        EXPECT_EQ(OneShotSynth::Footstep(seed).size(), 1984u);
    }
    EXPECT_EQ(OneShotSynth::UiClick().size(), 1102u);
}

TEST(OneShotSynthTest, BrakeSquealLengthFromTheSeed)
{
    // truncate((1.1 + 0.5 x Rand01(Mix(seed ^ 0xB4A3E), 0)) x 22050)
    const std::size_t expected[] = {30812, 31546, 29235, 32483, 33631};
    for (std::uint64_t seed = 0; seed < 5; ++seed)
        EXPECT_EQ(OneShotSynth::BrakeSqueal(seed).size(), expected[seed]) << seed;
    for (std::uint64_t seed = 100; seed < 140; ++seed) {
        const auto n = OneShotSynth::BrakeSqueal(seed).size();
        EXPECT_GE(n, 24255u);
        EXPECT_LE(n, 35279u);
    }
}

TEST(OneShotSynthTest, DeterministicForASeedAndVariedAcrossSeeds)
{
    for (const Seeded& sound : SeededSounds()) {
        EXPECT_EQ(sound.Make(7), sound.Make(7)) << sound.Name;
        EXPECT_NE(sound.Make(7), sound.Make(8)) << sound.Name;
    }
    EXPECT_EQ(OneShotSynth::UiClick(), OneShotSynth::UiClick());
}

TEST(OneShotSynthTest, AudibleWithinTheirPeaks)
{
    for (const Seeded& sound : SeededSounds())
        for (std::uint64_t seed = 0; seed < 24; ++seed) {
            const Samples s = sound.Make(seed * 0x9E3779B97F4A7C15ull);
            EXPECT_GT(ShotPeak(s), 3000) << sound.Name << " seed " << seed;
            // The door's hiss may touch full scale on a noise peak now and then (the conversion
            // saturates); the others stay below it.
            const auto clipped =
                std::count_if(s.begin(), s.end(), [](std::int16_t v) { return v >= 32767 || v <= -32767; });
            if (sound.Name.starts_with("door"))
                EXPECT_LT(static_cast<double>(clipped) / static_cast<double>(s.size()), 0.001)
                    << sound.Name << " seed " << seed;
            else
                EXPECT_EQ(clipped, 0) << sound.Name << " seed " << seed;
        }
    // An opening door's clunk sounds alone before the hiss: two partials of 0.7 and 0.45, x 0.8 x 0.8.
    for (std::uint64_t seed = 0; seed < 24; ++seed)
        EXPECT_LE(ShotPeak(OneShotSynth::DoorHiss(seed, true), 0, 882), static_cast<int>(1.15 * 0.64 * 32767)) << seed;
    // The click's envelope starts at 0.6 of full scale and only falls.
    const Samples click = OneShotSynth::UiClick();
    EXPECT_LE(ShotPeak(click), static_cast<int>(0.6 * 32767));
    EXPECT_GT(ShotPeak(click), static_cast<int>(0.5 * 32767));
    EXPECT_LE(ShotPeak(click, 1000), static_cast<int>(0.6 * 32767 * std::exp(-90.0 * 1000 / 22050)) + 1);
}

TEST(OneShotSynthTest, DoorClunkAndHissOrder)
{
    for (std::uint64_t seed = 0; seed < 8; ++seed) {
        const Samples opening = OneShotSynth::DoorHiss(seed, true);
        const Samples closing = OneShotSynth::DoorHiss(seed, false);
        // An opening door starts with its clunk: the partials and the closed gate make sample 0
        // silent, the next ones loud. Until its gate opens at sample 882 only the smooth low
        // partials sound; the hiss's noise shows as large second differences after that.
        EXPECT_EQ(opening[0], 0);
        EXPECT_GT(ShotPeak(opening, 0, 400), 10000) << seed;
        EXPECT_LT(MaxBend(opening, 1, 882), 400) << seed;
        EXPECT_GT(MaxBend(opening, 1200, 2000), 2000) << seed;
        // A closing door hisses from sample 0 and clunks at sample 8379.
        EXPECT_GT(MaxBend(closing, 100, 400), 2000) << seed;
        EXPECT_GT(Rms(closing, 8379, 8579), 3.0 * Rms(closing, 8179, 8379)) << seed;
        // The opening door's hiss, gated from 882 to 5733, outweighs its fading clunk there.
        EXPECT_GT(Rms(opening, 2000, 5700), Rms(opening, 9000, 13230)) << seed;
    }
}

TEST(OneShotSynthTest, BrakeSquealSwellsFromAndToSilence)
{
    for (std::uint64_t seed = 0; seed < 8; ++seed) {
        const Samples s = OneShotSynth::BrakeSqueal(seed);
        const std::size_t n = s.size();
        EXPECT_EQ(s[0], 0);
        EXPECT_LT(ShotPeak(s, n - 8), 100) << seed;
        EXPECT_GT(Rms(s, n / 2 - 1000, n / 2 + 1000), 10.0 * Rms(s, 0, 200)) << seed;
    }
}
