/*
 * Adds up walked distance and spends it in steps.
 */
#include "client/audio/FootstepCadence.hpp"

#include <algorithm>

namespace Kestrelmoor::Client::Audio {

float FootstepCadence::StepSpacing(float speed)
{
    // Speed 5 gives 3 * 1.1 = 3.3 voxels; the spacing is held between 2.4 and 4.8.
    return 3.0f * std::clamp(0.8f + 0.06f * speed, 0.8f, 1.6f);
}

int FootstepCadence::Next(FootstepCadence& state, float speed, float dt)
{
    // Written so that a NaN speed or dt also stands still.
    if (!(speed >= 0.5f) || !(dt > 0.0f)) {
        state.Distance = 0.0f;
        return 0;
    }
    state.Distance += dt * speed;
    const float spacing = StepSpacing(speed);
    int steps = 0;
    while (state.Distance >= spacing && steps < MaxStepsPerFrame) {
        state.Distance -= spacing;
        ++steps;
    }
    // More than one spacing left means the step limit was hit.
    if (state.Distance > spacing)
        state.Distance = 0.0f;
    return steps;
}

} // namespace Kestrelmoor::Client::Audio
