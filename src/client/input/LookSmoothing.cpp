/*
 * Turns raw look deltas into smoothed angles in two stages. IntegrateInput filters a delta and
 * adds it to the target at once, while Advance moves the displayed angles after that target by
 * elapsed time, so the view can keep gliding when no input comes. Reset puts both stages at one
 * pose, which avoids a glide from the old one.
 */
#include "client/input/LookSmoothing.hpp"

#include <algorithm>

namespace Kestrelmoor::Client {

void LookSmoothing::Reset(float yaw, float pitch)
{
    DisplayedYaw = TargetYaw = yaw;
    DisplayedPitch = TargetPitch = pitch;
    YawVelocity = PitchVelocity = 0.0f;
    PreviousDelta = DeltaBeforePrevious = glm::vec2(0.0f);
    Primed = false;
}

glm::vec2 LookSmoothing::IntegrateInput(glm::vec2 delta)
{
    const glm::vec2 d = Prefilter(delta);
    TargetYaw += d.x;
    TargetPitch = std::clamp(TargetPitch + d.y, MinPitch, MaxPitch);
    return d;
}

void LookSmoothing::Advance(float elapsedSeconds)
{
    DisplayedYaw = SmoothDamp(DisplayedYaw, TargetYaw, YawVelocity, SmoothTime, elapsedSeconds);
    DisplayedPitch = SmoothDamp(DisplayedPitch, TargetPitch, PitchVelocity, SmoothTime, elapsedSeconds);
}

glm::vec2 LookSmoothing::Prefilter(glm::vec2 delta)
{
    if (!Primed) {
        PreviousDelta = DeltaBeforePrevious = delta;
        Primed = true;
        return delta;
    }
    // A lone spike is dropped: raw deltas 2, 90, 3 give 3.
    const glm::vec2 filtered(Median3(DeltaBeforePrevious.x, PreviousDelta.x, delta.x),
                             Median3(DeltaBeforePrevious.y, PreviousDelta.y, delta.y));
    DeltaBeforePrevious = PreviousDelta;
    PreviousDelta = delta;
    return filtered;
}

float LookSmoothing::Median3(float a, float b, float c)
{
    return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

float LookSmoothing::SmoothDamp(float current, float target, float& velocity, float smoothTime, float elapsedSeconds)
{
    const float dt = elapsedSeconds;
    if (dt <= 0.0f)
        return current;
    const float omega = 2.0f / std::max(smoothTime, 0.0001f);
    const float x = omega * dt;
    // Approximates exp(-x) and stays between 0 and 1 for positive x, so a long step cannot make
    // the spring blow up.
    const float k = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    const float change = current - target;
    const float temp = (velocity + omega * change) * dt;
    velocity = (velocity - omega * temp) * k;
    float out = target + (change + temp) * k;
    // Both sides agree once the result has passed the target: from 0 toward 1, an out of 1.1 makes
    // both true.
    if ((target - current > 0.0f) == (out > target)) {
        out = target;
        velocity = 0.0f;
    }
    return out;
}

} // namespace Kestrelmoor::Client
