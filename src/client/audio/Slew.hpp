#pragma once

namespace Kestrelmoor::Client::Audio {

// A one-pole smoother stepped once per block: it moves half-way to its target every HalfLife
// seconds, whatever the block size. The first step jumps straight to the target.
struct Slew {
    float HalfLife = 0.1f; // seconds
    float Value = 0.0f;
    bool Primed = false;

    Slew() = default;
    explicit Slew(float halfLife) : HalfLife(halfLife) {}

    float Step(float target, int samples);
};

} // namespace Kestrelmoor::Client::Audio
