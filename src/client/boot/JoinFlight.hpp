#pragma once

#include <span>

#include <glm/vec3.hpp>

namespace Kestrelmoor::Client {

// The camera flight of a join: from a start pose to the player's camera pose along an arc raised
// by ArcLiftVoxels at its middle, eased at both ends. Immutable once built.
class JoinFlight {
public:
    struct Pose {
        glm::vec3 Eye;
        glm::vec3 Target;
    };

    // Least clearance the arc keeps above every sampled height (voxels), and the distance lift's
    // share and cap.
    static constexpr float ClearanceVoxels = 40.0f;
    static constexpr float DistanceLiftShare = 0.12f;
    static constexpr float DistanceLiftCap = 48.0f;

    // The shell's flights: at 170 voxels a second, lasting 3.5 to 9 seconds, lifted at most 320.
    static constexpr float SpeedVoxelsPerSecond = 170.0f;
    static constexpr float ShortestSeconds = 3.5f;
    static constexpr float LongestSeconds = 9.0f;
    static constexpr float MaxArcLiftVoxels = 320.0f;

    JoinFlight(const Pose& start, const Pose& end, float durationSeconds, float arcLiftVoxels);

    // The shell's flight from `start` to `end` over the heights sampled along the eyes' line.
    static JoinFlight Between(const Pose& start, const Pose& end, std::span<const float> heights);

    float ArcLiftVoxels() const { return m_arcLift; }
    float Duration() const { return m_duration; }
    const Pose& Start() const { return m_start; }
    const Pose& End() const { return m_end; }

    // The pose `t` seconds after the flight began: exactly the start at t ≤ 0 and the end at
    // t ≥ Duration.
    Pose Sample(double t) const;
    bool Done(double t) const { return t >= m_duration; }

    // The arc lift that keeps the arc from `from` to `to` at least 40 voxels above each interior
    // height sample (samples evenly spaced from `from` to `to`, both ends included), and never below
    // the distance-based lift. Fewer than three samples give the distance-based lift.
    static float RequiredLift(const glm::vec3& from, const glm::vec3& to, std::span<const float> heights);

private:
    Pose m_start;
    Pose m_end;
    float m_duration;
    float m_arcLift;
};

} // namespace Kestrelmoor::Client
