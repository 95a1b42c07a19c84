#pragma once

#include "client/app/FixedStep.hpp"

namespace Kestrelmoor::Client {

// What each fixed step runs of the other parts, in the step's order: the probes right after the
// network poll (also before the first world), then, with a world, the menu after the transit
// clock advanced, the screen fade, the held keys with auto-repeat (menu, lift panel, quest log),
// the step's movement input, and the travel prefetchers once the loading gate has queued what it
// misses. StepLinks implements it over the application's parts; tests script it. Main thread.
class StepSlots {
public:
    virtual ~StepSlots() = default;
    // With the step's time and whether a world is built.
    virtual void BeginStep(double stepTime, bool worldBuilt) = 0;
    virtual void MenuStep() = 0;
    virtual void ScreenFade(double stepTime) = 0;
    // With the step's length.
    virtual void HeldInput(float dt) = 0;
    virtual FixedStep::MoveInput Input(float dt) = 0;
    // With the step's time and whether a vehicle is ridden.
    virtual void Travel(double stepTime, bool riding) = 0;
};

} // namespace Kestrelmoor::Client
