#include "client/audio/Adsr.hpp"

#include <cmath>

#include "client/audio/Dsp.hpp"

namespace Kestrelmoor::Client::Audio {

namespace {

// The share of the remaining distance an exponential segment covers per sample; a time of zero
// or less covers all of it at once.
float ExpStep(float seconds)
{
    return seconds <= 0.0f ? 1.0f : 1.0f - std::exp(-1.0f / (seconds * Dsp::Rate));
}

} // namespace

float Adsr::Next()
{
    if (!Gate) {
        Attacking = false;
        Level -= ExpStep(Release) * Level;
    } else if (Attacking) {
        Level += Attack <= 0.0f ? 1.0f : 1.0f / (Attack * Dsp::Rate);
        if (Level >= 1.0f) {
            Level = 1.0f;
            Attacking = false;
        }
    } else {
        Level += (Sustain - Level) * ExpStep(Decay);
    }
    return Level;
}

} // namespace Kestrelmoor::Client::Audio
