#pragma once

#include <string>

namespace Kestrelmoor::Client::Audio {

// The character of a vehicle class's motor drone: how its fundamental, loudness and hiss follow
// speed (voxels per second).
struct MotorProfile {
    std::string Name;
    float BaseHz = 0.0f;         // fundamental at rest
    float HzPerVoxPerSec = 0.0f; // rise of the fundamental per voxel per second
    float MaxHz = 0.0f;          // highest fundamental, at least BaseHz
    int Harmonics = 0;           // including the fundamental; at most 8 are used
    float HarmonicRolloff = 0.0f;
    float SawMix = 0.0f;    // share of band-limited sawtooth in the fundamental
    float NoiseGain = 0.0f; // hiss level at cruise speed
    float NoiseHzAtRest = 0.0f;
    float NoiseHzAtSpeed = 0.0f;
    float CruiseSpeed = 0.0f; // where loudness and hiss reach full
    float IdleGain = 0.0f;
    float FullGain = 0.0f;
    float SynthGain = 0.0f; // level of the synthesized voice in the mix; 0 mutes it

    MotorProfile() = default;
    MotorProfile(std::string name, float baseHz, float hzPerVoxPerSec, float maxHz, int harmonics,
                 float harmonicRolloff, float sawMix, float noiseGain, float noiseHzAtRest, float noiseHzAtSpeed,
                 float cruiseSpeed, float idleGain, float fullGain, float synthGain);

    float FundamentalHz(float speed) const;
    float GainAt(float speed) const;
    float NoiseGainAt(float speed) const;
    float NoiseHzAt(float speed) const;

    // The vehicle classes. The rail profiles are muted (SynthGain 0): they sound only through a
    // baked sample.
    static const MotorProfile& Train();
    static const MotorProfile& Express();
    static const MotorProfile& Subway();
    static const MotorProfile& Bus();
    static const MotorProfile& Car();

    bool operator==(const MotorProfile&) const = default;
    std::string ToString() const;

private:
    float CruiseFraction(float speed) const;
};

} // namespace Kestrelmoor::Client::Audio
