/*
 * Plays a passenger through a whole taxi ride, one decision per tick. Tick first looks at whether
 * the player is riding: the first riding tick latches m_aboard, and the first tick without a
 * vehicle after that counts as the drop-off and passes. Until then it waits for a taxi in range
 * and hands over to Approach, which hails, waits for a stopped cab and steers into it. The window
 * is closed through CloseAt, not by the probe itself.
 */
#include "client/probes/TaxiProbe.hpp"

#include <string>

#include <fmt/format.h>
#include <glm/vec3.hpp>

#include "client/probes/ProbeHost.hpp"
#include "client/probes/ProbeStatus.hpp"
#include "client/probes/ProbeSteering.hpp"
#include "core/Log.hpp"

namespace Kestrelmoor::Client::Probes {
namespace TaxiProbeDetail {

std::string Bracketed(const glm::vec3& v)
{
    return fmt::format("<{}, {}, {}>", v.x, v.y, v.z);
}

} // namespace TaxiProbeDetail

void TaxiProbe::NotProgressing(ProbeHost& host, VehicleProbeDrive& drive, double now)
{
    // Makes later ticks return at once, so the verdict is stated once and CloseAt is not pushed
    // back.
    m_done = true;
    m_verdict.State(host, Tag, ProbeVerdict::Kind::Fail, "NOT PROGRESSING within the deadline", 1,
                    ProbeVerdict::Stream::Out);
    drive.CloseAt = now + 2.0;
}

void TaxiProbe::Tick(ProbeHost& host, ProbeStatus& status, VehicleProbeBody& body, VehicleProbeDrive& drive)
{
    if (m_done)
        return;
    const double now = host.Now();
    // The budget counts from the first tick, not from the application's start.
    if (!m_started) {
        m_started = true;
        m_startedAt = now;
        status.SetStep(2, "AWAITING TAXIS ON THE STREETS");
    }
    const bool overdue = now - m_startedAt > Budget;
    if (host.RidingVehicleId() != 0) {
        if (!m_aboard) {
            m_aboard = true;
            status.SetStep(5, "IN THE CAB - RIDING TO THE PING");
            Core::LogLine(Tag, "aboard the cab - RideStateMsg confirms the walk-in");
        }
        status.SetDetail("RIDING");
        // A ride that never ends must not hang the run: the budget holds while riding too.
        if (overdue)
            NotProgressing(host, drive, now);
        return;
    }
    // Tested before the deadline, so a ride that ends just past the budget still passes.
    if (m_aboard) {
        m_done = true;
        status.SetStep(6, "DROPPED AT THE KERB - PASS");
        m_verdict.State(host, Tag, ProbeVerdict::Kind::Pass, "hailed, walked in, rode, dropped at the kerb", 0,
                        ProbeVerdict::Stream::Out);
        drive.ShotRequested = true;
        drive.CloseAt = now + 3.0;
        return;
    }
    if (overdue) {
        NotProgressing(host, drive, now);
        return;
    }
    if (!body.NearestTaxiWithin(host.PlayerFeet(), HailRadius, now)) {
        status.SetDetail("NO CAB IN RANGE YET - TRAFFIC SPAWNING");
        return;
    }
    Approach(host, status, body, drive, now);
}

void TaxiProbe::Approach(ProbeHost& host, ProbeStatus& status, VehicleProbeBody& body, VehicleProbeDrive& drive,
                         double now)
{
    // A first hail time of 0 means none was sent. After a hail at 100 s the next goes out just
    // past 145 s, provided a taxi is still in range.
    if (m_firstHailAt == 0.0 || (now - m_firstHailAt > HailInterval && now >= m_nextHailAt)) {
        body.SendTaxiHail();
        if (m_firstHailAt == 0.0)
            m_firstHailAt = now;
        m_nextHailAt = now + HailInterval;
        status.SetStep(3, "HAILED - CAB EN ROUTE TO THE KERB");
    }
    const glm::vec3 feet = host.PlayerFeet();
    const auto cab = body.NearestTaxiWithin(feet, WalkInRadius, now);
    glm::vec3 at{0.0f};
    float yaw = 0.0f;
    // The cab is tested before its Id is used. The negated comparison makes a NaN speed count as
    // not stopped, and the pose is taken at now, later than the sighting's own sample.
    if (!cab || !(body.CarSpeed(cab->Id) < StoppedSpeed) || !body.TryGetVehiclePose(cab->Id, now, at, yaw)) {
        status.SetDetail("AWAITING THE CAB AT THE KERB");
        return;
    }
    const float speed = body.CarSpeed(cab->Id);
    // Held descend brings a player standing above the cab (a kerb, a step) down to it.
    drive.DescendHeld = feet.y > at.y + 1.5f;
    status.SetStep(4, "CAB AT THE KERB - WALKING IN");
    if (now >= m_nextLogAt) {
        m_nextLogAt = now + 4.0;
        Core::LogLine(Tag, fmt::format("walking to cab 0x{:016X} at {} (feet {}, speed {})",
                                       static_cast<std::uint64_t>(cab->Id), TaxiProbeDetail::Bracketed(at),
                                       TaxiProbeDetail::Bracketed(feet), Decimals(speed, 1)));
    }
    drive.MoveInput = ProbeSteering::InputToward(feet, at, host.CameraYaw());
    if (now >= m_nextShotAt) {
        drive.ShotRequested = true;
        m_nextShotAt = now + 2.0;
    }
}

} // namespace Kestrelmoor::Client::Probes
