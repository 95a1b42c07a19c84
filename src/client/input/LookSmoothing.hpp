#pragma once

#include <glm/vec2.hpp>

namespace Kestrelmoor::Client {

// Optional smoothing of mouse look: a median-of-three filter removes single-event spikes from the
// raw deltas, then the displayed angles follow the target with a critically damped spring.
// Angles in radians; x is yaw and y pitch.
class LookSmoothing {
public:
    static constexpr float SmoothTime = 0.15f;
    static constexpr float MinPitch = -1.35f;
    static constexpr float MaxPitch = 1.5f;

    float DisplayedYaw = 0.0f;
    float DisplayedPitch = 0.0f;
    float TargetYaw = 0.0f;
    float TargetPitch = 0.0f;
    float YawVelocity = 0.0f;
    float PitchVelocity = 0.0f;
    bool Primed = false;
    // The last raw delta and the one before it.
    glm::vec2 PreviousDelta{0.0f};
    glm::vec2 DeltaBeforePrevious{0.0f};

    // Displayed and target angles to these, at rest, the filter unprimed.
    void Reset(float yaw, float pitch);

    // Filters one raw delta, adds it to the target (pitch clamped to -1.35..1.5, yaw unwrapped) and
    // returns the filtered delta.
    glm::vec2 IntegrateInput(glm::vec2 delta);

    // Moves the displayed angles toward the target over the elapsed seconds.
    void Advance(float elapsedSeconds);

    // The spike filter: the first delta passes and primes it; later ones become the per-component
    // median of the last three raw deltas (one event of delay).
    glm::vec2 Prefilter(glm::vec2 delta);

    static float Median3(float a, float b, float c);

    // One step of a critically damped follow of `target` with the smooth time T; updates the
    // velocity and never passes the target (on overshoot it lands there with velocity 0).
    static float SmoothDamp(float current, float target, float& velocity, float smoothTime, float elapsedSeconds);
};

} // namespace Kestrelmoor::Client
