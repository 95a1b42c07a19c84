#pragma once

namespace Kestrelmoor::Client {

// Auto-repeat of one held key or stick direction, ticked with the fixed step: a press fires at
// once, again after the initial delay, then once per interval while held.
class KeyRepeat {
public:
    KeyRepeat(float initialDelay, float interval) : InitialDelay(initialDelay), Interval(interval) {}

    float InitialDelay;
    float Interval;
    // Seconds until the next firing while held.
    float Remaining = 0.0f;
    // Whether the input was held at the previous tick.
    bool Held = false;

    // True when the input fires in this tick; at most once per tick however long the tick was.
    bool Tick(bool held, float elapsedSeconds);
};

} // namespace Kestrelmoor::Client
