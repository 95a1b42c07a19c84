/*
 * Holds the table of five vehicle motor characters and the curves that turn a speed into pitch,
 * loudness and hiss. Loudness, hiss level and hiss frequency go through CruiseFraction, each
 * shaping it differently, while the fundamental rises straight with speed up to its own ceiling.
 * Negative speeds count as standing still in all of these curves. The named accessors return
 * references into one shared table, built on first use and kept until the program ends.
 */
#include "client/audio/MotorProfile.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "core/RecordText.hpp"

namespace Kestrelmoor::Client::Audio {

MotorProfile::MotorProfile(std::string name, float baseHz, float hzPerVoxPerSec, float maxHz, int harmonics,
                           float harmonicRolloff, float sawMix, float noiseGain, float noiseHzAtRest,
                           float noiseHzAtSpeed, float cruiseSpeed, float idleGain, float fullGain, float synthGain)
    : Name(std::move(name)),
      BaseHz(baseHz),
      HzPerVoxPerSec(hzPerVoxPerSec),
      MaxHz(maxHz),
      Harmonics(harmonics),
      HarmonicRolloff(harmonicRolloff),
      SawMix(sawMix),
      NoiseGain(noiseGain),
      NoiseHzAtRest(noiseHzAtRest),
      NoiseHzAtSpeed(noiseHzAtSpeed),
      CruiseSpeed(cruiseSpeed),
      IdleGain(idleGain),
      FullGain(fullGain),
      SynthGain(synthGain)
{}

float MotorProfile::CruiseFraction(float speed) const
{
    // 0 at rest, 1 from CruiseSpeed upward. The division needs a CruiseSpeed above 0, as the rows
    // of the table have.
    return std::clamp(std::max(speed, 0.0f) / CruiseSpeed, 0.0f, 1.0f);
}

float MotorProfile::FundamentalHz(float speed) const
{
    // A profile whose base lies above its ceiling keeps its base: std::clamp would be undefined.
    const float hz = BaseHz + std::max(speed, 0.0f) * HzPerVoxPerSec;
    // The bus climbs from 60 Hz by 1.6 Hz per unit of speed, so 50 gives 140 Hz and from 125 on it
    // stays at 260 Hz.
    return std::max(std::min(hz, MaxHz), BaseHz);
}

float MotorProfile::GainAt(float speed) const
{
    // The square root lifts loudness early: a bus at 30 of 120 has fraction 0.25, root 0.5 and
    // gain 0.2 + 0.5 * 0.62 = 0.51.
    return IdleGain + std::sqrt(CruiseFraction(speed)) * (FullGain - IdleGain);
}

float MotorProfile::NoiseGainAt(float speed) const
{
    const float u = CruiseFraction(speed);
    // Squared, so the hiss stays faint until the vehicle is fast: at half cruise speed it is a
    // quarter of NoiseGain.
    return u * u * NoiseGain;
}

float MotorProfile::NoiseHzAt(float speed) const
{
    return NoiseHzAtRest + CruiseFraction(speed) * (NoiseHzAtSpeed - NoiseHzAtRest);
}

namespace {

// Indexes into the rows below; a row moved or inserted there needs the same change here, or an
// accessor returns another vehicle's profile.
enum ProfileIndex : std::size_t { TrainProfile, ExpressProfile, SubwayProfile, BusProfile, CarProfile };

const std::array<MotorProfile, 5>& Profiles()
{
    // name, BaseHz, HzPerVoxPerSec, MaxHz, Harmonics, HarmonicRolloff, SawMix, NoiseGain, NoiseHzAtRest,
    // NoiseHzAtSpeed, CruiseSpeed, IdleGain, FullGain, SynthGain
    static const std::array<MotorProfile, 5> profiles{{
        {"train", 85, 0.5f, 330, 4, 0.42f, 0.08f, 0.35f, 300, 1400, 360, 0.18f, 0.92f, 0},
        {"express", 95, 0.24f, 520, 4, 0.45f, 0.05f, 0.7f, 350, 2600, 1760, 0.16f, 0.95f, 0},
        {"subway", 78, 1.0f, 360, 4, 0.42f, 0.1f, 0.4f, 250, 1100, 280, 0.18f, 0.88f, 0},
        {"bus", 60, 1.6f, 260, 5, 0.4f, 0.18f, 0.22f, 200, 700, 120, 0.2f, 0.82f, 1},
        {"car", 95, 2.0f, 340, 4, 0.42f, 0.15f, 0.16f, 250, 800, 110, 0.16f, 0.75f, 1},
    }};
    return profiles;
}

} // namespace

const MotorProfile& MotorProfile::Train()
{
    return Profiles()[TrainProfile];
}
const MotorProfile& MotorProfile::Express()
{
    return Profiles()[ExpressProfile];
}
const MotorProfile& MotorProfile::Subway()
{
    return Profiles()[SubwayProfile];
}
const MotorProfile& MotorProfile::Bus()
{
    return Profiles()[BusProfile];
}
const MotorProfile& MotorProfile::Car()
{
    return Profiles()[CarProfile];
}

std::string MotorProfile::ToString() const
{
    return Core::RecordText("MotorProfile")
        .Field("Name", Name)
        .Field("BaseHz", BaseHz)
        .Field("HzPerVoxPerSec", HzPerVoxPerSec)
        .Field("MaxHz", MaxHz)
        .Field("Harmonics", Harmonics)
        .Field("HarmonicRolloff", HarmonicRolloff)
        .Field("SawMix", SawMix)
        .Field("NoiseGain", NoiseGain)
        .Field("NoiseHzAtRest", NoiseHzAtRest)
        .Field("NoiseHzAtSpeed", NoiseHzAtSpeed)
        .Field("CruiseSpeed", CruiseSpeed)
        .Field("IdleGain", IdleGain)
        .Field("FullGain", FullGain)
        .Field("SynthGain", SynthGain)
        .Str();
}

} // namespace Kestrelmoor::Client::Audio
