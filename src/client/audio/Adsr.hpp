#pragma once

namespace Kestrelmoor::Client::Audio {

// An envelope with a linear attack and exponential decay and release, one level per sample.
struct Adsr {
    float Attack = 0.0f;  // seconds from 0 to 1
    float Decay = 0.0f;   // time constant toward the sustain level, seconds
    float Sustain = 0.0f; // level
    float Release = 0.0f; // time constant toward 0, seconds
    float Level = 0.0f;
    bool Gate = false;
    bool Attacking = false;

    // Opening a closed gate starts a new attack from the present level.
    void GateOn()
    {
        if (!Gate)
            Attacking = true;
        Gate = true;
    }

    void GateOff() { Gate = false; }

    float Next();
};

} // namespace Kestrelmoor::Client::Audio
