/*
 * Renders each ambient bed by calling a small recipe once per sample with the time in seconds,
 * then passes the buffer to MakeSeamless. The recipes hold their noise generator and filter memory
 * by reference, so samples must be computed in order, each exactly once. Slow movement comes from
 * sines that complete whole cycles within the bed's length; changing a length therefore means
 * changing its period as well. Noise states are fixed constants, which makes every run identical.
 */
#include "client/audio/ProceduralSounds.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "client/audio/Dsp.hpp"
#include "client/audio/NoiseGen.hpp"

namespace Kestrelmoor::Client::Audio {

namespace {

// Entry i of a K, A and Phase table describes one sine: cycles per loop, amplitude and starting
// phase in radians. The K values must stay whole numbers for the sines to close with the loop.
constexpr std::array<float, 4> GustK{3, 7, 11, 17};
constexpr std::array<float, 4> GustA{0.16f, 0.13f, 0.10f, 0.07f};
constexpr std::array<float, 4> GustPhase{0.9f, 2.1f, 4.4f, 5.6f};
constexpr std::array<float, 3> SwellK{2, 5, 9};
constexpr std::array<float, 3> SwellA{0.10f, 0.07f, 0.05f};
constexpr std::array<float, 3> SwellPhase{0.4f, 3.2f, 1.8f};
constexpr std::array<float, 2> ChirpK{4, 9};
constexpr std::array<float, 2> ChirpA{0.05f, 0.04f};
constexpr std::array<float, 2> ChirpPhase{1.1f, 3.9f};

float SampleTimeOf(int i)
{
    return static_cast<float>(i) / Dsp::Rate;
}

// Runs one bed's per-sample recipe over its length, then makes it loop.
template <typename Recipe>
std::vector<std::int16_t> Bed(int length, Recipe recipe)
{
    std::vector<std::int16_t> out(static_cast<std::size_t>(length));
    for (int i = 0; i < length; ++i)
        out[static_cast<std::size_t>(i)] = recipe(SampleTimeOf(i));
    ProceduralSounds::MakeSeamless(out, ProceduralSounds::LoopFadeSamples);
    return out;
}

} // namespace

std::vector<std::int16_t> ProceduralSounds::Synthesize(std::string_view ambientId)
{
    if (ambientId == "ambient.nature")
        return NatureBed();
    if (ambientId == "ambient.night")
        return NightBed();
    return CityBed();
}

std::vector<std::int16_t> ProceduralSounds::CityBed()
{
    NoiseGen noise;
    noise.State = 49531;
    float pinkLow = 0.0f;
    float whiteLow = 0.0f;
    return Bed(CityBedSamples, [&](float t) {
        // White and Pink draw from the same generator, two steps per sample, so swapping these
        // lines changes the bed.
        const float a = noise.White();
        const float p = noise.Pink();
        const float swell = CitySwell(t);
        // Each line is a one-pole low-pass that moves a fixed share of the way to its input: 0.3
        // passes up to roughly 1.25 kHz, 0.045 only up to about 160 Hz.
        pinkLow += (p - pinkLow) * 0.3f;
        whiteLow += (a - whiteLow) * 0.045f;
        return Clip(swell * (pinkLow * 0.1f + whiteLow * 0.7f));
    });
}

std::vector<std::int16_t> ProceduralSounds::NatureBed()
{
    NoiseGen noise;
    noise.State = 39550;
    float acc = 0.0f;
    float prev = 0.0f;
    return Bed(NatureBedSamples, [&](float t) {
        const float w = noise.White();
        const float c = std::sin(t * 0.0625f * 31.415928f + 2.7f); // five cycles per 16 s
        const float gust = NatureGust(t);
        // The feedback swings between 0.85 and 0.95 with c, slowly changing the colour of the
        // noise; at 1 or more, acc could grow without limit. Feeding in the difference of
        // successive samples takes out the lowest frequencies.
        acc = acc * (0.9f + 0.05f * c) + (w - prev);
        prev = w;
        return Clip(gust * acc * 0.12f);
    });
}

std::vector<std::int16_t> ProceduralSounds::NightBed()
{
    NoiseGen noise;
    noise.State = 1140343;
    float low = 0.0f;
    return Bed(NightBedSamples, [&](float t) {
        const float a = noise.White();
        // The threshold below wanders between 0.84 and 1.02, so chirps vary in length, and while
        // it is above 1 no crest opens the gate.
        const float pulse = std::sin(t / 13.0f * 169.64601f); // 27 cycles per 13 s
        // Insects chirp only on the crests of the pulse.
        const float gate = pulse > LoopLfo(t, 13.0f, ChirpK, ChirpA, ChirpPhase) + 0.93f ? 1.0f : 0.0f;
        const float chirp = std::sin(Dsp::TwoPi * 4200.0f * t);
        low += (a - low) * 0.03f;
        return Clip(chirp * gate * 0.05f + low * 0.7f);
    });
}

void ProceduralSounds::MakeSeamless(std::span<std::int16_t> samples, int fade)
{
    const int length = static_cast<int>(samples.size());
    // A quarter at most keeps the head and tail ranges apart: 8000 samples allow a fade of 2000,
    // and fewer than 4 samples allow none.
    fade = std::min(fade, length / 4);
    if (fade <= 0)
        return;
    for (int i = 0; i < fade; ++i) {
        const float w = static_cast<float>(i) / static_cast<float>(fade);
        const auto head = static_cast<std::size_t>(i);
        const auto tail = static_cast<std::size_t>(length - fade + i);
        samples[head] = static_cast<std::int16_t>(w * samples[head] + (1.0f - w) * samples[tail]);
    }
}

float ProceduralSounds::LoopLfo(float t, float period, std::span<const float> k, std::span<const float> a,
                                std::span<const float> phase)
{
    // Only the size of k is checked, so a and phase must be at least as long. With k = 2 and a
    // period of 12 s, a sine repeats every 6 s.
    float sum = 0.0f;
    for (std::size_t i = 0; i < k.size(); ++i)
        sum += std::sin(k[i] * Dsp::TwoPi * (t / period) + phase[i]) * a[i];
    return sum;
}

float ProceduralSounds::NatureGust(float t)
{
    // The amplitudes add up to 0.46, so the sum could dip to -0.04 without the floor.
    return std::max(0.06f, LoopLfo(t, 16.0f, GustK, GustA, GustPhase) + 0.42f);
}

float ProceduralSounds::CitySwell(float t)
{
    // The amplitudes add up to 0.22, so the swell stays within 0.63 to 1.07 and needs no floor.
    return LoopLfo(t, 12.0f, SwellK, SwellA, SwellPhase) + 0.85f;
}

std::int16_t ProceduralSounds::Clip(float x)
{
    return Dsp::ToPcm(x);
}

} // namespace Kestrelmoor::Client::Audio
