/*
 * Pins the sound synthesis building blocks to known numbers: hashing, PCM conversion, noise,
 * filters, envelopes, decaying partials, slewing and four-lane maths. Each primitive is driven
 * alone from a known state, a sample or a block at a time, so a changed constant or a reordered
 * update shows as a wrong value rather than a faint change of sound. Sample counts stand for times
 * at 22,050 samples a second: 2205 samples are 0.1 s.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "client/audio/Adsr.hpp"
#include "client/audio/Biquad.hpp"
#include "client/audio/Dsp.hpp"
#include "client/audio/Float4.hpp"
#include "client/audio/ModalPartial.hpp"
#include "client/audio/NoiseGen.hpp"
#include "client/audio/Oscillator.hpp"
#include "client/audio/Slew.hpp"

using namespace Kestrelmoor::Client::Audio;

TEST(DspTest, MixIsOneSplitMix64Step)
{
    // The first output of the standard SplitMix64 generator from state 0.
    EXPECT_EQ(Dsp::Mix(0), 0xE220A8397B1DCDAFull);
    EXPECT_NE(Dsp::Mix(1), Dsp::Mix(2));
}

TEST(DspTest, Rand01TakesTheTop24BitsAndSignExtendsTheSalt)
{
    // 0xE220A8 is 14,819,496, so the result is about 0.8833. A float holds 24 bits exactly, which
    // keeps the largest value below 1; more bits could round up to 1.0.
    EXPECT_FLOAT_EQ(Dsp::Rand01(0, 0), static_cast<float>(0xE220A8) / 16777216.0f);
    // -1 x 0x9E3779B9 modulo 2^64: the salted seed becomes 0 again.
    EXPECT_EQ(Dsp::Rand01(0xFFFFFFFF61C88647ull, -1), Dsp::Rand01(0, 0));
    for (int salt = -50; salt < 50; ++salt) {
        const float r = Dsp::Rand01(12345, salt);
        EXPECT_GE(r, 0.0f);
        EXPECT_LT(r, 1.0f);
    }
}

TEST(DspTest, PcmConversionTruncatesAndSaturates)
{
    struct Case {
        float In;
        std::int16_t Out;
    };
    // A sample is scaled by 32,767 and cut towards zero: 0.5 gives 16,383.5 and so 16,383, and -1
    // gives -32,767, not -32,768. NaN and out-of-range values need their own rows because
    // converting them straight to an integer is undefined in C++.
    const Case cases[] = {
        {0.0f, 0},
        {1.0f, 32767},
        {-1.0f, -32767},
        {0.5f, 16383},
        {-0.5f, -16383},
        {2.0f, 32767},
        {-2.0f, -32768},
        {1e10f, 32767},
        {-1e10f, -32768},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {std::numeric_limits<float>::infinity(), 32767},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Dsp::ToPcm(c.In), c.Out) << c.In;
    EXPECT_EQ(Dsp::Saturate(-32768.9f), -32768);
    EXPECT_EQ(Dsp::Saturate(123.9f), 123);
}

TEST(NoiseGenTest, WhiteAndPinkFromKnownStates)
{
    NoiseGen noise(1);
    const float w = noise.White();
    // One multiply and add modulo 2^32 takes the state to 1,015,568,748; divided by 2^31, less 1,
    // that is the -0.527089 expected of the white value.
    EXPECT_EQ(noise.State, 1664525u + 1013904223u);
    EXPECT_NEAR(w, -0.527089, 1e-6);

    NoiseGen pink(1);
    EXPECT_NEAR(pink.Pink(), -0.1721529, 1e-6);
    // Pink noise draws one white value per sample, so both generators stand at the same state
    // after one call.
    EXPECT_EQ(pink.State, noise.State);

    // A zero seed is replaced by a fixed one; a hash contributes its low 32 bits with the lowest
    // bit set, 0x12345678 becoming 0x12345679.
    EXPECT_EQ(NoiseGen(0).State, 0x1234567u);
    EXPECT_EQ(NoiseGen::FromHash(0xABCDEF0012345678ull).State, 0x12345679u);
    NoiseGen range(99);
    for (int i = 0; i < 10000; ++i) {
        const float v = range.White();
        ASSERT_GE(v, -1.0f);
        ASSERT_LT(v, 1.0f);
    }
}

TEST(OscillatorTest, PolyBlepTable)
{
    struct Case {
        float T, Dt, Out;
    };
    // Within one step Dt of the wrap the correction is a parabola. At T 0.005 and Dt 0.01, x is
    // 0.5 and 2x - x² - 1 gives -0.25; at 0.995, x is -0.5 and x² + 2x + 1 gives 0.25. A Dt of
    // zero or below must yield 0 instead of dividing by it.
    const Case cases[] = {
        {0.5f, 0.01f, 0.0f},     {0.0f, 0.01f, -1.0f}, {0.995f, 0.01f, 0.25f},
        {0.005f, 0.01f, -0.25f}, {0.0f, 0.0f, 0.0f},   {0.0f, -0.1f, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(Oscillator::PolyBlep(c.T, c.Dt), c.Out, 1e-5f) << c.T << " " << c.Dt;
}

namespace {

void ExpectSameCoefficients(const Biquad& a, const Biquad& b)
{
    EXPECT_FLOAT_EQ(a.A1, b.A1);
    EXPECT_FLOAT_EQ(a.A2, b.A2);
    EXPECT_FLOAT_EQ(a.B0, b.B0);
    EXPECT_FLOAT_EQ(a.B1, b.B1);
    EXPECT_FLOAT_EQ(a.B2, b.B2);
}

// The steady amplitude a filter gives a sine of the given frequency.
float SineGain(Biquad filter, float hz)
{
    // The filter arrives by value, so measuring leaves the caller's history alone. One second is
    // run and the peak is taken from its second half, after the start-up transient has died away.
    float peak = 0.0f;
    for (int i = 0; i < 22050; ++i) {
        const float y = filter.Process(std::sin(Dsp::TwoPi * hz * static_cast<float>(i) / Dsp::Rate));
        if (i > 11025)
            peak = std::max(peak, std::abs(y));
    }
    return peak;
}

} // namespace

TEST(BiquadTest, CookbookCoefficients)
{
    Biquad lp;
    lp.Set(Biquad::LowPass, 1000.0f, 0.7071f);
    EXPECT_NEAR(lp.B0, 0.0168191, 1e-6);
    EXPECT_NEAR(lp.B1, 0.0336382, 1e-6);
    EXPECT_NEAR(lp.B2, 0.0168191, 1e-6);
    EXPECT_NEAR(lp.A1, -1.6010898, 1e-5);
    EXPECT_NEAR(lp.A2, 0.6683663, 1e-5);

    Biquad hp;
    hp.Set(Biquad::HighPass, 1000.0f, 0.7071f);
    EXPECT_NEAR(hp.B1, -2.0f * hp.B0, 1e-7);
    EXPECT_FLOAT_EQ(hp.A1, lp.A1);

    // Band-pass at the clamped 9922.5 Hz and the floor Q of 0.05.
    Biquad bp;
    // With the clamped values the angle is 0.9π, its sine 0.309 and alpha 0.309 / (2 × 0.05) =
    // 3.09. Dividing by 1 + alpha = 4.09 gives B0 = 0.7555.
    bp.Set(Biquad::BandPass, 20000.0f, 0.0f);
    EXPECT_NEAR(bp.B0, 0.7555114, 1e-5);
    EXPECT_EQ(bp.B1, 0.0f);
    EXPECT_NEAR(bp.B2, -0.7555114, 1e-5);
    EXPECT_NEAR(bp.A1, 0.4650450, 1e-5);
    EXPECT_NEAR(bp.A2, -0.5110228, 1e-5);
}

TEST(BiquadTest, FrequencyAndQAreClamped)
{
    struct Case {
        int Kind;
        float Hz, Q, ClampedHz, ClampedQ;
    };
    const Case cases[] = {
        {Biquad::LowPass, 20000.0f, 0.7f, 9922.5f, 0.7f},
        {Biquad::BandPass, 1000.0f, 0.0f, 1000.0f, 0.05f},
        {Biquad::HighPass, 1.0f, 2.0f, 10.0f, 2.0f},
        {Biquad::BandPass, -5.0f, -1.0f, 10.0f, 0.05f},
        {7, 500.0f, 1.0f, 500.0f, 1.0f}, // an unknown kind is a band-pass
    };
    for (const Case& c : cases) {
        Biquad given, clamped;
        given.Set(c.Kind, c.Hz, c.Q);
        // The reference filter gets the limits spelled out, 10 Hz to 9922.5 Hz (0.45 of the sample
        // rate) and a Q of at least 0.05, so equal coefficients prove that the clamp happened
        // inside Set.
        clamped.Set(c.Kind == 7 ? Biquad::BandPass : c.Kind, c.ClampedHz, c.ClampedQ);
        ExpectSameCoefficients(given, clamped);
    }
}

TEST(BiquadTest, ResponsesAndRetuningKeepsHistory)
{
    Biquad lp, bp, hp;
    lp.Set(Biquad::LowPass, 500.0f, 0.7071f);
    bp.Set(Biquad::BandPass, 2000.0f, 1.1f);
    hp.Set(Biquad::HighPass, 4000.0f, 0.7071f);
    EXPECT_NEAR(SineGain(lp, 100.0f), 1.0f, 0.02f);
    EXPECT_LT(SineGain(lp, 5000.0f), 0.05f);
    EXPECT_NEAR(SineGain(bp, 2000.0f), 1.0f, 0.02f); // 0 dB at the centre
    EXPECT_LT(SineGain(bp, 200.0f), 0.2f);
    EXPECT_LT(SineGain(hp, 200.0f), 0.01f);

    Biquad f;
    f.Set(Biquad::LowPass, 800.0f, 1.0f);
    const float y1 = f.Process(1.0f);
    const float y2 = f.Process(0.5f);
    // Set may replace the coefficients but not the last two inputs and outputs, newest first.
    // Clearing them would make a click whenever a sounding filter is retuned.
    f.Set(Biquad::HighPass, 3000.0f, 2.0f);
    EXPECT_EQ(f.X1, 0.5f);
    EXPECT_EQ(f.X2, 1.0f);
    EXPECT_EQ(f.Y1, y2);
    EXPECT_EQ(f.Y2, y1);
}

TEST(AdsrTest, InstantAttackAndRelease)
{
    Adsr env{0.0f, 0.0f, 0.5f, 0.0f};
    EXPECT_EQ(env.Next(), 0.0f); // gate closed
    env.GateOn();
    EXPECT_EQ(env.Next(), 1.0f);
    EXPECT_FALSE(env.Attacking);
    EXPECT_EQ(env.Next(), 0.5f); // a decay of 0 reaches the sustain level at once
    env.GateOff();
    EXPECT_EQ(env.Next(), 0.0f);
}

TEST(AdsrTest, LinearAttackThenExponentialDecayAndRelease)
{
    // The values are attack seconds, decay seconds, sustain level and release seconds.
    Adsr env{0.01f, 0.05f, 0.25f, 0.1f};
    env.GateOn();
    EXPECT_NEAR(env.Next(), 1.0f / 220.5f, 1e-6f);
    int samples = 1;
    while (env.Attacking && samples < 1000) {
        env.Next();
        ++samples;
    }
    // Each sample adds 1 / 220.5, so after 220 samples the level is 0.9977; the 221st would
    // overshoot and is held at exactly 1, which ends the attack.
    EXPECT_EQ(samples, 221); // 0.01 s at 22,050 Hz, rounded up
    EXPECT_EQ(env.Level, 1.0f);

    // One decay time constant covers 1 - 1/e of the way to the sustain level.
    for (int i = 0; i < 1102; ++i)
        env.Next();
    EXPECT_NEAR(env.Level, 0.25f + 0.75f * std::exp(-1.0f), 2e-3f);

    // Opening an open gate does not restart the attack.
    env.GateOn();
    EXPECT_FALSE(env.Attacking);

    env.GateOff();
    // Release starts from the level reached so far, about 0.53 here, not from the peak or the
    // sustain level.
    const float start = env.Level;
    for (int i = 0; i < 2205; ++i)
        env.Next();
    EXPECT_NEAR(env.Level, start * std::exp(-1.0f), 2e-3f);
    EXPECT_FALSE(env.Attacking);
}

TEST(ModalPartialTest, DecayingSine)
{
    ModalPartial p{1000.0f, Dsp::DecayFactor(0.01f), 0.0f, 0.0f};
    EXPECT_EQ(p.Next(), 0.0f); // silent until struck
    p.Strike(0.8f);
    EXPECT_EQ(p.Next(), 0.0f); // sin(0)
    // Next reads the sine first and then advances, so the second sample has one step of phase and
    // one step of decay.
    EXPECT_NEAR(p.Next(), 0.8f * std::exp(-1.0f / 220.5f) * std::sin(Dsp::TwoPi * 1000.0f / 22050.0f), 1e-5f);
    for (int i = 0; i < 30000; ++i) {
        p.Next();
        ASSERT_GE(p.Phase, 0.0f);
        ASSERT_LT(p.Phase, 1.0f);
    }
    EXPECT_LT(p.Amplitude, 1e-6f);
}

TEST(SlewTest, JumpsFirstThenHalvesPerHalfLife)
{
    Slew fresh(0.1f);
    EXPECT_EQ(fresh.Step(1.0f, 1024), 1.0f);
    EXPECT_TRUE(fresh.Primed);
    EXPECT_NEAR(fresh.Step(0.0f, 2205), 0.5f, 1e-6f);

    // The same time in smaller blocks lands at the same value.
    Slew small(0.1f);
    small.Step(1.0f, 1);
    // Nine blocks of 245 samples make the same 2205 as above, so the result must not depend on the
    // block size.
    for (int i = 0; i < 9; ++i)
        small.Step(0.0f, 245);
    EXPECT_NEAR(small.Value, 0.5f, 1e-5f);
}

TEST(Float4Test, SineOfTurnsAndPhaseWrap)
{
    double worst = 0.0;
    for (int i = 0; i < 100000; i += 4) {
        const Float4::Lanes p{static_cast<float>(i) / 100000.0f, static_cast<float>(i + 1) / 100000.0f,
                              static_cast<float>(i + 2) / 100000.0f, static_cast<float>(i + 3) / 100000.0f};
        const Float4::Lanes s = Float4::SinTurns(p);
        for (int k = 0; k < 4; ++k)
            worst = std::max(worst, std::abs(static_cast<double>(s[k]) - std::sin(6.283185307179586 * p[k])));
    }
    EXPECT_LT(worst, 2e-7);
    // Zero crossings are compared exactly: a phase multiplied by a rounded π would miss 0 at half
    // a turn.
    const Float4::Lanes exact = Float4::SinTurns(Float4::Lanes{0.0f, 0.25f, 0.5f, 0.75f});
    EXPECT_EQ(exact[0], 0.0f);
    EXPECT_NEAR(exact[1], 1.0f, 1e-7f);
    EXPECT_EQ(exact[2], 0.0f);
    EXPECT_NEAR(exact[3], -1.0f, 1e-7f);

    const Float4::Lanes x{0.3f, 0.999f, 1.0f, 1.9999f};
    const Float4::Lanes wrapped = Float4::Wrap(x);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(wrapped[k], Dsp::Frac(x[k])) << x[k];
    const Float4::Lanes kept = Float4::Keep(Float4::Mask{-1, 0, -1, 0}, Float4::Lanes{1.0f, 2.0f, -3.0f, 4.0f});
    const Float4::Lanes low = Float4::Min(Float4::Lanes{1, 5, -2, 0}, Float4::Lanes{2, 4, -3, 0});
    const Float4::Lanes high = Float4::Max(Float4::Lanes{1, 5, -2, 0}, Float4::Lanes{2, 4, -3, 0});
    const Float4::Lanes size = Float4::Abs(Float4::Lanes{-1.5f, 2.0f, -0.0f, 0.0f});
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(kept[k], (std::array<float, 4>{1, 0, -3, 0}[static_cast<std::size_t>(k)]));
        EXPECT_EQ(low[k], (std::array<float, 4>{1, 4, -3, 0}[static_cast<std::size_t>(k)]));
        EXPECT_EQ(high[k], (std::array<float, 4>{2, 5, -2, 0}[static_cast<std::size_t>(k)]));
        EXPECT_EQ(size[k], (std::array<float, 4>{1.5f, 2, 0, 0}[static_cast<std::size_t>(k)]));
        // -0.0 compares equal to 0.0, so the sign bit needs its own check.
        EXPECT_FALSE(std::signbit(size[k]));
    }
}
