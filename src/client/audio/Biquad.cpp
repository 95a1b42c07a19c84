/*
 * Computes normalized coefficients for Process: all are divided by a0 here, so the per-sample step
 * needs no division.
 */
#include "client/audio/Biquad.hpp"

#include <algorithm>
#include <cmath>

#include "client/audio/Dsp.hpp"

namespace Kestrelmoor::Client::Audio {

void Biquad::Set(int kind, float hz, float q)
{
    // The clamp keeps w between 0 and pi, so alpha stays positive and a0 above 1.
    const float f = std::clamp(hz, 10.0f, Dsp::MaxHz);
    const float w = Dsp::TwoPi * f / Dsp::Rate;
    const float c = std::cos(w);
    const float alpha = std::sin(w) / (2.0f * std::max(q, 0.05f));
    const float a0 = 1.0f + alpha;
    if (kind == LowPass) {
        B0 = (1.0f - c) / 2.0f / a0;
        B1 = (1.0f - c) / a0;
        B2 = B0;
    } else if (kind == HighPass) {
        B0 = (1.0f + c) / 2.0f / a0;
        B1 = -(1.0f + c) / a0;
        B2 = B0;
    } else {
        B0 = alpha / a0;
        B1 = 0.0f;
        B2 = -alpha / a0;
    }
    A1 = -2.0f * c / a0;
    A2 = (1.0f - alpha) / a0;
}

} // namespace Kestrelmoor::Client::Audio
