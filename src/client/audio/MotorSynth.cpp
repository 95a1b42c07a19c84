#include "client/audio/MotorSynth.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "client/audio/Dsp.hpp"
#include "client/audio/Oscillator.hpp"

namespace Kestrelmoor::Client::Audio {

namespace {

// Harmonics fade out over the top 2205 Hz below the filter ceiling and stop at it.
constexpr float TaperStartHz = 7717.5f;
constexpr float TaperWidthHz = 2205.0f;

std::uint32_t NoiseState(std::uint64_t seed) { return static_cast<std::uint32_t>(seed ^ (seed >> 32)) | 1u; }

} // namespace

MotorSynth::MotorSynth(MotorProfile profile, std::uint64_t seed)
    : m_profile(std::move(profile)), m_signature(seed), m_noise(NoiseState(seed))
{
    const std::uint64_t g = Dsp::Mix(seed ^ 0x5A1Aull);
    m_wobbleRate[0] = 0.5f + 0.6f * Dsp::Rand01(g, 1);
    m_wobbleRate[1] = 1.3f + Dsp::Rand01(g, 2);
    m_wobbleRate[2] = 0.15f + (0.45f - 0.15f) * Dsp::Rand01(g, 3);
    for (std::size_t j = 0; j < 3; ++j)
        m_wobbleStep[j] = m_wobbleRate[j] / Dsp::Rate;

    // Each harmonic's multiple of the fundamental with its detune, and its level: the rolloff
    // weight (1, r, r^2, ...) times the signature's amplitude.
    float weight = 1.0f;
    for (std::size_t k = 0; k < MotorSignature::MaxHarmonics; ++k) {
        m_harmonicRatio[k] = static_cast<float>(k + 1) * (1.0f + m_signature.HarmonicDetune[k]);
        m_harmonicLevel[k] = weight * m_signature.HarmonicAmp[k];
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
    if (hz >= Dsp::MaxHz)
        return 0.0f;
    if (hz <= TaperStartHz)
        return 1.0f;
    return (Dsp::MaxHz - hz) / TaperWidthHz;
}

void MotorSynth::Render(std::span<std::int16_t> block)
{
    const int n = static_cast<int>(block.size());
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

    for (std::int16_t& out : block) {
        std::array<float, 3> w{};
        for (std::size_t j = 0; j < 3; ++j) {
            w[j] = Dsp::SinTurns(m_wobblePhase[j]);
            m_wobblePhase[j] = Dsp::Wrap(m_wobblePhase[j] + m_wobbleStep[j]);
        }
        const float a = 1.0f + 0.05f * w[0] + 0.035f * w[1];
        const float f = f0 * (1.0f + 0.0035f * w[2]);

        float sum = 0.0f;
        for (int k = 0; k < harmonics; ++k) {
            const auto i = static_cast<std::size_t>(k);
            const float hk = m_harmonicRatio[i] * f;
            const float taper = HarmonicTaper(hk);
            // Harmonics only rise from here: none above this one can sound either.
            if (taper == 0.0f)
                break;
            const float inc = hk * PerSample;
            const float p = m_phase[i];
            float value = Dsp::SinTurns(p);
            m_phase[i] = Dsp::Wrap(p + inc);
            // The fundamental blends in a band-limited sawtooth.
            if (k == 0)
                value += sawMix * ((2.0f * p - 1.0f - Oscillator::PolyBlep(p, inc)) - value);
            sum += value * m_harmonicLevel[i] * taper;
        }

        const float hiss = m_hiss.Process(m_noise.White());
        out = Dsp::ToPcm((hiss * hissGain + sum * norm * a) * gain);
    }
}

} // namespace Kestrelmoor::Client::Audio
