#pragma once

#include <array>
#include <cstdint>
#include <limits>

#include <glm/vec3.hpp>

namespace Kestrelmoor::Client::Scene {

// One server actor as the client shows it: its last 16 snapshots, sampled by local time or by
// server tick, its spawn and despawn fades and its walking state. Main thread.
class ActorVisual {
public:
    struct Snap {
        // Local seconds when it arrived.
        double Time = 0.0;
        std::int64_t Tick = 0;
        // 1/256 voxel.
        std::int64_t X = 0;
        std::int64_t Y = 0;
        std::int64_t Z = 0;
        std::uint16_t YawMr = 0;
        std::uint8_t Anim = 0;
    };

    struct Sample {
        // Radians.
        float Yaw = 0.0f;
        std::uint8_t Anim = 0;
        // Voxels.
        glm::vec3 Position{0.0f};
    };

    static constexpr int RingSize = 16;
    static constexpr double FadeInSeconds = 0.25;
    static constexpr double FadeOutSeconds = 0.2;

    ActorVisual(std::int64_t id, std::uint8_t kind) : m_id(id), m_kind(kind) {}

    void PushSnapshot(double now, std::int64_t tick, std::int64_t x, std::int64_t y, std::int64_t z,
                      std::uint16_t yawMr, std::uint8_t anim);
    // The pose between the two snapshots around the time; never extrapolated past the newest.
    Sample SampleAt(double now) const;
    Sample SampleAtTick(double tick) const;
    // Opacity 0 ... 1: the fade-in after the first snapshot times the fade-out after a despawn.
    float FadeAt(double now) const;
    // Once per rendered frame with the sampled position.
    void UpdateLocomotion(glm::vec3 position, double now, bool suppressWalk);

    // Starts the fade-out unless one has begun; returns whether it started.
    bool BeginDespawn(double now);
    bool IsDespawning() const { return m_despawnStart == m_despawnStart; }
    double DespawnStart() const { return m_despawnStart; }

    static glm::vec3 ToVoxels(const Snap& snap);
    static bool IsIdlePose(std::uint8_t anim) { return (anim & 0x7F) >= 32; }
    static float LerpYaw(std::uint16_t aMr, std::uint16_t bMr, float t);

    std::int64_t Id() const { return m_id; }
    std::uint8_t Kind() const { return m_kind; }
    std::uint8_t Anim() const { return m_anim; }
    std::int64_t X() const { return m_x; }
    std::int64_t Y() const { return m_y; }
    std::int64_t Z() const { return m_z; }
    std::uint16_t YawMr() const { return m_yawMr; }
    float Heading() const { return m_heading; }
    float PlanarSpeed() const { return m_planarSpeed; }
    float GaitPhase() const { return m_gaitPhase; }
    bool IsWalking() const { return m_isWalking; }
    std::int32_t SnapshotCount() const { return m_count; }
    double FirstTime() const { return m_firstTime; }
    double LastTime() const { return m_lastTime; }

private:
    template <typename Key>
    Sample SampleBy(double at, Key key, double minSpan) const;
    static Sample SampleOf(const Snap& snap);

    std::array<Snap, RingSize> m_ring{};
    std::int32_t m_count = 0;
    std::int64_t m_id;
    double m_firstTime = std::numeric_limits<double>::quiet_NaN();
    double m_lastTime = std::numeric_limits<double>::lowest();
    double m_despawnStart = std::numeric_limits<double>::quiet_NaN();
    std::int64_t m_x = 0;
    std::int64_t m_y = 0;
    std::int64_t m_z = 0;
    std::uint16_t m_yawMr = 0;
    std::uint8_t m_anim = 0;
    std::uint8_t m_kind;

    double m_locomotionTime = 0.0;
    glm::vec3 m_locomotionPosition{0.0f};
    float m_heading = 0.0f;
    float m_planarSpeed = 0.0f;
    float m_gaitPhase = 0.0f;
    bool m_isWalking = false;
    bool m_hasLocomotion = false;
    bool m_hasHeading = false;
};

} // namespace Kestrelmoor::Client::Scene
