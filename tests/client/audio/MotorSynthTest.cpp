/*
 * Checks the motor drone from its tables up to rendered audio. Profile curves and seeded
 * signatures are compared with fixed numbers, then whole blocks of 16-bit samples are checked for
 * repeatability, gliding, harmonic content and level. RenderBlocks drives a synth at one speed and
 * MotorPeak measures the result, while ReferenceDrone recomputes the same sound from the profile,
 * seed and list of speeds. A synth carries its phases, filters and glides from block to block, so
 * the order of calls on one object matters and a test that needs a fresh start builds a new synth.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include <gtest/gtest.h>

#include "client/audio/Biquad.hpp"
#include "client/audio/Dsp.hpp"
#include "client/audio/MotorProfile.hpp"
#include "client/audio/MotorSignature.hpp"
#include "client/audio/MotorSynth.hpp"
#include "client/audio/NoiseGen.hpp"
#include "client/audio/Oscillator.hpp"
#include "client/audio/Slew.hpp"

using namespace Kestrelmoor::Client::Audio;

namespace {

// Renders `blocks` engine blocks at the given speed.
std::vector<std::int16_t> RenderBlocks(MotorSynth& synth, float speed, int blocks)
{
    // Render is handed exactly BlockSamples samples at a time, so the buffer must be a whole
    // number of blocks. Speed is set once and holds for all of them.
    std::vector<std::int16_t> out(static_cast<std::size_t>(blocks) * MotorSynth::BlockSamples);
    synth.Speed = speed;
    for (int b = 0; b < blocks; ++b)
        synth.Render(
            std::span(out).subspan(static_cast<std::size_t>(b) * MotorSynth::BlockSamples, MotorSynth::BlockSamples));
    return out;
}

// Samples are widened to int before abs, because -32768 has no positive counterpart in 16 bits. An
// empty buffer gives 0.
int MotorPeak(const std::vector<std::int16_t>& samples)
{
    int peak = 0;
    for (const std::int16_t s : samples)
        peak = std::max(peak, std::abs(static_cast<int>(s)));
    return peak;
}

// The drone written out sample by sample as plainly as possible, with the library sine: the
// synthesizer's own lanes must come out the same within rounding.
std::vector<std::int16_t> ReferenceDrone(const MotorProfile& profile, std::uint64_t seed, std::span<const float> speeds)
{
    // The probe is never rendered. It supplies the signature and wobble rates drawn from the seed,
    // so the reference recomputes the signal path but not the seeding.
    const MotorSynth probe(profile, seed);
    const MotorSignature& sig = probe.Signature();
    // The two halves of the seed are folded together and the low bit is forced on, so the
    // generator never starts from zero. For 0xABCDEF12345 that is 0xDEF12345 ^ 0xABC = 0xDEF129F9,
    // already odd.
    NoiseGen noise(static_cast<std::uint32_t>(seed ^ (seed >> 32)) | 1u);
    Biquad hiss;
    // Glide times are half-lives in seconds. These objects, the filter and the phases live outside
    // the speed loop because they must carry over from one block to the next.
    Slew pitch(0.12f), loud(0.1f), hissLevel(0.15f), hissBand(0.2f);
    std::array<float, 8> phase{};
    std::array<float, 3> wobble{};
    // The phase array has eight slots, so a profile asking for more is cut to eight here.
    const int h = std::min(profile.Harmonics, 8);
    const float r = profile.HarmonicRolloff;
    // Sums the weights 1, r, r² and so on, so that dividing by the total keeps the level
    // independent of the harmonic count. Five harmonics at 0.4 give 1.6496 and a norm of about
    // 0.606. With no harmonics the norm is 1, which avoids dividing by zero.
    float total = 0.0f, term = 1.0f;
    for (int k = 0; k < h; ++k, term *= r)
        total += term;
    const float norm = h > 0 ? 1.0f / total : 1.0f;
    // Phases are counted in cycles from 0 to 1, not radians; wrapping them keeps float precision
    // from wearing away over a long render.
    const auto frac = [](float x) { return x - std::floor(x); };
    const auto sin2pi = [](float p) { return std::sin(6.2831855f * p); };

    std::vector<std::int16_t> out;
    for (const float speed : speeds) {
        // Pitch, loudness and hiss settings move once per block and then stay fixed for its
        // samples, so each Step covers BlockSamples at a time.
        const float f0 = pitch.Step(profile.FundamentalHz(speed) * sig.PitchScale, MotorSynth::BlockSamples);
        const float gain = loud.Step(profile.GainAt(speed), MotorSynth::BlockSamples);
        const float hg = hissLevel.Step(profile.NoiseGainAt(speed), MotorSynth::BlockSamples);
        hiss.Set(Biquad::BandPass, hissBand.Step(profile.NoiseHzAt(speed), MotorSynth::BlockSamples), 1.1f);
        for (int i = 0; i < MotorSynth::BlockSamples; ++i) {
            std::array<float, 3> w{};
            for (std::size_t j = 0; j < 3; ++j) {
                // The phase is read before it advances, so the first sample sees phase 0.
                // Advancing first would shift the whole wobble by one sample against the synth.
                w[j] = sin2pi(wobble[j]);
                wobble[j] = frac(wobble[j] + probe.WobbleRates()[j] / 22050.0f);
            }
            // The first two wobbles move loudness by at most 8.5 percent together; the third moves
            // pitch by at most 0.35 percent.
            const float a = 1.0f + 0.05f * w[0] + 0.035f * w[1];
            const float f = f0 * (1.0f + 0.0035f * w[2]);
            float sum = 0.0f, weight = 1.0f;
            for (std::size_t k = 0; k < static_cast<std::size_t>(h); ++k, weight *= r) {
                const float hk = static_cast<float>(k + 1) * f * (1.0f + sig.HarmonicDetune[k]);
                // Full weight up to 7717.5 Hz, then a straight fade to nothing at 9922.5 Hz: 8820
                // Hz gives 1102.5 / 2205 = 0.5.
                const float taper = hk >= 9922.5f ? 0.0f : hk <= 7717.5f ? 1.0f : (9922.5f - hk) / 2205.0f;
                // Leaving the loop is enough because higher harmonics lie higher still; detuning
                // below half a percent cannot reorder them. The phases of the dropped harmonics
                // stand still and resume from there when the pitch falls again.
                if (taper == 0.0f)
                    break;
                const float inc = hk / 22050.0f, p = phase[k], sine = sin2pi(p);
                phase[k] = frac(p + inc);
                // SawMix blends the fundamental from a sine towards a sawtooth, with PolyBlep
                // smoothing the jump where the phase wraps. The harmonics above it stay sines.
                const float value =
                    k == 0 ? sine + profile.SawMix * ((2 * p - 1 - Oscillator::PolyBlep(p, inc)) - sine) : sine;
                sum += value * weight * sig.HarmonicAmp[k] * taper;
            }
            // Noise is drawn and filtered for every sample, even when its level is zero, so the
            // random sequence and filter state stay in step. The amplitude wobble and norm touch
            // the harmonics but not the hiss; the overall gain scales both.
            out.push_back(Dsp::ToPcm((hiss.Process(noise.White()) * hg * 1.7f + sum * norm * a) * gain));
        }
    }
    return out;
}

} // namespace

TEST(MotorProfileTest, TheFiveProfiles)
{
    struct Row {
        const MotorProfile& Profile;
        const char* Name;
        float BaseHz, HzPerVoxPerSec, MaxHz;
        int Harmonics;
        float Rolloff, SawMix, NoiseGain, NoiseHzAtRest, NoiseHzAtSpeed, CruiseSpeed, IdleGain, FullGain, SynthGain;
    };
    // Columns follow the constructor's argument order. Nearly all are plain numbers, so two
    // swapped columns would still compile and show up as a failed comparison.
    const Row rows[] = {
        {MotorProfile::Train(), "train", 85, 0.5f, 330, 4, 0.42f, 0.08f, 0.35f, 300, 1400, 360, 0.18f, 0.92f, 0},
        {MotorProfile::Express(), "express", 95, 0.24f, 520, 4, 0.45f, 0.05f, 0.7f, 350, 2600, 1760, 0.16f, 0.95f, 0},
        {MotorProfile::Subway(), "subway", 78, 1.0f, 360, 4, 0.42f, 0.1f, 0.4f, 250, 1100, 280, 0.18f, 0.88f, 0},
        {MotorProfile::Bus(), "bus", 60, 1.6f, 260, 5, 0.4f, 0.18f, 0.22f, 200, 700, 120, 0.2f, 0.82f, 1},
        {MotorProfile::Car(), "car", 95, 2.0f, 340, 4, 0.42f, 0.15f, 0.16f, 250, 800, 110, 0.16f, 0.75f, 1},
    };
    for (const Row& r : rows) {
        const MotorProfile expected(r.Name, r.BaseHz, r.HzPerVoxPerSec, r.MaxHz, r.Harmonics, r.Rolloff, r.SawMix,
                                    r.NoiseGain, r.NoiseHzAtRest, r.NoiseHzAtSpeed, r.CruiseSpeed, r.IdleGain,
                                    r.FullGain, r.SynthGain);
        EXPECT_EQ(r.Profile, expected) << r.Profile.ToString();
    }
    // Guards against an equality operator that accepts everything, which would let the table above
    // pass.
    EXPECT_NE(MotorProfile::Bus(), MotorProfile::Car());
    // Pins the field order and the short number format: 1.6f must print as 1.6, without trailing
    // float digits.
    EXPECT_EQ(MotorProfile::Bus().ToString(),
              "MotorProfile { Name = bus, BaseHz = 60, HzPerVoxPerSec = 1.6, MaxHz = 260, Harmonics = 5, "
              "HarmonicRolloff = 0.4, SawMix = 0.18, NoiseGain = 0.22, NoiseHzAtRest = 200, NoiseHzAtSpeed = 700, "
              "CruiseSpeed = 120, IdleGain = 0.2, FullGain = 0.82, SynthGain = 1 }");
}

TEST(MotorProfileTest, FundamentalAndGainCurves)
{
    // An unscoped enum, so a failure message prints the curve as its number, 0 to 3.
    enum Curve { Fundamental, Gain, NoiseGain, NoiseHz };
    struct Case {
        const MotorProfile& Profile;
        Curve Of;
        float Speed, Value;
    };
    // Pitch rises linearly and is held between base and maximum: Bus at 50 gives 60 + 1.6 * 50 =
    // 140, at 200 it stops at 260. Gain follows the square root of speed over cruise: Car at 27.5
    // is a quarter of cruise, hence halfway from 0.16 to 0.75. Noise gain follows the square: Bus
    // at half cruise gives 0.22 / 4 = 0.055. Noise pitch is linear up to cruise.
    const Case cases[] = {
        {MotorProfile::Bus(), Fundamental, 0, 60},         {MotorProfile::Bus(), Fundamental, 50, 140},
        {MotorProfile::Bus(), Fundamental, 200, 260},      {MotorProfile::Bus(), Fundamental, -30, 60},
        {MotorProfile::Express(), Fundamental, 1000, 335}, {MotorProfile::Car(), Gain, 0, 0.16f},
        {MotorProfile::Car(), Gain, 27.5f, 0.455f},        {MotorProfile::Car(), Gain, 110, 0.75f},
        {MotorProfile::Car(), Gain, 400, 0.75f},           {MotorProfile::Car(), Gain, -5, 0.16f},
        {MotorProfile::Express(), NoiseHz, 880, 1475},     {MotorProfile::Express(), NoiseHz, 0, 350},
        {MotorProfile::Express(), NoiseHz, 5000, 2600},    {MotorProfile::Bus(), NoiseGain, 0, 0},
        {MotorProfile::Bus(), NoiseGain, 60, 0.055f},      {MotorProfile::Bus(), NoiseGain, 120, 0.22f},
        {MotorProfile::Bus(), NoiseGain, 1000, 0.22f},
    };
    for (const Case& c : cases) {
        const float got = c.Of == Fundamental ? c.Profile.FundamentalHz(c.Speed)
                          : c.Of == Gain      ? c.Profile.GainAt(c.Speed)
                          : c.Of == NoiseGain ? c.Profile.NoiseGainAt(c.Speed)
                                              : c.Profile.NoiseHzAt(c.Speed);
        EXPECT_NEAR(got, c.Value, 1e-4f) << c.Profile.Name << " curve " << c.Of << " at " << c.Speed;
    }
}

TEST(MotorSignatureTest, SeededVariationWithinItsRanges)
{
    // Fixed values for known seeds. A change to the generator or to the order of its draws would
    // alter the voice of every seed, and these lines catch it.
    const MotorSignature one(1);
    EXPECT_NEAR(one.PitchScale, 1.0008807f, 1e-6f);
    EXPECT_NEAR(one.HarmonicAmp[0], 0.8437856f, 1e-6f);
    EXPECT_NEAR(one.HarmonicDetune[0], 0.0028411f, 1e-6f);
    EXPECT_NEAR(MotorSignature(42).PitchScale, 0.9401350f, 1e-6f);

    for (std::uint64_t seed = 0; seed < 200; ++seed) {
        // The multiplier spreads the 200 seeds over a wide span while keeping seed 0 in the set.
        // Lower bounds are inclusive and upper bounds exclusive.
        const MotorSignature s(seed * 0x1000193ull);
        EXPECT_GE(s.PitchScale, 0.94f);
        EXPECT_LT(s.PitchScale, 1.06f);
        for (int i = 0; i < MotorSignature::MaxHarmonics; ++i) {
            const auto k = static_cast<std::size_t>(i);
            EXPECT_GE(s.HarmonicAmp[k], 0.7f);
            EXPECT_LT(s.HarmonicAmp[k], 1.0f);
            EXPECT_GE(s.HarmonicDetune[k], -0.004f);
            EXPECT_LT(s.HarmonicDetune[k], 0.004f);
        }
    }
}

TEST(MotorSynthTest, WobbleRatesFromTheSeed)
{
    const MotorSynth one(MotorProfile::Bus(), 1);
    EXPECT_NEAR(one.WobbleRates()[0], 0.6701871f, 1e-6f);
    EXPECT_NEAR(one.WobbleRates()[1], 2.0245919f, 1e-6f);
    EXPECT_NEAR(one.WobbleRates()[2], 0.3027746f, 1e-6f);
}

TEST(MotorSynthTest, HarmonicNormAndTaper)
{
    EXPECT_FLOAT_EQ(MotorSynth::HarmonicNorm(MotorProfile::Bus()), 1.0f / (1.0f + 0.4f + 0.16f + 0.064f + 0.0256f));
    // Works on a copy, so the shared Car profile stays unchanged for other tests.
    MotorProfile none = MotorProfile::Car();
    none.Harmonics = 0;
    EXPECT_EQ(MotorSynth::HarmonicNorm(none), 1.0f);
    MotorProfile many = MotorProfile::Car();
    many.Harmonics = 12;
    many.HarmonicRolloff = 1.0f;
    EXPECT_FLOAT_EQ(MotorSynth::HarmonicNorm(many), 1.0f / 8.0f); // at most eight are used

    struct Case {
        float Hz, Taper;
    };
    // Covers both ends of the fade: 7717.5 Hz still has full weight and 9922.5 Hz is already
    // silent.
    const Case cases[] = {{100, 1}, {7717.5f, 1}, {8820, 0.5f}, {9922.5f, 0}, {12000, 0}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(MotorSynth::HarmonicTaper(c.Hz), c.Taper) << c.Hz;
}

TEST(MotorSynthTest, SameSeedSameBlocksOtherSeedOtherBlocks)
{
    // Includes a repeated speed and a drop, so matching blocks also prove that the carried state
    // agrees after holding and slowing down.
    const float speeds[] = {0, 12, 40, 40, 90, 30};
    MotorSynth a(MotorProfile::Bus(), 0xB05);
    MotorSynth b(MotorProfile::Bus(), 0xB05);
    MotorSynth c(MotorProfile::Bus(), 0xB06);
    bool differs = false;
    for (const float speed : speeds) {
        const auto blockA = RenderBlocks(a, speed, 1);
        EXPECT_EQ(blockA, RenderBlocks(b, speed, 1));
        // Once a difference is found the short circuit stops rendering c, which then lags behind.
        // That is harmless, since a single differing block settles the question.
        differs = differs || blockA != RenderBlocks(c, speed, 1);
    }
    EXPECT_TRUE(differs);
}

TEST(MotorSynthTest, FirstBlockStartsAtTheSpeedThenGlides)
{
    MotorSynth synth(MotorProfile::Car(), 77);
    const float scale = synth.Signature().PitchScale;
    RenderBlocks(synth, 55, 1);
    // The first block takes its target at once instead of gliding up from zero: 95 + 2 * 55 = 205
    // Hz before the pitch scale.
    EXPECT_FLOAT_EQ(synth.LastHz(), MotorProfile::Car().FundamentalHz(55) * scale);
    EXPECT_FLOAT_EQ(synth.LastGain(), MotorProfile::Car().GainAt(55));

    RenderBlocks(synth, 110, 1);
    // One block is too short to reach the new 315 Hz target, so the pitch must lie strictly
    // between the two.
    EXPECT_GT(synth.LastHz(), MotorProfile::Car().FundamentalHz(55) * scale);
    EXPECT_LT(synth.LastHz(), MotorProfile::Car().FundamentalHz(110) * scale);
    // After a second (about eight half-lives of the pitch) the glide has all but arrived.
    RenderBlocks(synth, 110, 22);
    // The gap of 110 Hz shrinks to about 0.35 Hz after a second of 0.12 s half-lives, inside the
    // 0.5 Hz allowed.
    EXPECT_NEAR(synth.LastHz(), MotorProfile::Car().FundamentalHz(110) * scale, 0.5f);
    EXPECT_NEAR(synth.LastGain(), MotorProfile::Car().GainAt(110), 1e-3f);
}

TEST(MotorSynthTest, HarmonicsAtTheCeilingEndTheSum)
{
    // Rolloff 1 weights every harmonic alike, so with three harmonics the norm is a third; at
    // 6000 Hz every harmonic above the fundamental lies beyond 9922.5 Hz and drops out, leaving a
    // third of the single-harmonic voice.
    MotorProfile three("probe", 6000, 0, 6000, 3, 1.0f, 0.0f, 0.0f, 300, 300, 100, 0.9f, 0.9f, 1);
    // Differs from the first profile in harmonic count alone; with the same seed, both
    // fundamentals get the same pitch, amplitude and wobble. Even at the highest pitch scale of
    // 1.06 the fundamental stays near 6400 Hz, below the fade.
    MotorProfile one = three;
    one.Harmonics = 1;
    MotorSynth a(three, 5);
    MotorSynth b(one, 5);
    const auto threeOut = RenderBlocks(a, 0, 4);
    const auto oneOut = RenderBlocks(b, 0, 4);
    // Without a loud signal the comparison below would also pass for two silent buffers.
    EXPECT_GT(MotorPeak(oneOut), 20000);
    // Tripling a rounded sample can magnify its error to 1.5 steps, and the other side adds half a
    // step, so a tolerance of 4 leaves some room.
    for (std::size_t i = 0; i < oneOut.size(); ++i)
        ASSERT_NEAR(threeOut[i] * 3, oneOut[i], 4) << i;
}

TEST(MotorSynthTest, OnlyTheProfilesHarmonicsSound)
{
    // A lone fundamental without sawtooth or hiss is a sine: its second differences stay within
    // amplitude x (2 pi f / 22050)^2. Any higher harmonic leaking in multiplies them.
    for (const int harmonics : {1, 2, 4, 5}) {
        MotorProfile profile("probe", 300, 0, 300, harmonics, 0.5f, 0.0f, 0.0f, 300, 300, 100, 0.9f, 0.9f, 1);
        MotorSynth synth(profile, 11);
        const auto out = RenderBlocks(synth, 0, 8);
        // Largest second difference, a measure of curvature. Harmonic n bends n² times as much as
        // a fundamental of equal amplitude, so the second at half weight adds about twice the
        // fundamental's bend.
        int bend = 0;
        for (std::size_t i = 1; i + 1 < out.size(); ++i)
            bend = std::max(bend, std::abs(out[i + 1] - 2 * out[i] + out[i - 1]));
        // Phase advance per sample in radians, with 1.0035 for the highest pitch wobble. At 300 Hz
        // it is about 0.0855, so a peak of 20000 allows a bend of about 146. The extra 2 below
        // covers rounding in the three samples.
        const double step = 6.283185307179586 * 300.0 * synth.Signature().PitchScale * 1.0035 / 22050.0;
        const double sineBend = MotorPeak(out) * step * step;
        if (harmonics == 1)
            EXPECT_LT(bend, 1.2 * sineBend + 2);
        else
            EXPECT_GT(bend, 1.5 * sineBend) << harmonics;
    }
}

TEST(MotorSynthTest, MatchesThePlainPerSampleRecipe)
{
    // One block per speed, with jumps up, a held speed and a return to rest, so the glides are
    // compared while moving as well as settled.
    const float speeds[] = {0, 20, 60, 140, 600, 1800, 1800, 300, 0};
    // Before the pitch scale, the third harmonic starts at 9000 Hz inside the fade; at the 5000 Hz
    // cap even the second, at 10000 Hz, is beyond it.
    MotorProfile high("high", 3000, 5, 5000, 8, 0.8f, 0.3f, 0.5f, 300, 3000, 400, 0.3f, 0.9f, 1); // taper and ceiling
    const MotorProfile* profiles[] = {&MotorProfile::Train(), &MotorProfile::Express(), &MotorProfile::Subway(),
                                      &MotorProfile::Bus(),   &MotorProfile::Car(),     &high};
    for (const MotorProfile* profile : profiles) {
        MotorSynth synth(*profile, 0xABCDEF12345ull);
        std::vector<std::int16_t> got;
        for (const float speed : speeds) {
            const auto block = RenderBlocks(synth, speed, 1);
            got.insert(got.end(), block.begin(), block.end());
        }
        const auto want = ReferenceDrone(*profile, 0xABCDEF12345ull, speeds);
        // Must hold before the loop, which indexes both buffers by the length of one.
        ASSERT_EQ(got.size(), want.size());
        int worst = 0;
        for (std::size_t i = 0; i < got.size(); ++i)
            worst = std::max(worst, std::abs(got[i] - want[i]));
        EXPECT_LE(worst, 3) << profile->Name;
    }
}

TEST(MotorSynthTest, EveryProfileSoundsWithinItsPeak)
{
    const MotorProfile* profiles[] = {&MotorProfile::Train(), &MotorProfile::Express(), &MotorProfile::Subway(),
                                      &MotorProfile::Bus(), &MotorProfile::Car()};
    for (const MotorProfile* profile : profiles) {
        // Three times cruise speed checks the region where gain has levelled off but pitch may
        // still climb.
        for (const float speed : {0.0f, profile->CruiseSpeed * 0.5f, profile->CruiseSpeed, profile->CruiseSpeed * 3}) {
            // A new synth for each speed starts straight at that speed, so no glide from the
            // previous one colours the peak.
            MotorSynth synth(*profile, 0xC0FFEE);
            const auto out = RenderBlocks(synth, speed, 22);
            // The idle drone is quiet but audible.
            EXPECT_GT(MotorPeak(out), 2000) << profile->Name << " at " << speed;
            // Both -32767 and -32768 count as full scale, whichever negative limit the conversion
            // stops at.
            const auto clipped =
                std::count_if(out.begin(), out.end(), [](std::int16_t v) { return v >= 32767 || v <= -32767; });
            // The synthesized voices never reach full scale; the muted rail drones, loud with hiss at
            // cruise, saturate on a few noise peaks.
            if (profile->SynthGain > 0.0f)
                EXPECT_EQ(clipped, 0) << profile->Name << " at " << speed;
            else
                EXPECT_LT(static_cast<double>(clipped) / static_cast<double>(out.size()), 0.05)
                    << profile->Name << " at " << speed;
        }
    }
}
