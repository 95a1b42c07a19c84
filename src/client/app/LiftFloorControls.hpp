#pragma once

#include <cstdint>

namespace Kestrelmoor::Client {

// The lift panel's floor controls, for the input that drives them (the keys, the wheel, the
// gamepad, the touch buttons and the menu's held-key polling): moving the selected floor while
// riding a lift, and committing it as the ridden lift's destination. LiftsAndDoors implements it;
// tests script it. Main thread.
class LiftFloorControls {
public:
    virtual ~LiftFloorControls() = default;
    // Moves the panel's floor by `delta` with wrap-around.
    virtual void AdjustLiftFloor(std::int32_t delta) = 0;
    virtual void CommitLiftFloor() = 0;
};

} // namespace Kestrelmoor::Client
