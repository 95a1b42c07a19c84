#pragma once

#include <cstdint>
#include <optional>

namespace Kestrelmoor::Client::Scene {

// Walking animation values from an actor's motion: heading smoothing, gait phase, body bob and
// idle head glances. Pure; angles in radians.
class ActorGait {
public:
    static constexpr float TwoPi = 6.2831855f;
    static constexpr float Pi = 3.14159274f;
    // Below this planar speed (voxels per second) an actor stands.
    static constexpr float MinWalkSpeed = 0.35f;
    static constexpr float TurnRate = 3.8f;

    // Into (-pi, pi].
    static float WrapPi(float a);
    static float ShortestArc(float from, float to) { return WrapPi(to - from); }
    // atan2(dx, dz); none when dt <= 0 or the speed is below MinWalkSpeed.
    static std::optional<float> HeadingOf(float dx, float dz, float dt);
    static float TurnToward(float current, float target, float dt);
    static float AdvancePhase(float phase, float speed, float dt);
    static float BodyBob(float phase);
    // Per-actor constants of the idle head motion.
    static float ActorPhase(std::int64_t id);
    static float LookPeriod(std::int64_t id);
    static float HeadLookYaw(std::int64_t id, float t);
    static float HeadYawWithGlance(float baseYaw, float glanceYaw, float weight);
};

} // namespace Kestrelmoor::Client::Scene
