/*
 * Closes the gap exponentially: with a HalfLife of 0.1 s, 2,205 samples leave half the distance to
 * the target and 4,410 a quarter.
 */
#include "client/audio/Slew.hpp"

#include <cmath>

#include "client/audio/Dsp.hpp"

namespace Kestrelmoor::Client::Audio {

float Slew::Step(float target, int samples)
{
    if (!Primed) {
        Value = target;
        Primed = true;
        return Value;
    }
    const float k = std::pow(0.5f, static_cast<float>(samples) / (HalfLife * Dsp::Rate));
    Value += (1.0f - k) * (target - Value);
    return Value;
}

} // namespace Kestrelmoor::Client::Audio
