/*
 * Draws a vehicle's pitch, level and detune variation from a hash of its seed, so equal seeds give
 * equal voices.
 */
#include "client/audio/MotorSignature.hpp"

#include "client/audio/Dsp.hpp"

namespace Kestrelmoor::Client::Audio {

MotorSignature::MotorSignature(std::uint64_t seed)
{
    const std::uint64_t h = Dsp::Mix(seed ^ 0xA0D10ull);
    PitchScale = 0.94f + (1.06f - 0.94f) * Dsp::Rand01(h, 0);
    for (int i = 0; i < MaxHarmonics; ++i) {
        const auto k = static_cast<std::size_t>(i);
        // Indices 10-17 and 40-47 keep these draws apart from each other.
        HarmonicAmp[k] = 0.7f + 0.3f * Dsp::Rand01(h, i + 10);
        HarmonicDetune[k] = 0.008f * Dsp::Rand01(h, i + 40) - 0.004f;
    }
}

} // namespace Kestrelmoor::Client::Audio
