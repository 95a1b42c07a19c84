/*
 * Pins the synthesized sound beds, the loop cross-fade and the slow modulation curves to fixed
 * numbers. The beds are checked as whole buffers for length, repeatability, level and, at night,
 * for chirps that come and go. The cross-fade runs on a ramp built here, so a blended sample can
 * be worked out from its two source indices. The curves are checked at time 0, where the sines
 * reduce to their phases, and then across a full period.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numeric>
#include <vector>

#include <gtest/gtest.h>

#include "client/audio/ProceduralSounds.hpp"

using namespace Kestrelmoor::Client::Audio;

namespace {

using Samples = std::vector<std::int16_t>;

// 37 and 20000 share no factor, so the values repeat only after 20000 samples; within a test
// buffer each sample is distinct and a wrong index shows up.
Samples Ramp(int n)
{
    Samples s(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        s[static_cast<std::size_t>(i)] = static_cast<std::int16_t>((i * 37) % 20000 - 10000);
    return s;
}

} // namespace

TEST(ProceduralSoundsTest, BedsByIdWithTheirLengths)
{
    struct Case {
        const char* Id;
        std::size_t Samples;
    };
    const Case cases[] = {
        {"ambient.city", 264600}, {"ambient.nature", 352800}, {"ambient.night", 286650}, {"ambient.water", 264600}};
    for (const Case& c : cases)
        EXPECT_EQ(ProceduralSounds::Synthesize(c.Id).size(), c.Samples) << c.Id;
    EXPECT_EQ(ProceduralSounds::Synthesize("ambient.water"), ProceduralSounds::CityBed());
}

TEST(ProceduralSoundsTest, BedsAreFixedAudibleAndUnclipped)
{
    const Samples beds[] = {ProceduralSounds::CityBed(), ProceduralSounds::NatureBed(), ProceduralSounds::NightBed()};
    const Samples again[] = {ProceduralSounds::CityBed(), ProceduralSounds::NatureBed(), ProceduralSounds::NightBed()};
    for (std::size_t b = 0; b < 3; ++b) {
        EXPECT_EQ(beds[b], again[b]) << b;
        int peak = 0;
        double sum = 0.0;
        // Either clipped extreme fails the peak check: 32767 is not below the limit, and -32768
        // becomes 32768 once widened to int.
        for (const std::int16_t s : beds[b]) {
            peak = std::max(peak, std::abs(static_cast<int>(s)));
            sum += static_cast<double>(s) * s;
        }
        EXPECT_LT(peak, 32767) << b;
        EXPECT_GT(std::sqrt(sum / static_cast<double>(beds[b].size())), 100.0) << b;
    }
    // The nature bed is longer, so it is cut to the city bed's length; otherwise the sizes alone
    // would make the two differ.
    EXPECT_NE(beds[0], Samples(beds[1].begin(), beds[1].begin() + 264600));
}

TEST(ProceduralSoundsTest, NightBedChirpsOnlyOnPulseCrests)
{
    // The 4200 Hz chirp shows as large sample-to-sample steps, which the slow low-passed noise
    // never makes; they appear in some stretches and not in others.
    const Samples night = ProceduralSounds::NightBed();
    int chirping = 0, quiet = 0;
    // Walks 128 whole windows of 2205 samples and drops the remainder; a window counts as chirping
    // when more than 20 of its steps exceed 1200.
    for (std::size_t start = 4000; start + 2205 < night.size(); start += 2205) {
        int steps = 0;
        for (std::size_t i = start + 1; i < start + 2205; ++i)
            steps += std::abs(night[i] - night[i - 1]) > 1200 ? 1 : 0;
        (steps > 20 ? chirping : quiet) += 1;
    }
    EXPECT_GT(chirping, 0);
    EXPECT_GT(quiet, 0);
}

TEST(ProceduralSoundsTest, MakeSeamlessCrossFadesTheHeadFromTheTail)
{
    const int length = 20000, fade = 3675;
    const Samples before = Ramp(length);
    Samples after = before;
    ProceduralSounds::MakeSeamless(after, fade);
    EXPECT_EQ(after[0], before[length - fade]); // w = 0: all tail
    for (int i = fade; i < length; ++i)
        ASSERT_EQ(after[static_cast<std::size_t>(i)], before[static_cast<std::size_t>(i)]) << i;
    // mid is 1837 and w about 0.49986, so -2031 from the head and 1994 from index 18162 blend to
    // about -17.95, which the cast cuts to -17.
    const int mid = fade / 2;
    const float w = static_cast<float>(mid) / fade;
    EXPECT_EQ(after[static_cast<std::size_t>(mid)],
              static_cast<std::int16_t>(w * before[static_cast<std::size_t>(mid)] +
                                        (1.0f - w) * before[static_cast<std::size_t>(length - fade + mid)]));

    // A short sound fades over a quarter of its length; too short a sound, or no fade, stays.
    const Samples shortBefore = Ramp(1000);
    // A quarter of 1000 is 250, so the fade reads from index 750. At index 249 the tail still
    // weighs 0.004, enough to move -787 to about -756.
    Samples shortAfter = shortBefore;
    ProceduralSounds::MakeSeamless(shortAfter, fade);
    EXPECT_EQ(shortAfter[0], shortBefore[750]);
    EXPECT_NE(shortAfter[249], shortBefore[249]);
    EXPECT_TRUE(std::equal(shortAfter.begin() + 250, shortAfter.end(), shortBefore.begin() + 250));
    // For 3 samples the integer quarter is 0, which leaves nothing to fade.
    for (const int n : {0, 3}) {
        Samples tiny = Ramp(n);
        ProceduralSounds::MakeSeamless(tiny, fade);
        EXPECT_EQ(tiny, Ramp(n));
    }
    Samples none = Ramp(100);
    ProceduralSounds::MakeSeamless(none, 0);
    EXPECT_EQ(none, Ramp(100));
}

TEST(ProceduralSoundsTest, LfosRepeatEveryPeriodAndGustsStayAboveTheFloor)
{
    const std::array<float, 2> k{4, 9}, a{0.05f, 0.04f}, phase{1.1f, 3.9f};
    EXPECT_NEAR(ProceduralSounds::LoopLfo(0, 13, k, a, phase), std::sin(1.1f) * 0.05f + std::sin(3.9f) * 0.04f, 1e-6f);
    for (int i = 0; i < 1600; ++i) {
        const float t = static_cast<float>(i) * 0.01f;
        EXPECT_NEAR(ProceduralSounds::LoopLfo(t, 13, k, a, phase), ProceduralSounds::LoopLfo(t + 13, 13, k, a, phase),
                    1e-4f);
        EXPECT_NEAR(ProceduralSounds::CitySwell(t), ProceduralSounds::CitySwell(t + 12), 1e-4f);
        EXPECT_GE(ProceduralSounds::NatureGust(t), 0.06f);
    }
    // With these phases the swell starts at about 0.934.
    EXPECT_NEAR(ProceduralSounds::CitySwell(0),
                0.85f + 0.1f * std::sin(0.4f) + 0.07f * std::sin(3.2f) + 0.05f * std::sin(1.8f), 1e-6f);
}
