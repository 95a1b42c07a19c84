/*
 * Plays an automatic lift ride, from finding a tower to walking out at its top floor, a little on
 * each fixed step. Tick runs the phases in order: Search places the player, Verify confirms the
 * spot, steering leads into the car, Ride sends the floor and walks the rider out, and Released
 * judges the height. The phase is not stored as one number but follows from m_placed, m_verified,
 * m_floorSent and m_done, together with whether the host reports a lift being ridden.
 */
#include "client/probes/LiftProbe.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "client/config/ClientOptions.hpp"
#include "client/probes/ProbeHost.hpp"
#include "client/probes/ProbeStatus.hpp"
#include "client/probes/ProbeSteering.hpp"
#include "client/scene/LiftWorld.hpp"
#include "core/Log.hpp"

namespace Kestrelmoor::Client::Probes {

namespace LiftProbeDetail {

std::string Hex(std::uint64_t id)
{
    return fmt::format("{:016X}", id);
}

// One walking step from `from` toward `to` along one axis, never past it.
float StepToward(float from, float to, float step)
{
    // Equal values take the second branch, where max returns `to`. From 1.0 toward 1.1 a step of
    // 0.27 gives 1.1, not 1.27.
    return from < to ? std::min(from + step, to) : std::max(from - step, to);
}

} // namespace LiftProbeDetail

std::optional<LiftProbe::Lift> LiftProbe::ChooseLift(const std::vector<Lift>& lifts)
{
    const Lift* best = nullptr;
    for (const Lift& lift : lifts)
        if (best == nullptr || lift.Floors > best->Floors)
            best = &lift;
    return best != nullptr ? std::optional<Lift>(*best) : std::nullopt;
}

glm::vec2 LiftProbe::WalkOutStepFrom(const Lift& lift, glm::vec2 local)
{
    using LiftProbeDetail::StepToward;
    const float half = static_cast<float>(lift.DoorWidth) / 2.0f;
    if (lift.DoorAlongX) {
        // The gap's middle, measured from the car's minimum corner as `local` is: DoorX 10, MinX 8
        // and width 4 give 4. From local.x 1.0 ten steps reach about 3.67, which is within
        // GapAlignment, and from then on only local.y changes.
        const float a = static_cast<float>(lift.DoorX - lift.MinX) + half;
        // The second component of `local` holds z. A door below MinZ lies on the low side, so the
        // rider walks toward smaller z, with no clamp to the car box.
        if (std::abs(local.x - a) > GapAlignment)
            local.x = StepToward(local.x, a, WalkOutStep);
        else
            local.y += lift.DoorZ < lift.MinZ ? -WalkOutStep : WalkOutStep;
        return local;
    }
    const float a = static_cast<float>(lift.DoorZ - lift.MinZ) + half;
    if (std::abs(local.y - a) > GapAlignment)
        local.y = StepToward(local.y, a, WalkOutStep);
    else
        local.x += lift.DoorX < lift.MinX ? -WalkOutStep : WalkOutStep;
    return local;
}

void LiftProbe::Stop(ProbeHost& host, ProbeVerdict::Kind kind, const std::string& what, int exitCode)
{
    if (m_verdict.State(host, Tag, kind, what, exitCode, ProbeVerdict::Stream::Err))
        host.CloseWindow();
}

void LiftProbe::Tick(ProbeHost& host, ProbeStatus& status, Body& body, Drive& drive)
{
    using namespace LiftProbeDetail;
    const double now = host.Now();
    if (!m_verdict.TickGoesOn(host, drive.MoveInput, drive.CloseAt))
        return;
    const bool riding = host.RidingLiftId() != 0;
    // Measured on the host's clock, not from the placement. m_done exempts a finished ride that is
    // still waiting for its closing time.
    if (!m_done && now > Budget) {
        Stop(host, ProbeVerdict::Kind::Fail,
             fmt::format("lift ride incomplete within {} s (placed={}, inLift={}, floorSent={})", WholeNumber(Budget),
                         TrueFalse(m_placed), TrueFalse(riding), TrueFalse(m_floorSent)),
             3);
        return;
    }
    if (!m_placed) {
        Search(host, status, body, now);
        return;
    }
    // The phases below dereference m_target; Search sets it before m_placed.
    if (!m_target)
        return;
    if (!m_verified) {
        Verify(host, status, body, now);
        return;
    }
    if (riding) {
        Ride(status, body);
        return;
    }
    // Not riding has two meanings: before the floor is sent the player has yet to enter the car,
    // afterwards the lift has let go.
    if (!m_floorSent) {
        const Lift& lift = *m_target;
        // The maximum bounds are inclusive, hence the +1: 8 and 13 cover six voxels with their
        // middle at 11.
        const glm::vec3 car{static_cast<float>(lift.MinX + lift.MaxX + 1) / 2.0f, host.PlayerFeet().y,
                            static_cast<float>(lift.MinZ + lift.MaxZ + 1) / 2.0f};
        drive.MoveInput = ProbeSteering::InputToward(host.PlayerFeet(), car, host.CameraYaw());
        status.SetDetail("CROSSING THE CAR THRESHOLD");
        return;
    }
    if (!m_done)
        Released(host, status, drive, now);
}

void LiftProbe::Search(ProbeHost& host, ProbeStatus& status, Body& body, double now)
{
    if (!body.LiftsReady() || !host.Joined())
        return;
    // The search is centred on the player's feet, so with a goto set it waits until three seconds
    // after that teleport.
    if (host.Options().Goto) {
        const std::optional<double> gotoAt = body.GotoAt();
        if (!gotoAt || now - *gotoAt < 3.0)
            return;
    }
    if (!body.ClockSynced())
        return;
    const glm::vec3 feet = host.PlayerFeet();
    const std::optional<Lift> lift = ChooseLift(body.LiftsNear(
        static_cast<std::int64_t>(std::trunc(feet.x)), static_cast<std::int64_t>(std::trunc(feet.z)), SearchRadius));
    if (!lift || lift->Floors < MinFloors) {
        Stop(host, ProbeVerdict::Kind::PreconditionFail,
             "no lifted tower (\u22655 storeys) within 768 voxels of the probe position", 5);
        return;
    }
    m_target = lift;
    const glm::vec2 front = Scene::LiftWorld::ApertureFront(*lift);
    const glm::vec3 landing{front.x, static_cast<float>(lift->BaseY - 1), front.y};
    Core::LogLine(Tag, fmt::format("tower found: lift 0x{}, {} floors, landing at ({},{},{})",
                                   LiftProbeDetail::Hex(lift->LiftId), lift->Floors, WholeNumber(landing.x),
                                   WholeNumber(landing.y), WholeNumber(landing.z)));
    status.SetStep(2, fmt::format("PLACING AT GROUND LANDING ({} FLOORS) - AWAITING STREAM", lift->Floors));
    // Flying keeps walking physics off while the destination streams in; Verify switches it back
    // once the placement is accepted.
    if (!body.Flying())
        body.SetFlying(true);
    ProbeSteering::SendTeleportRequest(host, landing);
    host.TeleportPlayer(landing);
    m_placed = true;
    m_placedAt = now;
}

void LiftProbe::Verify(ProbeHost& host, ProbeStatus& status, Body& body, double now)
{
    if (host.RidingLiftId() != 0) {
        m_verified = true;
        return;
    }
    const double t = now - m_placedAt;
    // Both time limits run from the placement, not one after the other. If streaming ends after 60
    // s with the player 7 voxels off, the 45 s are already used up and the run stops at once.
    if (body.LoadingFreeze() && t < StreamWait) {
        status.SetDetail("STREAMING DESTINATION CHUNKS...");
        return;
    }
    const glm::vec2 front = Scene::LiftWorld::ApertureFront(*m_target);
    const glm::vec3 feet = host.PlayerFeet();
    // The larger of the two offsets, not the straight-line distance: 4 and 5 voxels give 5, within
    // the reach of 6. front.y holds z.
    const float h = std::max(std::abs(feet.x - front.x), std::abs(feet.z - front.y));
    if ((h > PlacementReach || body.LoadingFreeze()) && t < SettleWait) {
        status.SetDetail("POSITION SETTLING (" + Decimals(h, 1) + " VOX OFF)");
        return;
    }
    if (h > PlacementReach) {
        Stop(host, ProbeVerdict::Kind::PreconditionFail, "placement is " + Decimals(h, 1) + " voxels from the landing",
             5);
        return;
    }
    m_verified = true;
    body.SetFlying(false);
    status.SetStep(3, "AT GROUND LANDING - WALKING INTO THE CAR");
}

void LiftProbe::Ride(ProbeStatus& status, Body& body)
{
    const Lift& lift = *m_target;
    // Sent once, on the first tick in this phase. Floors count from 0, so a lift with 8 selects 7,
    // and the panel must be set before the commit that sends its selection.
    if (!m_floorSent) {
        body.SetPanelFloor(lift.Floors - 1);
        body.CommitLiftFloor();
        m_floorSent = true;
        status.SetStep(4, fmt::format("IN CAR - FLOOR {} SELECTED, RIDING UP", lift.Floors - 1));
        return;
    }
    if (!body.LiftsReady())
        return;
    const Simulation::LiftSample car = body.SampleOf(lift);
    if (car.Floor < 0)
        status.SetDetail(fmt::format("CAR AT +{} VOX", car.CarYUnits / 256));
    else
        status.SetDetail(fmt::format("CAR AT FLOOR {} (DOORS {}%)", car.Floor, car.DoorPermille / 10));
    // 500 permille is doors half open. Each tick moves the rider one step on from the position
    // last stored; once the host reports no ride, Tick goes to Released instead.
    if (car.Floor + 1 == lift.Floors && car.DoorPermille >= 500) {
        status.SetStep(5, "TOP FLOOR - WALKING OUT");
        body.SetRiderLocal(WalkOutStepFrom(lift, body.RiderLocal()));
    }
}

void LiftProbe::Released(ProbeHost& host, ProbeStatus& status, Drive& drive, double now)
{
    const Lift& lift = *m_target;
    // One below the car floor's top, like the BaseY - 1 of the ground landing. For a landing at
    // 120, heights from 117 to 123 pass.
    const auto landing = static_cast<float>(lift.CarFloorTopY(lift.Floors - 1) - 1);
    const float y = host.PlayerFeet().y;
    if (std::abs(y - landing) <= ReleaseTolerance) {
        m_done = true;
        status.SetStep(6, "WALKED OUT AT THE TOP - PASS");
        m_verdict.State(host, Tag, ProbeVerdict::Kind::Pass,
                        fmt::format("rode lift 0x{} to floor {} and walked out at y {}",
                                    LiftProbeDetail::Hex(lift.LiftId), lift.Floors - 1, WholeNumber(y)),
                        0, ProbeVerdict::Stream::Out);
        drive.ShotRequested = true;
        // The window is not closed here: later ticks hand this time to m_verdict, which leaves
        // three seconds after the shot request.
        drive.CloseAt = now + 3.0;
        return;
    }
    Stop(host, ProbeVerdict::Kind::Fail,
         fmt::format("released from the lift at y {}, expected the floor-{} landing (y {})", WholeNumber(y),
                     lift.Floors - 1, WholeNumber(landing)),
         3);
}

bool LiftProbe::ReportAtClose(std::int32_t captures) const
{
    // Only m_done decides the result, so a window closed in mid-ride reports FAIL; the capture
    // count is just printed.
    if (m_done) {
        Core::LogLine(Tag, fmt::format("result: PASS ({} lift captures)", captures));
        return true;
    }
    Core::LogLine(Tag, "result: FAIL - lift ride incomplete");
    return false;
}

} // namespace Kestrelmoor::Client::Probes
