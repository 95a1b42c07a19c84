/*
 * Renders one vehicle's motor drone as 16-bit samples, block by block. The constructor fixes what
 * depends on profile and seed: harmonic ratios and levels, wobble rates and the noise start. Each
 * Render call reads Speed, steps pitch, loudness and hiss once, then sums up to eight sines, a
 * share of sawtooth and band-passed noise for each sample. Oscillator phases carry over between
 * calls, so blocks must be played in the order they were rendered for the sound to stay
 * continuous.
 */
#include "client/audio/MotorSynth.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "client/audio/Dsp.hpp"
#include "client/audio/Float4.hpp"
#include "client/audio/Oscillator.hpp"

namespace Kestrelmoor::Client::Audio {

namespace {

// Harmonics fade out over the top 2205 Hz below the filter ceiling (from 7717.5 Hz) and stop at it.
constexpr float TaperWidthHz = 2205.0f;

using Lanes = Float4::Lanes;

// MotorSynth::HarmonicTaper on each lane.
[[gnu::always_inline]] inline Lanes Taper(Lanes hz)
{
    // (9922.5 - hz) / 2205 is 1 at 7717.5 Hz and 0 at the ceiling: held to [0, 1] it is the taper.
    const Lanes fading = (Dsp::MaxHz - hz) * (1.0f / TaperWidthHz);
    return Float4::Min(Float4::Max(fading, Float4::Splat(0.0f)), Float4::Splat(1.0f));
}

// A harmonic at the ceiling keeps its phase (so do all above it: they are higher still).
[[gnu::always_inline]] inline Lanes Advance(Lanes phase, Lanes hz, Lanes taper)
{
    return Float4::Wrap(phase + Float4::Keep(taper > 0.0f, hz * (1.0f / Dsp::Rate)));
}

// Folds both halves of the seed into 32 bits so the upper half counts too; the forced low bit
// keeps the state from being 0.
std::uint32_t NoiseState(std::uint64_t seed)
{
    return static_cast<std::uint32_t>(seed ^ (seed >> 32)) | 1u;
}

} // namespace

MotorSynth::MotorSynth(MotorProfile profile, std::uint64_t seed)
    : m_profile(std::move(profile)),
      m_signature(seed),
      m_noise(NoiseState(seed))
{
    // Mixed with another constant than MotorSignature uses, so the wobble rates do not follow the
    // signature's draws.
    const std::uint64_t g = Dsp::Mix(seed ^ 0x5A1Aull);
    m_wobbleRate[0] = 0.5f + 0.6f * Dsp::Rand01(g, 1);
    m_wobbleRate[1] = 1.3f + Dsp::Rand01(g, 2);
    m_wobbleRate[2] = 0.15f + (0.45f - 0.15f) * Dsp::Rand01(g, 3);
    for (std::size_t j = 0; j < 3; ++j)
        m_wobbleStep[j] = m_wobbleRate[j] / Dsp::Rate;

    // Each harmonic's multiple of the fundamental with its detune, and its level: the rolloff
    // weight (1, r, r^2, ...) times the signature's amplitude; 0 past the profile's harmonics.
    const auto harmonics = static_cast<std::size_t>(std::clamp(m_profile.Harmonics, 0, MotorSignature::MaxHarmonics));
    float weight = 1.0f;
    for (std::size_t k = 0; k < MotorSignature::MaxHarmonics; ++k) {
        m_harmonicRatio[k] = static_cast<float>(k + 1) * (1.0f + m_signature.HarmonicDetune[k]);
        m_harmonicLevel[k] = k < harmonics ? weight * m_signature.HarmonicAmp[k] : 0.0f;
        weight *= m_profile.HarmonicRolloff;
    }
}

float MotorSynth::HarmonicNorm(const MotorProfile& profile)
{
    const int harmonics = std::min(profile.Harmonics, MotorSignature::MaxHarmonics);
    if (harmonics <= 0)
        return 1.0f;
    float total = 0.0f;
    float term = 1.0f;
    for (int k = 0; k < harmonics; ++k) {
        total += term;
        term *= profile.HarmonicRolloff;
    }
    return 1.0f / total;
}

float MotorSynth::HarmonicTaper(float hz)
{
    // Goes through the lane version so that both give the same value; 8820 Hz gives 0.5.
    return Taper(Float4::Splat(hz))[0];
}

void MotorSynth::Render(std::span<std::int16_t> block)
{
    const int n = static_cast<int>(block.size());
    // These four values hold for the whole block; only the wobbles move pitch and level within it.
    const float f0 = m_pitch.Step(m_profile.FundamentalHz(Speed) * m_signature.PitchScale, n);
    const float gain = m_loudness.Step(m_profile.GainAt(Speed), n);
    const float hissGain = m_hissLevel.Step(m_profile.NoiseGainAt(Speed), n) * 1.7f;
    const float hissHz = m_hissBand.Step(m_profile.NoiseHzAt(Speed), n);
    m_lastHz = f0;
    m_lastGain = gain;
    m_hiss.Set(Biquad::BandPass, hissHz, 1.1f);

    const int harmonics = std::min(m_profile.Harmonics, MotorSignature::MaxHarmonics);
    const float norm = HarmonicNorm(m_profile);
    const float sawMix = m_profile.SawMix;
    constexpr float PerSample = 1.0f / Dsp::Rate;

    // Lanes: harmonics 1-4; the three wobbles with harmonic 5 beside them (the wobbles' rates are
    // fixed, the harmonic's follows the pitch); harmonics 6-8 when the profile has them.
    const std::array<float, 8>& ratio = m_harmonicRatio;
    const std::array<float, 8>& level = m_harmonicLevel;
    const Lanes ratioLow = Float4::Load(ratio.data()), levelLow = Float4::Load(level.data());
    const Lanes ratioMixed{0.0f, 0.0f, 0.0f, ratio[4]}, levelMixed{0.0f, 0.0f, 0.0f, level[4]};
    const Lanes stepMixed{m_wobbleStep[0], m_wobbleStep[1], m_wobbleStep[2], 0.0f};
    const Lanes ratioHigh{ratio[5], ratio[6], ratio[7], 0.0f}, levelHigh{level[5], level[6], level[7], 0.0f};
    Lanes phaseLow = Float4::Load(m_phase.data());
    Lanes phaseMixed{m_wobblePhase[0], m_wobblePhase[1], m_wobblePhase[2], m_phase[4]};
    Lanes phaseHigh{m_phase[5], m_phase[6], m_phase[7], 0.0f};
    const bool fifthLane = harmonics > 4;
    const bool highLanes = harmonics > 5;

    for (std::int16_t& out : block) {
        const Lanes sineMixed = Float4::SinTurns(phaseMixed);
        // With sines within +-1 the level sways by at most 8.5 % and the pitch below by 0.35 %.
        const float a = 1.0f + 0.05f * sineMixed[0] + 0.035f * sineMixed[1];
        const float f = f0 * (1.0f + 0.0035f * sineMixed[2]);
        Lanes taperMixed{};
        if (fifthLane) {
            taperMixed = Taper(ratioMixed * f);
            // The wobble steps are added outside the taper test, and the zero ratios in those
            // lanes keep the pitch from moving them.
            phaseMixed = Advance(phaseMixed + stepMixed, ratioMixed * f, taperMixed);
        } else {
            phaseMixed = Float4::Wrap(phaseMixed + stepMixed);
        }

        // Taken before the advance: the sawtooth must use the same phase as the sine it blends
        // with.
        const float p0 = phaseLow[0];
        const Lanes sineLow = Float4::SinTurns(phaseLow);
        const Lanes taperLow = Taper(ratioLow * f);
        phaseLow = Advance(phaseLow, ratioLow * f, taperLow);
        const Lanes partLow = sineLow * levelLow * taperLow;
        float sum = ((partLow[0] + partLow[1]) + partLow[2]) + partLow[3];
        if (fifthLane)
            sum += (sineMixed * levelMixed * taperMixed)[3];
        if (highLanes) {
            const Lanes taperHigh = Taper(ratioHigh * f);
            const Lanes partHigh = Float4::SinTurns(phaseHigh) * levelHigh * taperHigh;
            phaseHigh = Advance(phaseHigh, ratioHigh * f, taperHigh);
            sum = ((sum + partHigh[0]) + partHigh[1]) + partHigh[2];
        }
        // The fundamental blends in a band-limited sawtooth.
        const float inc0 = ratioLow[0] * f * PerSample;
        // The sine is already in the sum, so adding sawMix * (saw - sine) crossfades: at the bus's
        // 0.18 the fundamental ends up 82 % sine and 18 % sawtooth.
        sum += sawMix * ((2.0f * p0 - 1.0f - Oscillator::PolyBlep(p0, inc0)) - sineLow[0]) * levelLow[0] * taperLow[0];

        const float hiss = m_hiss.Process(m_noise.White());
        // The norm and the level wobble act on the tone only; the hiss shares just the overall
        // gain.
        out = Dsp::ToPcm((hiss * hissGain + sum * norm * a) * gain);
    }
    // Phases go back to the members so the next block picks up where this one stopped; a jump in
    // phase would click at the block edge.
    Float4::Store(phaseLow, m_phase.data());
    for (std::size_t j = 0; j < 3; ++j) {
        m_wobblePhase[j] = phaseMixed[j];
        m_phase[5 + j] = phaseHigh[j];
    }
    m_phase[4] = phaseMixed[3];
}

} // namespace Kestrelmoor::Client::Audio
