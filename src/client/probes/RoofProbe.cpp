/*
 * Drives a player through a bus roof ride as a state machine, one phase handler per tick. Tick
 * first lets the verdict gate the tick, then checks the overall budget and reads the pose of the
 * bus, and only then runs the handler of the current phase. Handlers steer through the shared
 * drive and move on with Enter, which restarts the phase clock that later time limits read. Losing
 * the bus or the roof leads back to an earlier phase, while the overall clock keeps running. The
 * first verdict ends the run: a failure closes the window at once, a pass a little later.
 */
#include "client/probes/RoofProbe.hpp"

#include <cmath>
#include <cstdint>

#include <fmt/format.h>
#include <glm/geometric.hpp>
#include <glm/vec2.hpp>

#include "client/probes/ProbeHost.hpp"
#include "client/probes/ProbeStatus.hpp"
#include "client/probes/ProbeSteering.hpp"
#include "core/Log.hpp"
#include "simulation/VehicleInterior.hpp"

namespace Kestrelmoor::Client::Probes {
namespace RoofProbeDetail {

// The bus interior's sizes the probe steers by: W the outer half width and R the interior height
// (voxels), and the ceiling in 1/256 voxel.
struct BusSizes {
    float HalfWidth = 0.0f;
    float Height = 0.0f;
    std::int64_t CeilingUnits = 0;
};

BusSizes Bus()
{
    const Simulation::VehicleInterior interior =
        Simulation::VehicleInterior::ForKind(VehicleProbeBody::BusKind).value();
    // Height lies one voxel above the ceiling: 768 ceiling units give (768 + 256) / 256 = 4
    // voxels. The ceiling itself stays in units for the landing test in Descend.
    return {static_cast<float>(interior.HalfWidth) / 256.0f, static_cast<float>(interior.CeilingUnits + 256) / 256.0f,
            interior.CeilingUnits};
}

std::string Hex16(std::int64_t id)
{
    // The unsigned cast prints a negative id as its two's complement bits, so -1 becomes sixteen F
    // digits.
    return fmt::format("{:016X}", static_cast<std::uint64_t>(id));
}

} // namespace RoofProbeDetail

void RoofProbe::Fail(ProbeHost& host, const std::string& what)
{
    // State returns false once a verdict stands, so a later failure can neither replace it nor
    // close the window early.
    if (m_verdict.State(host, Tag, ProbeVerdict::Kind::Fail, what, 3, ProbeVerdict::Stream::Err))
        host.CloseWindow();
}

void RoofProbe::Enter(std::int32_t phase, double now)
{
    m_phase = phase;
    m_phaseAt = now;
}

void RoofProbe::Tick(ProbeHost& host, ProbeStatus& status, VehicleProbeBody& body, VehicleProbeDrive& drive)
{
    const double now = host.Now();
    // This also zeroes the movement input, which is what makes the carry a ride without input:
    // Carry sets none of its own.
    if (!m_verdict.TickGoesOn(host, drive.MoveInput, drive.CloseAt))
        return;
    if (!m_started) {
        m_started = true;
        m_startedAt = m_phaseAt = now;
    }
    // Falling is exempt because it has its own limit, counted from stepping off: a fall begun at
    // 299 s may last until 319 s.
    if (m_phase < Falling && now - m_startedAt > Budget) {
        Fail(host, fmt::format("phase {} incomplete within {}s (bus 0x{})", m_phase, WholeNumber(Budget),
                               RoofProbeDetail::Hex16(m_busId)));
        return;
    }
    glm::vec3 bus{0.0f};
    float yaw = 0.0f;
    // Without a fresh pose the bus position and yaw must not be used. Only pressing and descending
    // receive them, and the check below leaves those phases when the pose is gone.
    const bool posed = m_busId != 0 && body.IsFresh(m_busId, VehicleProbeBody::BusKind, now) &&
                       body.TryGetVehiclePose(m_busId, now, bus, yaw);
    // The switch then looks for another bus in this same tick. The start time is kept, so a
    // replacement bus gets no new budget or waiting time.
    if (!posed && (m_phase == PressingHull || m_phase == Descending)) {
        m_busId = 0;
        m_phase = AwaitingBus;
    }
    switch (m_phase) {
    case AwaitingBus: {
        status.SetStep(1, "AWAITING A FRESH BUS IN THE SCENE");
        if (const auto found = body.FirstFresh(VehicleProbeBody::BusKind, now)) {
            m_busId = found->Id;
            Enter(PressingHull, now);
            // Zero makes the next phase place the player without waiting out an earlier interval.
            m_nextTeleportAt = 0.0;
            Core::LogLine(Tag, "bus acquired 0x" + RoofProbeDetail::Hex16(m_busId));
        } else if (now - m_startedAt > BusWait) {
            // A missing bus is the world's fault, not the client's, but the run still ends as failed.
            if (m_verdict.State(host, Tag, ProbeVerdict::Kind::PreconditionFail, "no bus replicated within 120 s", 3,
                                ProbeVerdict::Stream::Err))
                host.CloseWindow();
        }
        break;
    }
    case PressingHull: PressHull(host, status, body, drive, bus, yaw, now); break;
    case Descending: Descend(host, status, body, drive, bus, now); break;
    case Carried: Carry(host, status, body, drive, now); break;
    case WalkingOff: WalkOff(host, status, body, drive, now); break;
    case Falling: Fall(host, status, body, drive, now); break;
    default: break;
    }
}

void RoofProbe::PressHull(ProbeHost& host, ProbeStatus& status, VehicleProbeBody& body, VehicleProbeDrive& drive,
                          const glm::vec3& bus, float yaw, double now)
{
    const RoofProbeDetail::BusSizes sizes = RoofProbeDetail::Bus();
    status.SetStep(2, "PRESSING AGAINST THE HULL - MUST BLOCK");
    if (now >= m_nextTeleportAt && host.Joined()) {
        // Six voxels outside the hull on the bus's +x side, two up so the player drops onto the road.
        const float reach = sizes.HalfWidth + 6.0f;
        const glm::vec3 side = bus + glm::vec3(reach * std::cos(yaw), 0.0f, -reach * std::sin(yaw));
        const glm::vec3 place = side + glm::vec3(0.0f, 2.0f, 0.0f);
        if (!body.Flying())
            body.SetFlying(true);
        ProbeSteering::SendTeleportRequest(host, place);
        host.TeleportPlayer(place);
        m_nextTeleportAt = now + 6.0;
        // Each placement restarts the press: for 3 s the player only pushes, then the hull is
        // tested every tick until the next placement, 6 s after the last.
        m_phaseAt = now;
    }
    const glm::vec3 feet = host.PlayerFeet();
    drive.MoveInput = ProbeSteering::InputToward(feet, bus, host.CameraYaw());
    if (now - m_phaseAt <= 3.0)
        return;
    // Projects the offset from the bus onto the side axis used for the placement, so the distance
    // along the bus does not count. At yaw 0 it is simply the difference in x.
    const float lateral = std::abs((feet.x - bus.x) * std::cos(yaw) - (feet.z - bus.z) * std::sin(yaw));
    if (host.RidingVehicleId() != 0) {
        Fail(host, "entered the hull at mid-body (no bay there)");
        return;
    }
    // Contact with the roof proves nothing about the side, so the probe waits for a later
    // placement instead of failing.
    if (body.RoofRideVehicleId() != 0)
        return;
    // Half a voxel of overlap is allowed: with a half width of 5, a lateral of 4.6 counts as
    // blocked and 4.4 does not. A player further in keeps pressing until the budget runs out.
    if (lateral > sizes.HalfWidth - 0.5f) {
        Core::LogLine(Tag, fmt::format("hull BLOCKS (lateral {} \u2265 hull {})", Decimals(lateral, 1),
                                       Decimals(sizes.HalfWidth, 1)));
        drive.ShotRequested = true;
        Enter(Descending, now);
        m_nextTeleportAt = 0.0;
    }
}

void RoofProbe::Descend(ProbeHost& host, ProbeStatus& status, VehicleProbeBody& body, VehicleProbeDrive& drive,
                        const glm::vec3& bus, double now)
{
    const RoofProbeDetail::BusSizes sizes = RoofProbeDetail::Bus();
    status.SetStep(3, "DESCENDING ONTO THE MOVING ROOF");
    // A rider inside the bus counts once it stands at the ceiling height, less than a quarter voxel
    // below it: the server has put the roof contact down as a ride.
    const bool landed = body.RoofRideVehicleId() != 0 ||
                        (host.RidingVehicleId() != 0 && static_cast<double>(body.RiderLocal().y) * 256.0 >
                                                            static_cast<double>(sizes.CeilingUnits - 64));
    if (!landed) {
        // The bus moves on, so the player is put back above its current position every 2.5 s until
        // it lands, and steered toward the roof in between.
        if (now >= m_nextTeleportAt) {
            host.TeleportPlayer(bus + glm::vec3(0.0f, sizes.Height + 6.0f, 0.0f));
            if (!body.Flying())
                body.SetFlying(true);
            m_nextTeleportAt = now + 2.5;
        }
        drive.MoveInput =
            ProbeSteering::InputToward(host.PlayerFeet(), bus + glm::vec3(0.0f, sizes.Height, 0.0f), host.CameraYaw());
        drive.DescendHeld = true;
        status.SetDetail("SINKING TOWARD THE ROOF PLANE");
        return;
    }
    Core::LogLine(Tag, "LANDED - contact parenting engaged (predicted)");
    body.SetFlying(false);
    // TickGoesOn clears only the movement input, so the descent has to be released here before the
    // carry begins.
    drive.DescendHeld = false;
    drive.ShotRequested = true;
    // The carried distance is measured from this point, and a new landing after a slip starts it
    // again from zero.
    m_landing = host.PlayerFeet();
    Enter(Carried, now);
}

void RoofProbe::Carry(ProbeHost& host, ProbeStatus& status, VehicleProbeBody& body, VehicleProbeDrive& drive,
                      double now)
{
    status.SetStep(4, "BEING CARRIED - ZERO MOVEMENT INPUT");
    const glm::vec3 feet = host.PlayerFeet();
    // Straight horizontal distance, not the path driven: 12 voxels in x and 16 in z make exactly
    // 20, and height is ignored.
    const float carried = glm::distance(glm::vec2(feet.x, feet.z), glm::vec2(m_landing.x, m_landing.z));
    const bool confirmed = host.RidingVehicleId() != 0;
    status.SetMeter("CARRIED VOX", carried, CarryGoal);
    status.SetDetail(confirmed ? "SERVER CONFIRMED" : "SERVER PENDING");
    // Either sign of a ride keeps this phase going, so a predicted contact may wait here for the
    // server.
    if (!confirmed && body.RoofRideVehicleId() == 0) {
        // Slid off the roof: back to a fresh placement above the bus.
        m_phase = Descending;
        m_nextTeleportAt = 0.0;
        return;
    }
    // Distance alone is not enough; without the server's ride the probe stays here until the
    // budget ends.
    if (carried >= CarryGoal && confirmed) {
        Core::LogLine(Tag, fmt::format("DRAGGED {} voxels with zero input \u2014 server-confirmed roof ride",
                                       Decimals(carried, 1)));
        drive.ShotRequested = true;
        Enter(WalkingOff, now);
    }
}

void RoofProbe::WalkOff(ProbeHost& host, ProbeStatus& status, VehicleProbeBody& body, VehicleProbeDrive& drive,
                        double now)
{
    status.SetStep(5, "WALKING THE ROOF, THEN STEPPING OFF THE EDGE");
    status.SetMeter("", 0.0, 0.0);
    status.SetDetail("");
    // Forward along the roof first, then strafe right over the edge.
    drive.MoveInput = now - m_phaseAt < 2.0 ? std::array<float, 2>{0.0f, 0.8f} : std::array<float, 2>{0.9f, 0.0f};
    // Both the server's ride and the contact ride must be gone before the fall counts as begun.
    if (host.RidingVehicleId() != 0 || body.RoofRideVehicleId() != 0)
        return;
    Core::LogLine(Tag, "stepped off - falling");
    drive.ShotRequested = true;
    Enter(Falling, now);
}

void RoofProbe::Fall(ProbeHost& host, ProbeStatus& status, VehicleProbeBody& body, VehicleProbeDrive& drive, double now)
{
    // Tested before the time limit, so a landing seen on the first tick past the limit still
    // passes.
    if (body.Grounded()) {
        status.SetStep(6, "TOUCHED DOWN - PASS");
        m_verdict.State(host, Tag, ProbeVerdict::Kind::Pass, "blocked by hull, rode the roof, carried, stepped off", 0,
                        ProbeVerdict::Stream::Out);
        drive.ShotRequested = true;
        // Later ticks stop at the verdict but still compare the clock with this time, which closes
        // the window about 3 s after the landing.
        drive.CloseAt = now + 3.0;
        m_phase = Passed;
        return;
    }
    if (now - m_phaseAt > FallLimit)
        Fail(host, "never touched ground after stepping off");
}

} // namespace Kestrelmoor::Client::Probes
