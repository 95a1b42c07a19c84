#pragma once

#include <cmath>

#include "client/audio/Dsp.hpp"

namespace Kestrelmoor::Client::Audio {

// A decaying sine, struck by setting its amplitude (and usually resetting its phase).
struct ModalPartial {
    float Hz = 0.0f;
    float Decay = 1.0f; // per-sample amplitude factor
    float Phase = 0.0f; // 0..1
    float Amplitude = 0.0f;

    void Strike(float amplitude)
    {
        Amplitude = amplitude;
        Phase = 0.0f;
    }

    float Next()
    {
        const float out = std::sin(Dsp::TwoPi * Phase) * Amplitude;
        Phase = Dsp::Frac(Phase + Hz / Dsp::Rate);
        Amplitude *= Decay;
        return out;
    }
};

} // namespace Kestrelmoor::Client::Audio
