#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "client/audio/Biquad.hpp"
#include "client/audio/MotorProfile.hpp"
#include "client/audio/MotorSignature.hpp"
#include "client/audio/NoiseGen.hpp"
#include "client/audio/Slew.hpp"

namespace Kestrelmoor::Client::Audio {

// The real-time drone of one vehicle: harmonics over a wobbling fundamental plus band-passed
// hiss, following Speed block by block at 22,050 Hz. Deterministic for a seed and a sequence of
// speeds; no allocation while rendering.
class MotorSynth {
public:
    // The block the engine streams, in samples.
    static constexpr int BlockSamples = 1024;

    MotorSynth(MotorProfile profile, std::uint64_t seed);

    // Voxels per second; set by the owner before each block, never negative.
    float Speed = 0.0f;

    const MotorProfile& Profile() const { return m_profile; }
    const MotorSignature& Signature() const { return m_signature; }
    // The smoothed fundamental (Hz) and loudness of the last block rendered.
    float LastHz() const { return m_lastHz; }
    float LastGain() const { return m_lastGain; }
    // Hz of the three slow wobbles (amplitude, amplitude, pitch).
    const std::array<float, 3>& WobbleRates() const { return m_wobbleRate; }

    // Fills the whole block.
    void Render(std::span<std::int16_t> block);

    // 1 over the summed harmonic weights, so the harmonics together peak near unity.
    static float HarmonicNorm(const MotorProfile& profile);
    // The level of a harmonic at hz: full up to 7717.5 Hz, fading to 0 at the 9922.5 Hz ceiling.
    static float HarmonicTaper(float hz);

private:
    MotorProfile m_profile;
    MotorSignature m_signature;
    std::array<float, MotorSignature::MaxHarmonics> m_phase{};
    std::array<float, 3> m_wobbleRate{};
    std::array<float, 3> m_wobblePhase{};
    std::array<float, 3> m_wobbleStep{}; // phase advance per sample
    std::array<float, MotorSignature::MaxHarmonics> m_harmonicRatio{};
    std::array<float, MotorSignature::MaxHarmonics> m_harmonicLevel{};
    float m_lastHz = 0.0f;
    float m_lastGain = 0.0f;
    NoiseGen m_noise;
    Biquad m_hiss;
    Slew m_pitch{0.12f};
    Slew m_loudness{0.1f};
    Slew m_hissLevel{0.15f};
    Slew m_hissBand{0.2f};
};

} // namespace Kestrelmoor::Client::Audio
