/*
 * Counts down between firings of a held input and starts afresh after a release.
 */
#include "client/input/KeyRepeat.hpp"

namespace Kestrelmoor::Client {

bool KeyRepeat::Tick(bool held, float elapsedSeconds)
{
    if (!held) {
        Held = false;
        Remaining = 0.0f;
        return false;
    }
    if (!Held) {
        Held = true;
        Remaining = InitialDelay;
        return true;
    }
    Remaining -= elapsedSeconds;
    if (Remaining <= 0.0f) {
        // Adding keeps the overshoot: -0.02 with an interval of 0.1 leaves 0.08.
        Remaining += Interval;
        return true;
    }
    return false;
}

} // namespace Kestrelmoor::Client
