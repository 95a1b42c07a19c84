/*
 * Keeps an actor's recent snapshots in a ring and turns them into a smooth pose, opacity and
 * walking state. PushSnapshot writes the ring; SampleAt and SampleAtTick share one search over it
 * and differ only in the key. The sampled position is then meant to go to UpdateLocomotion, which
 * derives speed, heading and gait from successive positions. NaN marks the first snapshot and the
 * despawn as not yet happened.
 */
#include "client/scene/ActorVisual.hpp"

#include <algorithm>
#include <cmath>

#include "client/scene/ActorGait.hpp"

namespace Kestrelmoor::Client::Scene {

namespace {

float ActorSmoothStep(double f)
{
    if (f <= 0.0)
        return 0.0f;
    if (f >= 1.0)
        return 1.0f;
    return static_cast<float>(f * f * (3.0 - 2.0 * f));
}

} // namespace

void ActorVisual::PushSnapshot(double now, std::int64_t tick, std::int64_t x, std::int64_t y, std::int64_t z,
                               std::uint16_t yawMr, std::uint8_t anim)
{
    if (m_count == 0)
        m_firstTime = now;
    m_lastTime = now;
    m_x = x;
    m_y = y;
    m_z = z;
    m_yawMr = yawMr;
    m_anim = anim;
    m_ring[static_cast<std::size_t>(m_count % RingSize)] = Snap{now, tick, x, y, z, yawMr, anim};
    // The count only picks the ring slot; it restarts on a whole number of rings rather than overflow.
    constexpr std::int32_t wrapAt =
        std::numeric_limits<std::int32_t>::max() - std::numeric_limits<std::int32_t>::max() % RingSize;
    const std::int32_t next = m_count + 1;
    // wrapAt is 2147483632, a multiple of 16, so restarting at 16 picks the same next slot and
    // still counts the ring as full.
    m_count = next == wrapAt ? RingSize : next;
}

glm::vec3 ActorVisual::ToVoxels(const Snap& snap)
{
    return {static_cast<float>(static_cast<double>(snap.X) / 256.0),
            static_cast<float>(static_cast<double>(snap.Y) / 256.0),
            static_cast<float>(static_cast<double>(snap.Z) / 256.0)};
}

float ActorVisual::LerpYaw(std::uint16_t aMr, std::uint16_t bMr, float t)
{
    const float a = static_cast<float>(aMr) / 1000.0f;
    const float b = static_cast<float>(bMr) / 1000.0f;
    // Brings the difference into half a turn either way. From 6.2 to 0.1 it is -6.1, which becomes
    // 0.18, so the yaw crosses zero forwards. The result may lie outside one turn.
    const float diff =
        std::fmod(std::fmod(b - a, ActorGait::TwoPi) + 3.0f * ActorGait::Pi, ActorGait::TwoPi) - ActorGait::Pi;
    return a + t * diff;
}

ActorVisual::Sample ActorVisual::SampleOf(const Snap& snap)
{
    return {static_cast<float>(snap.YawMr) / 1000.0f, snap.Anim, ToVoxels(snap)};
}

// Walks from newest to oldest until a key is not after the wanted point, so snapshots must be
// pushed in rising key order.
template <typename Key>
ActorVisual::Sample ActorVisual::SampleBy(double at, Key key, double minSpan) const
{
    if (m_count == 0)
        return {};
    const std::int32_t held = std::min(m_count, RingSize);
    const auto slot = [this](std::int32_t k) -> const Snap& { return m_ring[static_cast<std::size_t>(k % RingSize)]; };
    const std::int32_t newest = m_count - 1;
    const Snap* newer = &slot(newest);
    for (std::int32_t k = newest; k > newest - held; --k) {
        const Snap& s = slot(k);
        if (at < key(s)) {
            newer = &s;
            continue;
        }
        if (k == newest)
            return SampleOf(s);
        // With keys 10 and 14, asking for 11 gives 0.25. minSpan prevents a division by zero when
        // two keys are equal.
        const double t = std::clamp((at - key(s)) / std::max(key(*newer) - key(s), minSpan), 0.0, 1.0);
        const auto tf = static_cast<float>(t);
        const glm::vec3 from = ToVoxels(s);
        const glm::vec3 to = ToVoxels(*newer);
        return {LerpYaw(s.YawMr, newer->YawMr, tf), newer->Anim, from + tf * (to - from)};
    }
    // The point lies before every held snapshot: the oldest one is returned unchanged.
    return SampleOf(*newer);
}

ActorVisual::Sample ActorVisual::SampleAt(double now) const
{
    return SampleBy(
        now, [](const Snap& s) { return s.Time; }, 0.000001);
}

ActorVisual::Sample ActorVisual::SampleAtTick(double tick) const
{
    return SampleBy(
        tick, [](const Snap& s) { return static_cast<double>(s.Tick); }, 1.0);
}

float ActorVisual::FadeAt(double now) const
{
    // NaN is unequal to itself, so an actor without snapshots counts as fully faded in.
    const float fadeIn = m_firstTime == m_firstTime ? ActorSmoothStep((now - m_firstTime) / FadeInSeconds) : 1.0f;
    if (!IsDespawning())
        return fadeIn;
    return fadeIn * (1.0f - ActorSmoothStep((now - m_despawnStart) / FadeOutSeconds));
}

bool ActorVisual::BeginDespawn(double now)
{
    if (IsDespawning())
        return false;
    m_despawnStart = now;
    return true;
}

void ActorVisual::UpdateLocomotion(glm::vec3 position, double now, bool suppressWalk)
{
    if (m_hasLocomotion) {
        const auto dt = static_cast<float>(now - m_locomotionTime);
        // Returns before storing the position, so the movement is measured over the next longer
        // interval instead of being lost.
        if (dt <= 0.00001f)
            return;
        const float dx = position.x - m_locomotionPosition.x;
        const float dz = position.z - m_locomotionPosition.z;
        m_planarSpeed = std::sqrt(dx * dx + dz * dz) / dt;
        if (const auto heading = ActorGait::HeadingOf(dx, dz, dt)) {
            // The first heading is taken at once, as there is none to turn from; later ones are
            // approached at the turn rate.
            m_heading = m_hasHeading ? ActorGait::TurnToward(m_heading, *heading, dt) : *heading;
            m_hasHeading = true;
        }
        m_isWalking = !suppressWalk && m_planarSpeed >= ActorGait::MinWalkSpeed;
        if (m_isWalking)
            m_gaitPhase = ActorGait::AdvancePhase(m_gaitPhase, m_planarSpeed, dt);
    }
    m_locomotionTime = now;
    m_locomotionPosition = position;
    m_hasLocomotion = true;
}

} // namespace Kestrelmoor::Client::Scene
