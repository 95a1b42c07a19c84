/*
 * Compares each speed with the previous call's, so every vehicle needs its own state.
 */
#include "client/audio/BrakeSquealTrigger.hpp"

namespace Kestrelmoor::Client::Audio {

bool BrakeSquealTrigger::Next(BrakeSquealTrigger& state, float speed, float dt)
{
    if (!state.Primed) {
        state.LastSpeed = speed;
        state.Armed = speed > ArmAbove;
        state.Primed = true;
        return false;
    }
    // At dt 0.1 a drop from 42 to 39 is 30 and fires; at dt 0.2 it is 15 and does not.
    const float deceleration = dt > 0.00001f ? (state.LastSpeed - speed) / dt : 0.0f;
    const bool fire =
        state.Armed && speed < SquealBelow && state.LastSpeed >= SquealBelow && deceleration >= MinDeceleration;
    if (fire)
        state.Armed = false;
    if (!state.Armed && speed > ArmAbove)
        state.Armed = true;
    state.LastSpeed = speed;
    return fire;
}

} // namespace Kestrelmoor::Client::Audio
