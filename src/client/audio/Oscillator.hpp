#pragma once

namespace Kestrelmoor::Client::Audio {

class Oscillator {
public:
    // The polynomial correction that band-limits the step of a sawtooth at phase t (in [0, 1))
    // advancing dt per sample: non-zero only within one sample of the wrap.
    static float PolyBlep(float t, float dt)
    {
        if (dt <= 0.0f)
            return 0.0f;
        if (t < dt) {
            const float x = t / dt;
            return 2.0f * x - x * x - 1.0f;
        }
        if (t > 1.0f - dt) {
            const float x = (t - 1.0f) / dt;
            return x * x + 2.0f * x + 1.0f;
        }
        return 0.0f;
    }
};

} // namespace Kestrelmoor::Client::Audio
