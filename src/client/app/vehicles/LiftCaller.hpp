#pragma once

namespace Kestrelmoor::Client {

// A car to the lift door the player stands at, for the interact action. LiftsAndDoors implements
// it; tests script it. Main thread.
class LiftCaller {
public:
    virtual ~LiftCaller() = default;
    virtual void SendLiftCall() = 0;
};

} // namespace Kestrelmoor::Client
