#pragma once

#include <cstdint>

#include "client/probes/ProbeVerdict.hpp"
#include "client/probes/VehicleProbeBody.hpp"

namespace Kestrelmoor::Client::Probes {

class ProbeHost;
class ProbeStatus;

// The auto-taxi probe (--auto-taxi, online): hails a taxi once one drives within 400 voxels (again
// every 45 s until the player boards), walks into the cab once it stands at the kerb within 90
// voxels, rides it to the map ping and passes when the ride ends. It never clears its movement
// input: what the walking-in step set last stays in force until it sets it again. Ticked once per
// fixed step. Main thread.
class TaxiProbe {
public:
    static constexpr const char* Tag = "autotaxi";
    static constexpr double Budget = 300.0;
    static constexpr float HailRadius = 400.0f;
    static constexpr float WalkInRadius = 90.0f;
    static constexpr double HailInterval = 45.0;
    // A cab slower than this (voxels per second) stands at the kerb.
    static constexpr float StoppedSpeed = 1.0f;

    void Tick(ProbeHost& host, ProbeStatus& status, VehicleProbeBody& body, VehicleProbeDrive& drive);

    bool Aboard() const { return m_aboard; }
    bool Done() const { return m_done; }
    double FirstHailAt() const { return m_firstHailAt; }
    const ProbeVerdict& Verdict() const { return m_verdict; }

private:
    // The verdict when the run outlives its budget: exit code 1, the close two seconds later.
    void NotProgressing(ProbeHost& host, VehicleProbeDrive& drive, double now);
    void Approach(ProbeHost& host, ProbeStatus& status, VehicleProbeBody& body, VehicleProbeDrive& drive, double now);

    bool m_started = false;
    double m_startedAt = 0.0;
    bool m_aboard = false;
    bool m_done = false;
    double m_firstHailAt = 0.0;
    double m_nextHailAt = 0.0;
    double m_nextShotAt = 0.0;
    double m_nextLogAt = 0.0;
    ProbeVerdict m_verdict;
};

} // namespace Kestrelmoor::Client::Probes
