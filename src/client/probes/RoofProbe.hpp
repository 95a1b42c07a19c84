#pragma once

#include <cstdint>
#include <string>

#include <glm/vec3.hpp>

#include "client/probes/ProbeVerdict.hpp"
#include "client/probes/VehicleProbeBody.hpp"

namespace Kestrelmoor::Client::Probes {

class ProbeHost;
class ProbeStatus;

// The auto-roof probe (--auto-roof, online): proves contact parenting on a live bus. It walks the
// player into the side of a bus (the hull must hold it outside), lowers it onto the moving roof
// (the contact ride must carry it 20 voxels with no input and the server confirm the ride), walks
// it off the edge and waits for it to land. It falls back to a fresh bus when the one under test is
// lost while pressing or descending, and to descending when the player drops off the roof while
// carried. Ticked once per fixed step. Main thread.
class RoofProbe {
public:
    static constexpr const char* Tag = "autoroof";
    // Seconds from the first tick for every phase before the fall; for a bus to be replicated; for
    // the landing after stepping off.
    static constexpr double Budget = 300.0;
    static constexpr double BusWait = 120.0;
    static constexpr double FallLimit = 20.0;
    // Voxels the roof must carry the player.
    static constexpr float CarryGoal = 20.0f;

    enum Phase : std::int32_t {
        AwaitingBus = 0,
        PressingHull = 1,
        Descending = 2,
        Carried = 3,
        WalkingOff = 4,
        Falling = 5,
        Passed = 6,
    };

    void Tick(ProbeHost& host, ProbeStatus& status, VehicleProbeBody& body, VehicleProbeDrive& drive);

    std::int32_t CurrentPhase() const { return m_phase; }
    std::int64_t BusId() const { return m_busId; }
    const glm::vec3& Landing() const { return m_landing; }
    const ProbeVerdict& Verdict() const { return m_verdict; }

private:
    void Fail(ProbeHost& host, const std::string& what);
    void PressHull(ProbeHost& host, ProbeStatus& status, VehicleProbeBody& body, VehicleProbeDrive& drive,
                   const glm::vec3& bus, float yaw, double now);
    void Descend(ProbeHost& host, ProbeStatus& status, VehicleProbeBody& body, VehicleProbeDrive& drive,
                 const glm::vec3& bus, double now);
    void Carry(ProbeHost& host, ProbeStatus& status, VehicleProbeBody& body, VehicleProbeDrive& drive, double now);
    void WalkOff(ProbeHost& host, ProbeStatus& status, VehicleProbeBody& body, VehicleProbeDrive& drive, double now);
    void Fall(ProbeHost& host, ProbeStatus& status, VehicleProbeBody& body, VehicleProbeDrive& drive, double now);
    void Enter(std::int32_t phase, double now);

    bool m_started = false;
    std::int32_t m_phase = AwaitingBus;
    double m_startedAt = 0.0;
    double m_phaseAt = 0.0;
    std::int64_t m_busId = 0;
    double m_nextTeleportAt = 0.0;
    glm::vec3 m_landing{0.0f};
    ProbeVerdict m_verdict;
};

} // namespace Kestrelmoor::Client::Probes
