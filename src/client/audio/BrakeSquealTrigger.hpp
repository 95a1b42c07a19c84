#pragma once

namespace Kestrelmoor::Client::Audio {

// One squeal per stop: a vehicle that has run faster than 60 voxels per second squeals as its
// speed drops through 40 while it brakes at 25 voxels per second² or more, and must exceed 60
// again before it can squeal again.
struct BrakeSquealTrigger {
    static constexpr float ArmAbove = 60.0f;
    static constexpr float SquealBelow = 40.0f;
    static constexpr float MinDeceleration = 25.0f;

    float LastSpeed = 0.0f;
    bool Armed = false;
    bool Primed = false;

    // Speed in voxels per second, dt in seconds; true when the squeal should play.
    static bool Next(BrakeSquealTrigger& state, float speed, float dt);

    bool operator==(const BrakeSquealTrigger&) const = default;
};

} // namespace Kestrelmoor::Client::Audio
