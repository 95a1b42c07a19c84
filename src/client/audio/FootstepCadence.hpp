#pragma once

namespace Kestrelmoor::Client::Audio {

// Paces the footsteps of one walker by the distance it covers: the stride grows with speed, a
// step falls every three strides' worth of distance, at most two a frame, and a long frame drops
// what it cannot play instead of catching up later.
struct FootstepCadence {
    static constexpr int MaxStepsPerFrame = 2;

    // Voxels walked since the last step.
    float Distance = 0.0f;

    // Speed in voxels per second, dt in seconds; the number of steps to play (0 .. 2).
    static int Next(FootstepCadence& state, float speed, float dt);
    // The distance between two steps at a speed (voxels).
    static float StepSpacing(float speed);

    bool operator==(const FootstepCadence&) const = default;
};

} // namespace Kestrelmoor::Client::Audio
