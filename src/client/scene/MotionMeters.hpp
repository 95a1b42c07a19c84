#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>

#include <glm/vec3.hpp>

namespace Kestrelmoor::Client::Scene {

// A speed measured from successive positions: a sample 0.5 ms to 0.5 s after the last one gives the
// straight-line speed since it, taken whole the first time and then blended 15 % new, 85 % old;
// closer or further samples leave the speed as it was. Every sample becomes the new last one.
struct SmoothedSpeed {
    static constexpr double MinGap = 0.0005;
    static constexpr double MaxGap = 0.5;
    static constexpr float Blend = 0.15f;

    glm::vec3 LastPosition{0.0f};
    double LastTime = 0.0;
    float Speed = 0.0f;
    bool HasSample = false;

    // Feeds one sample; returns the instantaneous speed when it was measured.
    std::optional<float> Sample(const glm::vec3& position, double now);
};

// How evenly the drawn vehicles move, as a diagnostic of the vehicle prediction: a smoothed speed
// per vehicle and, over the samples of vehicles moving faster than 2 vox/s, the mean speed and the
// jitter of each instantaneous speed against the smoothed one, reported as one "[carsmooth]" line
// at most every 5 s once 60 samples counted. Main thread, once per rendered frame.
class CarMotionMeter {
public:
    static constexpr float CountingSpeed = 2.0f;
    static constexpr std::int64_t ReportSamples = 60;
    static constexpr double ReportInterval = 5.0;

    void Record(std::int64_t id, const glm::vec3& position, double now);
    // 0 for a vehicle without a track.
    float SpeedOf(std::int64_t id) const;
    // The report line when one is due (the statistics start again), else none.
    std::optional<std::string> MaybeLogLine(double now);

private:
    std::unordered_map<std::int64_t, SmoothedSpeed> m_tracks;
    std::int64_t m_count = 0;
    double m_speedSum = 0.0;
    double m_jitterSquares = 0.0;
    double m_maxJitter = 0.0;
    double m_lastReport = 0.0;
};

// The local player's smoothed speed with a latched fast state for the speed effects: on at 40 vox/s,
// off only after 1.2 s continuously below 28. Main thread, once per rendered frame.
class LocalSpeedMeter {
public:
    static constexpr float LatchOn = 40.0f;
    static constexpr float LatchHold = 28.0f;
    static constexpr double LatchRelease = 1.2;

    // Feeds the player's position; returns the latched state after it.
    bool Update(const glm::vec3& position, double now);
    // The latch's step for the current speed at `now`.
    bool UpdateLatch(double now);

    float Speed() const { return m_speed.Speed; }
    bool Latched() const { return m_latched; }

private:
    SmoothedSpeed m_speed;
    bool m_latched = false;
    double m_slowSince = -std::numeric_limits<double>::infinity();
};

} // namespace Kestrelmoor::Client::Scene
