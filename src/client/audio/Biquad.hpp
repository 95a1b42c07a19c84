#pragma once

namespace Kestrelmoor::Client::Audio {

// A second-order filter in direct form I. Retuning keeps the history, so a running filter can
// glide without clicks.
struct Biquad {
    static constexpr int LowPass = 0;
    static constexpr int BandPass = 1; // constant 0 dB peak gain
    static constexpr int HighPass = 2;

    float A1 = 0.0f;
    float A2 = 0.0f;
    float B0 = 0.0f;
    float B1 = 0.0f;
    float B2 = 0.0f;
    float X1 = 0.0f;
    float X2 = 0.0f;
    float Y1 = 0.0f;
    float Y2 = 0.0f;

    // Frequencies are held to 10 Hz .. 0.45 of the rate and Q to at least 0.05; any kind other
    // than low-pass and high-pass is a band-pass.
    void Set(int kind, float hz, float q);

    float Process(float x)
    {
        const float y = B0 * x + B1 * X1 + B2 * X2 - A1 * Y1 - A2 * Y2;
        X2 = X1;
        X1 = x;
        Y2 = Y1;
        Y1 = y;
        return y;
    }
};

} // namespace Kestrelmoor::Client::Audio
