/*
 * Turns successive positions into speeds and smooths them through SmoothedSpeed. CarMotionMeter
 * keeps one track per id and gathers how far raw speeds stray from the smoothed ones for a
 * periodic log line. LocalSpeedMeter drives an on/off latch from a single track.
 */
#include "client/scene/MotionMeters.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <glm/geometric.hpp>

namespace Kestrelmoor::Client::Scene {

std::optional<float> SmoothedSpeed::Sample(const glm::vec3& position, double now)
{
    std::optional<float> measured;
    const double dt = now - LastTime;
    // A gap outside the limits yields no speed, yet the position is still stored below, so the
    // next measurement starts from here.
    if (HasSample && dt > MinGap && dt < MaxGap) {
        const auto v = static_cast<float>(glm::distance(position, LastPosition) / dt);
        // The first measurement is taken whole instead of being blended with zero, which would
        // understate the speed.
        Speed = Speed <= 0.0f ? v : Blend * v + (1.0f - Blend) * Speed;
        measured = v;
    }
    LastPosition = position;
    LastTime = now;
    HasSample = true;
    return measured;
}

void CarMotionMeter::Record(std::int64_t id, const glm::vec3& position, double now)
{
    SmoothedSpeed& track = m_tracks[id];
    const std::optional<float> v = track.Sample(position, now);
    if (!v || track.Speed <= CountingSpeed)
        return;
    // The track already includes this measurement, so a track's first one adds zero jitter.
    const double jitter = std::abs(static_cast<double>(*v) - track.Speed);
    ++m_count;
    m_speedSum += *v;
    m_jitterSquares += jitter * jitter;
    m_maxJitter = std::max(m_maxJitter, jitter);
}

float CarMotionMeter::SpeedOf(std::int64_t id) const
{
    const auto it = m_tracks.find(id);
    return it == m_tracks.end() ? 0.0f : it->second.Speed;
}

std::optional<std::string> CarMotionMeter::MaybeLogLine(double now)
{
    if (m_count < ReportSamples || now - m_lastReport < ReportInterval)
        return std::nullopt;
    m_lastReport = now;
    const double n = static_cast<double>(m_count);
    std::string line = fmt::format("[carsmooth] frames {} mean {:.2f} vox/s jitterRMS {:.3f} vox/s max {:.3f} vox/s",
                                   m_count, m_speedSum / n, std::sqrt(m_jitterSquares / n), m_maxJitter);
    // Totals restart together so each line covers just the samples since the previous one; the
    // tracks keep their speeds.
    m_count = 0;
    m_speedSum = 0.0;
    m_jitterSquares = 0.0;
    m_maxJitter = 0.0;
    return line;
}

bool LocalSpeedMeter::Update(const glm::vec3& position, double now)
{
    m_speed.Sample(position, now);
    return UpdateLatch(now);
}

bool LocalSpeedMeter::UpdateLatch(double now)
{
    const float speed = m_speed.Speed;
    if (!m_latched) {
        if (speed >= LatchOn) {
            m_latched = true;
            m_slowSince = -std::numeric_limits<double>::infinity();
        }
        return m_latched;
    }
    if (speed < LatchHold) {
        // Minus infinity means not slow yet. The start is set once per slow spell, since resetting
        // it on each call would keep postponing the release.
        if (m_slowSince == -std::numeric_limits<double>::infinity())
            m_slowSince = now;
        if (now - m_slowSince >= LatchRelease)
            m_latched = false;
    } else {
        m_slowSince = -std::numeric_limits<double>::infinity();
    }
    return m_latched;
}

} // namespace Kestrelmoor::Client::Scene
