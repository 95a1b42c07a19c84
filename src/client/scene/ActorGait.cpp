/*
 * Turns an actor's motion, id and the time into animation angles. Nothing is stored here: the
 * caller passes in the previous heading or phase and keeps the result. Turning goes through
 * WrapPi, so it takes the shorter way round, while idle head motion depends only on id and time.
 */
#include "client/scene/ActorGait.hpp"

#include <algorithm>
#include <cmath>

#include "core/Determinism/SeedDerivation.hpp"

namespace Kestrelmoor::Client::Scene {

using Core::Determinism::SeedDerivation;

float ActorGait::WrapPi(float a)
{
    // The inner fmod keeps the sign of a, so a turn is added and wrapped again: -4 becomes 2.28.
    float w = std::fmod(std::fmod(a, TwoPi) + TwoPi, TwoPi);
    if (w > Pi)
        w -= TwoPi;
    return w;
}

std::optional<float> ActorGait::HeadingOf(float dx, float dz, float dt)
{
    // Written as a negation so that a NaN dt also gives no heading.
    if (!(dt > 0.0f) || std::sqrt(dx * dx + dz * dz) / dt < MinWalkSpeed)
        return std::nullopt;
    return std::atan2(dx, dz);
}

float ActorGait::TurnToward(float current, float target, float dt)
{
    const float d = WrapPi(target - current);
    const float step = TurnRate * std::max(dt, 0.0f);
    if (step >= std::abs(d))
        return WrapPi(target);
    return WrapPi(current + (d < 0.0f ? -step : step));
}

float ActorGait::AdvancePhase(float phase, float speed, float dt)
{
    // One gait cycle covers about 5.753 voxels.
    const float stride = 12.0f * std::sin(0.5f);
    // The lower clamp keeps the phase moving even at speed 0, so call this only for walking
    // actors.
    const float cadence = std::clamp(speed / stride, 0.4f, 4.5f);
    float next = std::fmod(phase + cadence * TwoPi * std::max(dt, 0.0f), TwoPi);
    if (next < 0.0f)
        next += TwoPi;
    return next;
}

float ActorGait::BodyBob(float phase)
{
    return 0.13f * std::abs(std::sin(phase));
}

float ActorGait::ActorPhase(std::int64_t id)
{
    const std::uint64_t h = SeedDerivation::Derive(static_cast<std::uint64_t>(id), "gaitphase", 0);
    return static_cast<float>(h % 100000) / 100000.0f * TwoPi;
}

float ActorGait::LookPeriod(std::int64_t id)
{
    const std::uint64_t h = SeedDerivation::Derive(static_cast<std::uint64_t>(id), "lookrate", 0);
    return static_cast<float>(h % 3000) / 1000.0f + 4.0f;
}

float ActorGait::HeadLookYaw(std::int64_t id, float t)
{
    const float p = ActorPhase(id);
    const float period = LookPeriod(id);
    // The two sines sum to at most 1.4, hence the divisor.
    const float v = (0.4f * std::sin(TwoPi * t / (1.7f * period) + 1.3f * p) + std::sin(TwoPi * t / period + p)) / 1.4f;
    return 0.55f * std::clamp(v, -1.0f, 1.0f);
}

float ActorGait::HeadYawWithGlance(float baseYaw, float glanceYaw, float weight)
{
    const float w = std::clamp(weight, 0.0f, 1.0f);
    return std::clamp(WrapPi(glanceYaw) * w + baseYaw * (1.0f - w), -1.4f, 1.4f);
}

} // namespace Kestrelmoor::Client::Scene
