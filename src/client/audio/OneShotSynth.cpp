/*
 * Computes each sound sample by sample into a vector that it returns, keeping no state between
 * calls. A seeded sound mixes its seed with a constant of its own into one hash; indexed draws
 * from that hash set pitches, filter bands and length, and the same hash starts the noise.
 * Decaying partials, filtered noise or a plain sine are then shaped by an envelope, scaled to
 * 16-bit range and passed through Dsp::Saturate.
 */
#include "client/audio/OneShotSynth.hpp"

#include <cmath>

#include "client/audio/Adsr.hpp"
#include "client/audio/Biquad.hpp"
#include "client/audio/Dsp.hpp"
#include "client/audio/ModalPartial.hpp"
#include "client/audio/NoiseGen.hpp"

namespace Kestrelmoor::Client::Audio {

namespace {

constexpr float FullScale = 32767.0f;

ModalPartial Partial(float hz, float tau, float amplitude = 0.0f)
{
    // The amplitude defaults to 0, so a partial made without one is silent until it is struck.
    return {hz, Dsp::DecayFactor(tau), 0.0f, amplitude};
}

float TimeOf(int i)
{
    return static_cast<float>(i) / Dsp::Rate;
}

} // namespace

std::vector<std::int16_t> OneShotSynth::DoorHiss(std::uint64_t seed, bool opening)
{
    const std::uint64_t h = Dsp::Mix(seed ^ 0xD002ull);
    // The second argument of Rand01 picks the draw, so renumbering the draws changes the sound
    // every seed gives.
    ModalPartial low = Partial(110.0f + 70.0f * Dsp::Rand01(h, 1), 0.06f);
    ModalPartial high = Partial(220.0f + 110.0f * Dsp::Rand01(h, 2), 0.035f);
    NoiseGen noise = NoiseGen::FromHash(h);
    Biquad band;
    band.Set(Biquad::BandPass, 1400.0f + 1000.0f * Dsp::Rand01(h, 3), 0.9f);
    Adsr env{0.015f, 0.2f, 0.0f, 0.1f};

    // Positions are in samples. Opening: clunk at 0, gate open from 882 (0.04 s) to 5733 (0.26 s).
    // Closing: gate open from 0 to 4851 (0.22 s), clunk at 8379 (0.38 s). All of them must stay
    // below DoorHissSamples, or the event never happens.
    const int clunkAt = opening ? 0 : 8379;
    const int gateOpenAt = opening ? 882 : 0;
    const int gateCloseAt = gateOpenAt + 4851;

    std::vector<std::int16_t> out(DoorHissSamples);
    for (int i = 0; i < DoorHissSamples; ++i) {
        if (i == clunkAt) {
            low.Strike(0.7f);
            high.Strike(0.45f);
        }
        if (i == gateOpenAt)
            env.GateOn();
        if (i == gateCloseAt)
            env.GateOff();
        const float clunk = (low.Next() + high.Next()) * 0.8f;
        const float level = env.Next();
        const float hiss = level * band.Process(noise.White()) * 1.6f;
        out[static_cast<std::size_t>(i)] = Dsp::Saturate((clunk + hiss) * FullScale * 0.8f);
    }
    return out;
}

std::vector<std::int16_t> OneShotSynth::BrakeSqueal(std::uint64_t seed)
{
    const std::uint64_t h = Dsp::Mix(seed ^ 0xB4A3Eull);
    // The length depends on the seed, so callers must take it from the returned vector: a draw of
    // 0.5 gives 1.35 s, or 29,767 samples.
    const int length = static_cast<int>((1.1f + 0.5f * Dsp::Rand01(h, 0)) * Dsp::Rate);
    const float r1 = Dsp::Rand01(h, 1), r2 = Dsp::Rand01(h, 2), r3 = Dsp::Rand01(h, 3), r4 = Dsp::Rand01(h, 4);
    NoiseGen noise = NoiseGen::FromHash(h);
    Biquad a;
    Biquad b;

    const float startHz = 1800.0f + 800.0f * r1;
    // The glide ends at 0.55 to 0.75 of its start: from 2200 Hz with r2 at 0.5 it falls to 1430
    // Hz.
    const float endHz = startHz * (0.55f + (0.75f - 0.55f) * r2);
    const float q = 18.0f + 12.0f * r3;
    const float tremoloHz = 9.0f + 6.0f * r4;
    const auto len = static_cast<float>(length);

    std::vector<std::int16_t> out(static_cast<std::size_t>(length));
    for (int i = 0; i < length; ++i) {
        // Coefficients are refreshed every 64 samples (about 2.9 ms) rather than on each one.
        // Sample 0 is included, so both filters are set before their first Process.
        if (i % 64 == 0) {
            const float hz = startHz + (endHz - startHz) * static_cast<float>(i) / len;
            a.Set(Biquad::BandPass, hz, q);
            b.Set(Biquad::BandPass, 1.61f * hz, 0.8f * q);
        }
        const float env = std::sin(Dsp::Pi * static_cast<float>(i) / len);
        const float tremolo = std::sin(Dsp::TwoPi * TimeOf(i) * tremoloHz);
        const float w = noise.White();
        const float ring = b.Process(w) * 1.2f + a.Process(w) * 3.5f;
        out[static_cast<std::size_t>(i)] = Dsp::Saturate(ring * env * (0.85f + 0.15f * tremolo) * FullScale * 0.5f);
    }
    return out;
}

std::vector<std::int16_t> OneShotSynth::Footstep(std::uint64_t seed)
{
    const std::uint64_t h = Dsp::Mix(seed ^ 0xF007ull);
    ModalPartial thud = Partial(70.0f + 50.0f * Dsp::Rand01(h, 1), 0.035f, 0.9f);
    ModalPartial tick = Partial(400.0f + 500.0f * Dsp::Rand01(h, 2), 0.012f, 0.15f + 0.25f * Dsp::Rand01(h, 3));
    NoiseGen noise = NoiseGen::FromHash(h);
    Biquad low;
    low.Set(Biquad::LowPass, 900.0f + 700.0f * Dsp::Rand01(h, 4), 0.7f);

    std::vector<std::int16_t> out(FootstepSamples);
    for (int i = 0; i < FootstepSamples; ++i) {
        const float body = thud.Next() + tick.Next();
        // The scuff has faded to about 0.5 % by the end of the 0.09 s buffer, so cutting it off
        // there is barely heard.
        const float scuff = std::exp(-60.0f * TimeOf(i)) * low.Process(noise.White()) * 0.5f;
        out[static_cast<std::size_t>(i)] = Dsp::Saturate((body + scuff) * FullScale * 0.7f);
    }
    return out;
}

std::vector<std::int16_t> OneShotSynth::UiClick()
{
    std::vector<std::int16_t> out(UiClickSamples);
    for (int i = 0; i < UiClickSamples; ++i) {
        const float t = TimeOf(i);
        // The sine starts at 0 and the decay is down to about 1 % at 0.05 s, so neither end makes
        // a large jump.
        out[static_cast<std::size_t>(i)] =
            Dsp::Saturate(std::sin(Dsp::TwoPi * 1900.0f * t) * std::exp(-90.0f * t) * 0.6f * FullScale);
    }
    return out;
}

} // namespace Kestrelmoor::Client::Audio
