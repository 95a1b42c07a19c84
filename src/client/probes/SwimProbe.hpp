#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include <glm/vec3.hpp>

#include "client/probes/ProbeVerdict.hpp"
#include "worldgen/outdoor/ColumnSample.hpp"

namespace Kestrelmoor::Client::Probes {

class ProbeHost;
class ProbeStatus;

// The swim probe (--swim-probe): finds deep water beside a low bank, drops the player in from 12
// voxels above the surface, checks a slow buoyant sink with no input, holds jump and checks a float
// at the waterline without a launch, then swims to the bank and checks that the player climbs out
// by itself. All along it keeps the largest movement over 50 ms (three fixed steps) and compares it
// with the server's movement budget, so a run the server would pull back fails although every
// stage passed. Ticked once per fixed step while the option is set and a world is built; it also
// runs offline. Main thread.
class SwimProbe {
public:
    static constexpr const char* Tag = "swimprobe";
    // Seconds after the application's start by which the run must have passed.
    static constexpr double Budget = 150.0;
    // How far from the feet the site search looks (voxels), and its ring spacing.
    static constexpr std::int32_t SearchRadius = 2400;
    static constexpr std::int32_t RingStep = 24;
    // The server's movement budget over 50 ms (voxels).
    static constexpr float ServerStepBudget = 1.6f;
    // The sink the player's buoyancy aims at (voxels per second, downward).
    static constexpr float BuoyantSinkTarget = 3.0f;
    // Where a floating swimmer's feet hang below the surface.
    static constexpr float FloatDepth = 5.5f;

    // Where the probe swims: the top water voxel of the deep column (the surface is one above), the
    // middle of the entry column at the surface and a point on the bank two voxels past its first
    // dry column. All zero when nothing was found.
    struct Site {
        bool Found = false;
        std::int32_t WaterLevel = 0;
        glm::vec3 Entry{0.0f};
        glm::vec3 Shore{0.0f};
        friend bool operator==(const Site&, const Site&) = default;
    };
    struct Search {
        Site Found;
        // Why nothing was found; only meaningful then.
        std::string Reason;
    };
    using ColumnSampler = std::function<WorldGen::Outdoor::ColumnSample(std::int64_t x, std::int64_t z)>;

    // The spiral search round the feet (x, z): rings every 24 voxels out to 2400, each deep column
    // (more than 7 voxels of water) tried in eight directions for a bank at most 4 voxels above
    // the surface with water more than 5 deep half-way to it.
    static Search FindSwimSite(const ColumnSampler& columns, float feetX, float feetZ);

    // What the probe reads of the player and the world, and does to them, beyond the ProbeHost.
    class Body {
    public:
        struct Reading {
            glm::vec3 Feet{0.0f};
            glm::vec3 Eye{0.0f};
            // Voxels per second, negative downward.
            float VelocityY = 0.0f;
            bool Swimming = false;
            bool Grounded = false;
            bool Climbing = false;
            bool Flying = false;
        };
        virtual ~Body() = default;
        virtual Reading Read() const = 0;
        // On: fly mode 1 (kept when already flying). Off: walking physics with noclip off.
        virtual void SetFlying(bool on) = 0;
        // The column sampler of the world's outdoor generator; empty while the world parts are missing.
        virtual ColumnSampler Columns() const = 0;
        // The transit clock follows the server's.
        virtual bool ClockSynced() const = 0;
        // The loading gate holds the player while its surroundings are not resident.
        virtual bool LoadingFreeze() const = 0;
    };

    // What the probe drives through the shell, written on every tick.
    struct Drive {
        std::array<float, 2> MoveInput{};
        bool JumpHeld = false;
        double CloseAt = std::numeric_limits<double>::max();
        bool ShotRequested = false;
    };

    // One tick at the host's time: the stages above in order.
    void Tick(ProbeHost& host, ProbeStatus& status, Body& body, Drive& drive);

    // Records the feet into the ring of the last four and raises the largest 50 ms movement.
    void TrackSwimBudget(const glm::vec3& feet);

    std::int32_t Phase() const { return m_phase; }
    const Site& ChosenSite() const { return m_site; }
    float MaxStep() const { return m_maxStep; }
    const ProbeVerdict& Verdict() const { return m_verdict; }

private:
    void Fail(ProbeHost& host, const std::string& what);
    void SetPhase(std::int32_t phase, double now);

    std::int32_t m_phase = 0;
    Site m_site;
    double m_droppedAt = 0.0;
    double m_phaseAt = 0.0;
    std::array<glm::vec3, 4> m_trail{};
    std::int64_t m_stepCount = 0;
    float m_maxStep = 0.0f;
    ProbeVerdict m_verdict;
};

} // namespace Kestrelmoor::Client::Probes
