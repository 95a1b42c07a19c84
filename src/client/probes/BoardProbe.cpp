/*
 * Drives the player through a complete ride on a public vehicle and states a verdict. Tick is a
 * state machine: Place picks a stop, checks that a vehicle comes in time and teleports; Verify
 * waits until the player stands there; Approach gets aboard; Ride stays on and walks out. Flags
 * such as m_teleported, m_verified and m_boarded decide which stage runs, and ConfirmBoarded has
 * to be called from outside Tick for the alighting to be judged. Stages share m_nextActionAt to
 * space out their requests and m_target as the place to stand. The static helpers work out
 * arrivals, boarding spots and door positions.
 */
#include "client/probes/BoardProbe.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include <fmt/format.h>
#include <glm/geometric.hpp>

#include "client/config/ClientOptions.hpp"
#include "client/probes/ProbeHost.hpp"
#include "client/probes/ProbeStatus.hpp"
#include "client/probes/ProbeSteering.hpp"
#include "client/text/HudText.hpp"
#include "client/world/RiderMotion.hpp"
#include "core/Log.hpp"
#include "core/NumberText.hpp"
#include "simulation/BoardingEnvelope.hpp"
#include "simulation/DepartureBoard.hpp"
#include "simulation/LoopKinematics.hpp"
#include "simulation/RailLineKind.hpp"
#include "simulation/TrainKinematics.hpp"
#include "simulation/VehicleInterior.hpp"

namespace Kestrelmoor::Client::Probes {
namespace BoardProbeDetail {

// The largest value serves as "none", so std::min over several arrivals needs no special case.
constexpr std::int64_t NoArrival = std::numeric_limits<std::int64_t>::max();

// Floor division of a wide value by a positive divisor.
__int128 FloorDiv(__int128 a, __int128 b)
{
    // Integer division truncates toward zero, which is one too high for negative values that leave
    // a remainder: -1 / 14400 gives 0, while the floor is -1.
    const __int128 q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

// The route's kinematics as the server runs it: the dwell of its class.
std::unique_ptr<Simulation::TrainKinematics> KinematicsOf(const Simulation::RailRoute& route)
{
    const bool crossCountry = route.Kind == Simulation::RailLineKind::CrossCountry;
    // Waypoints and Stops are dereferenced without a test, so callers check Usable first.
    return std::make_unique<Simulation::TrainKinematics>(*route.Waypoints,
                                                         Simulation::TrainKinematics::DwellTicksForClass(crossCountry),
                                                         *route.Stops, route.Circular, crossCountry);
}

bool Usable(const Simulation::RailRoute& route)
{
    return route.Waypoints && route.Stops && route.Waypoints->size() >= 2;
}

// The first call of a train at the stop within one cycle; none when it makes none.
std::int64_t FirstCall(const Simulation::TrainKinematics& train, std::int64_t phase, std::int64_t shift,
                       std::int64_t hold, std::int64_t now, std::int32_t stop,
                       std::vector<Simulation::DepartureBoard::Call>& calls)
{
    // The caller lends the vector so that its storage is reused from train to train; clearing it
    // keeps an earlier train's calls out of this answer.
    calls.clear();
    Simulation::DepartureBoard::CollectTrainCalls(train, phase, shift, hold, now, stop, train.CycleTicks(), calls);
    return calls.empty() ? NoArrival : calls.front().ArriveTick;
}

float Sign(float value)
{
    // Zero counts as positive, so a player exactly on a centre line still gets a side to walk to.
    return value < 0.0f ? -1.0f : 1.0f;
}

float StepToward(float from, float to, float step)
{
    // The clamp stops the step at the goal: from 1.0 toward 1.2 with a step of 0.5 gives 1.2, not
    // 1.5, so the position does not swing around it.
    return from < to ? std::min(from + step, to) : std::max(from - step, to);
}

// The middle (voxels along the vehicle) of the bay nearest to `along`; none without bays.
std::optional<float> NearestBayMiddle(std::uint8_t kind, float along)
{
    const std::optional<Simulation::VehicleInterior> interior = Simulation::VehicleInterior::ForKind(kind);
    if (!interior || interior->Bays.empty())
        return std::nullopt;
    std::optional<float> best;
    float bestGap = 0.0f;
    for (const Simulation::DoorBay& bay : interior->Bays) {
        // A bay that begins at 4 and is 6 wide has its middle at 7.
        const float middle = static_cast<float>(bay.ZMinVoxels) + static_cast<float>(bay.WidthVoxels) * 0.5f;
        const float gap = std::abs(middle - along);
        if (!best || gap < bestGap) {
            best = middle;
            bestGap = gap;
        }
    }
    return best;
}

float PlanarDistance(const glm::vec3& a, const glm::vec2& b)
{
    // The second argument holds world x and z, so its y component is compared with the z of the
    // first.
    return glm::distance(glm::vec2(a.x, a.z), b);
}

} // namespace BoardProbeDetail

BoardProbe::Networks BoardProbe::NetworksFor(const std::optional<std::string>& mode)
{
    // An absent mode compares unequal to each of these words, so it ends at the default below, as
    // does a word that is not listed.
    if (mode == "bus")
        return {false, true, false};
    if (mode == "rail")
        return {true, false, false};
    if (mode == "metro")
        return {false, false, true};
    // Without a mode trains and the metro, never buses.
    return {true, false, true};
}

std::optional<std::int32_t> BoardProbe::StationFilter(const std::optional<std::string>& text)
{
    if (!text)
        return std::nullopt;
    std::int32_t id = 0;
    // Text that does not parse and the number 0 both mean "no filter", the same as no text, so the
    // search then accepts any station.
    if (Core::NumberText::ParseInt32(*text, id) != Core::NumberStatus::Ok || id == 0)
        return std::nullopt;
    return id;
}

std::optional<BoardProbe::Candidate> BoardProbe::FindCandidate(std::int64_t x, std::int64_t z, Networks networks,
                                                               std::optional<std::int32_t> stationFilter,
                                                               const WorldGen::Seams::IRailNetwork* rail,
                                                               const WorldGen::Seams::ITransitNetwork* bus,
                                                               const WorldGen::Seams::ITransitNetwork* metro)
{
    // Rail is searched first, then buses, then the metro. Together with the strict comparison this
    // settles ties: a rail station beats a metro stop at the same distance.
    std::optional<Candidate> best;
    const auto consider = [&](Candidate candidate) {
        // The distance is the sum of both axis offsets, not the straight line: a stop 30 away in x
        // and 40 in z counts as 70.
        candidate.Distance = std::abs(candidate.Point.X - x) + std::abs(candidate.Point.Z - z);
        // Strictly nearer only: the first of equals stays.
        if (!best || candidate.Distance < best->Distance)
            best = std::move(candidate);
    };
    if (networks.Rail && rail != nullptr)
        for (const Simulation::RailStation& station : rail->StationsNear(x, z, SearchRadius)) {
            // The filter applies to rail stations alone; stops of bus and metro lines compete
            // regardless of it.
            if (stationFilter && station.Id != *stationFilter)
                continue;
            Candidate candidate;
            candidate.Station = station;
            candidate.Point = station.Platform;
            consider(std::move(candidate));
        }
    const auto lines = [&](const WorldGen::Seams::ITransitNetwork* network, bool isBus) {
        if (network == nullptr)
            return;
        for (const WorldGen::Seams::TransitLinePtr& line : network->LinesNear(x, z, SearchRadius)) {
            // A line no vehicle can run (fewer than three waypoints, no stop) has no arrivals.
            if (!line || !line->Waypoints || line->Waypoints->size() < 3 || !line->Stops || line->Stops->empty())
                continue;
            // Each stop competes on its own, so one line can supply several candidates, and the
            // winner remembers its line and index for the arrival search.
            for (std::size_t i = 0; i < line->Stops->size(); ++i) {
                Candidate candidate;
                candidate.Line = line;
                candidate.StopIndex = static_cast<std::int32_t>(i);
                candidate.OnBusLine = isBus;
                candidate.Point = (*line->Stops)[i].Point;
                consider(std::move(candidate));
            }
        }
    };
    if (networks.Bus)
        lines(bus, true);
    if (networks.Metro)
        lines(metro, false);
    return best;
}

bool BoardProbe::TryComputeNextArrival(const WorldGen::Seams::IRailNetwork& rail,
                                       std::span<const World::TransitPredictor::RailUnit> units,
                                       const Simulation::RailStation& station, std::int64_t nowTick,
                                       std::int64_t& arrival, std::string& reason)
{
    using namespace BoardProbeDetail;
    // Starts at "none" and is lowered by std::min; it holds a real tick only when the method
    // returns true, and reason is filled only when it returns false.
    arrival = NoArrival;
    reason.clear();
    std::vector<Simulation::DepartureBoard::Call> calls;
    // The units the server scheduled, as they run now.
    for (const World::TransitPredictor::RailUnit& unit : units) {
        if (!unit.Train)
            continue;
        // A negative index means this train has no stop within StopReach of the platform, so it
        // cannot bring the player anywhere from here.
        const std::int32_t stop = Simulation::DepartureBoard::FindStopIndex(*unit.Train, station.Platform, StopReach);
        if (stop < 0)
            continue;
        const auto& entry = unit.Anchor;
        // The hold's start counts only while the lowest flag bit is set. Otherwise -1 is passed,
        // the same value the unscheduled fleets below use.
        const std::int64_t hold = (entry.Flags & 1) != 0 ? entry.HoldStartedTicks : -1;
        arrival = std::min(
            arrival, FirstCall(*unit.Train, entry.PhaseOffsetTicks, entry.TimeShiftTicks, hold, nowTick, stop, calls));
    }
    if (arrival != NoArrival)
        return true;
    // No schedule yet: the routes' fleets, spread evenly over the cycle.
    const WorldGen::Seams::RailRouteList routes = rail.RoutesFrom(station.Id);
    if (!routes || routes->empty()) {
        reason = "serves no routes (no active service)";
        return false;
    }
    for (const Simulation::RailRoute& route : *routes) {
        if (!Usable(route))
            continue;
        const auto train = KinematicsOf(route);
        const std::int32_t stop = Simulation::DepartureBoard::FindStopIndex(*train, station.Platform, StopReach);
        if (stop < 0)
            continue;
        const std::int32_t fleet = train->FleetUnits();
        for (std::int32_t u = 0; u < fleet; ++u) {
            // With a cycle of 1000 ticks and 4 units the phases are 0, 250, 500 and 750.
            // Multiplying before dividing keeps the spacing even, and the 128-bit product leaves
            // room for long cycles.
            const std::int64_t phase =
                static_cast<std::int64_t>(static_cast<__int128>(train->CycleTicks()) * u / fleet);
            arrival = std::min(arrival, FirstCall(*train, phase, 0, -1, nowTick, stop, calls));
        }
    }
    if (arrival != NoArrival)
        return true;
    reason = "no dock window at this platform on any serving route";
    return false;
}

std::int64_t BoardProbe::NextLineArrival(const Simulation::TransitLine& line, std::int32_t stopIndex, std::int64_t now,
                                         const Simulation::VehicleProfile& profile)
{
    const Simulation::LoopKinematics loop(line, profile);
    const std::int64_t c = loop.DwellStartOffsetTicks(stopIndex);
    const std::int64_t dwell = loop.DwellTicks();
    const std::int64_t period = loop.CycleTicks();
    const std::int32_t fleet = loop.FleetUnits();
    // Both values are divisors below, so an empty fleet or an empty cycle has to leave here.
    if (fleet <= 0 || period <= 0)
        return BoardProbeDetail::NoArrival;
    std::int64_t best = BoardProbeDetail::NoArrival;
    for (std::int32_t k = 0; k < fleet; ++k) {
        const __int128 offset = static_cast<__int128>(period) * k / fleet;
        // The remainder takes the sign of its left operand, so a negative clock would give a
        // negative phase; adding one period brings it back into the cycle.
        __int128 phase = (static_cast<__int128>(now) + offset) % period;
        if (phase < 0)
            phase += period;
        const auto f = static_cast<std::int64_t>(phase);
        std::int64_t arrival = 0;
        // A vehicle whose dwell is nearly over does not count as present, since the player could
        // not reach it in time. It falls to the other branch and is counted for its next round.
        if (c <= f && f < c + dwell - DwellLeftTicks) {
            // Standing at the stop with at least 2 s of its dwell left.
            arrival = now;
        } else {
            // The wait wraps around the cycle: with a period of 1000, a stop at 100 and a phase of
            // 900, the difference of -800 becomes 200. The second remainder turns a full period
            // into 0.
            const std::int64_t wait = ((c - f) % period + period) % period;
            arrival = now + wait;
        }
        best = std::min(best, arrival);
    }
    return best;
}

std::int64_t BoardProbe::MinuteOfDay(std::int64_t tick, std::int64_t timeScale)
{
    using BoardProbeDetail::FloorDiv;
    // 14400 scaled ticks make a minute and 20736000 make a day of 1440 minutes. A product of
    // 20750400 is minute 1441 of day 1, hence minute 1. Flooring keeps negative time in range as
    // well: -1 gives minute 1439.
    const __int128 world = static_cast<__int128>(tick) * timeScale;
    return static_cast<std::int64_t>(FloorDiv(world, 14400) - FloorDiv(world, 20736000) * 1440);
}

Core::Worlds::VoxelCoord BoardProbe::RailBoardingSpot(const WorldGen::Seams::IRailNetwork& rail,
                                                      const Simulation::RailStation& station)
{
    using namespace BoardProbeDetail;
    // The platform point is the fallback when no usable route stops here.
    Core::Worlds::VoxelCoord spot = station.Platform;
    const WorldGen::Seams::RailRouteList routes = rail.RoutesFrom(station.Id);
    if (!routes)
        return spot;
    for (const Simulation::RailRoute& route : *routes) {
        if (!Usable(route))
            continue;
        const auto train = KinematicsOf(route);
        const std::int32_t stop = Simulation::DepartureBoard::FindStopIndex(*train, station.Platform, StopReach);
        if (stop < 0)
            continue;
        const Simulation::FixedPos edge = train->PlatformPointAt(stop, 1, 12);
        const std::int64_t arc = train->StopArcs()[static_cast<std::size_t>(stop)];
        // Two points up to 32768 units, or 128 voxels, before and after the stop give the
        // direction of the track. Both are clamped to the line, so at a terminus the chord is
        // shorter and lies to one side.
        const Simulation::FixedPos q0 = train->PointAt(std::max<std::int64_t>(arc - 32768, 0));
        const Simulation::FixedPos q1 = train->PointAt(std::min<std::int64_t>(arc + 32768, train->LengthUnits()));
        double dx = static_cast<double>(q1.X - q0.X);
        double dz = static_cast<double>(q1.Z - q0.Z);
        const double length = std::sqrt(dx * dx + dz * dz);
        // If both points coincide there is no direction; dx and dz then stay 0 and the spot is the
        // platform edge itself.
        if (length > 0.0) {
            dx /= length;
            dz /= length;
        }
        // 20 voxels along the track, the way the arc rises, from the platform edge of the stop.
        spot.X = edge.X / 256 + static_cast<std::int64_t>(std::trunc(20.0 * dx));
        spot.Z = edge.Z / 256 + static_cast<std::int64_t>(std::trunc(20.0 * dz));
        spot.Y = station.Platform.Y;
        return spot;
    }
    return spot;
}

glm::vec3 BoardProbe::NearestBayTarget(std::uint8_t kind, const glm::vec3& vehicle, float yaw, const glm::vec3& feet)
{
    const float dx = feet.x - vehicle.x;
    const float dz = feet.z - vehicle.z;
    // Projects the feet onto the vehicle's length, so the bay is chosen by position along the
    // vehicle and the distance from its side has no influence.
    const float along = dz * std::cos(yaw) + dx * std::sin(yaw);
    const std::optional<float> middle = BoardProbeDetail::NearestBayMiddle(kind, along);
    if (!middle)
        return vehicle;
    // Local x is 0, so the target lies on the centre line behind the bay. Walking toward it
    // carries the player through the opening rather than just up to it.
    return World::RiderMotion::LocalToWorld(vehicle, yaw, glm::vec3(0.0f, 0.0f, *middle));
}

glm::vec3 BoardProbe::WalkOutStep(std::uint8_t kind, const glm::vec3& local, float flank, float dt)
{
    const std::optional<float> middle = BoardProbeDetail::NearestBayMiddle(kind, local.z);
    if (!middle)
        return local;
    glm::vec3 next = local;
    const float step = World::RiderMotion::WalkSpeed * dt;
    // Movement goes along the vehicle first and sideways only once within half a voxel of the
    // bay's middle. Doing both at once would lead the rider out beside the opening. The sideways
    // step has no end point, so repeated calls carry the rider past the hull's flank.
    if (std::abs(*middle - local.z) > 0.5f)
        next.z = BoardProbeDetail::StepToward(local.z, *middle, step);
    else
        next.x += flank * step;
    return next;
}

float BoardProbe::WalkOutFlankSign(const Body& body, std::int64_t vehicleId, double time)
{
    // Only the side is wanted here, not whether the doors are open. A side of 0 leads out toward
    // positive x, like a positive one.
    std::int32_t side = 0;
    body.VehicleDoorsOpen(vehicleId, time, side);
    return side < 0 ? -1.0f : 1.0f;
}

void BoardProbe::SteerRiderOutThroughDoors(ProbeHost& host, Body& body, float dt) const
{
    const auto id = static_cast<std::int64_t>(host.RidingVehicleId());
    const std::uint8_t kind = body.VehicleKind(id);
    // Without a kind or an interior there is no bay to aim for, so the rider's position stays as
    // it is.
    if (kind == 0 || !Simulation::VehicleInterior::ForKind(kind))
        return;
    body.SetRiderLocal(WalkOutStep(kind, body.RiderLocal(), WalkOutFlankSign(body, id, host.Now()), dt));
}

void BoardProbe::ConfirmBoarded()
{
    // Repeated confirmations are harmless: the flag is set and the line logged once.
    if (m_boarded)
        return;
    m_boarded = true;
    Core::LogLine(Tag, "boarded - RideStateMsg confirms the walk-on/alias");
}

bool BoardProbe::ReportAtClose(std::int32_t rideCaptures) const
{
    // m_done is tested first because a finished ride has m_boarded set too; the other two results
    // differ in how far the ride got.
    if (m_done) {
        Core::LogLine(Tag, fmt::format("result: PASS - walked on, rode, alighted ({} ride captures)", rideCaptures));
        return true;
    }
    Core::LogLine(Tag,
                  m_boarded ? "result: FAIL - boarded but never alighted" : "result: FAIL - no board event occurred");
    return false;
}

void BoardProbe::PreconditionFail(ProbeHost& host, const std::string& detail)
{
    // Meant for runs in which the ride could not be tried, such as no stop in reach or a placement
    // that did not settle. Fail covers attempts that went wrong. The window closes only if State
    // returns true.
    if (m_verdict.State(host, Tag, ProbeVerdict::Kind::PreconditionFail, detail, 5, ProbeVerdict::Stream::Err))
        host.CloseWindow();
}

void BoardProbe::Fail(ProbeHost& host, const std::string& what)
{
    if (m_verdict.State(host, Tag, ProbeVerdict::Kind::Fail, what, 3, ProbeVerdict::Stream::Err))
        host.CloseWindow();
}

void BoardProbe::Tick(ProbeHost& host, ProbeStatus& status, Body& body, Drive& drive)
{
    const double now = host.Now();
    // Comes before the other stages so that a stated verdict can end the tick; m_done then only
    // changes the text shown.
    if (!m_verdict.TickGoesOn(host, drive.MoveInput, drive.CloseAt)) {
        if (m_done)
            status.SetDetail("DONE - CLOSING");
        return;
    }
    // The deadline is a point on the host's clock, not a time since placement, so slow loading
    // uses up the same allowance. A completed ride is exempt.
    if (!m_done && now > m_deadline) {
        Fail(host, fmt::format("walk-on ride incomplete within {} s (teleported={}, boarded={}, prompt={})",
                               WholeNumber(m_deadline), TrueFalse(m_teleported), TrueFalse(m_boarded),
                               TrueFalse(body.BoardingPromptShown())));
        return;
    }
    if (!m_teleported) {
        Place(host, status, body, now);
        return;
    }
    if (!m_verified) {
        Verify(host, status, body, drive, now);
        return;
    }
    // Tested before the vehicle branch and with the vehicle id at 0, so a lift is not mistaken for
    // a ride.
    if (host.RidingLiftId() != 0 && host.RidingVehicleId() == 0) {
        // A station lift took the player: out with the interact key, and back to the spot.
        if (now >= m_liftEscapeAt) {
            // Leaves 4 s for the exit and the teleport to take effect before both are tried again.
            m_liftEscapeAt = now + 4.0;
            Core::LogLine(Tag, "captured by a station lift - E-exit + re-teleport");
            status.SetDetail("ESCAPING STATION LIFT");
            body.SendContextInteract();
            ProbeSteering::SendTeleportRequest(host, m_target);
            host.TeleportPlayer(m_target);
        }
        return;
    }
    if (host.RidingVehicleId() != 0) {
        Ride(host, status, body, drive, now);
        return;
    }
    // Reached only when no vehicle is being ridden, so a set m_boarded means that the player has
    // got off again.
    if (m_boarded) {
        const float ridden = BoardProbeDetail::PlanarDistance(host.PlayerFeet(), m_boardPoint);
        // The distance is measured from the point Ride recorded on its first tick. Without this
        // minimum, stepping on and straight off at the same stop would pass.
        if (ridden >= RideGoal) {
            m_done = true;
            status.SetStep(7, "ALIGHTED AT STOP - PASS");
            m_verdict.State(host, Tag, ProbeVerdict::Kind::Pass,
                            fmt::format("walked on, rode {} voxels, walked off", WholeNumber(ridden)), 0,
                            ProbeVerdict::Stream::Out);
            drive.ShotRequested = true;
            // Closing is put off by 3 s, which leaves time for the requested shot.
            drive.CloseAt = now + 3.0;
        } else {
            Fail(host, fmt::format("alighted only {} voxels from the boarding point (walked out at the boarding dock "
                                   "\u2014 no ride)",
                                   WholeNumber(ridden)));
        }
        return;
    }
    Approach(host, status, body, drive, now);
}

void BoardProbe::Place(ProbeHost& host, ProbeStatus& status, Body& body, double now)
{
    // Nothing is chosen until the world, the session and the clock are ready, because the arrival
    // is computed from clock ticks. The method simply runs again on the next tick.
    if (!body.WorldReady() || !host.Joined() || !body.ClockSynced())
        return;
    // When a goto was asked for, the search waits until 3 s after it, so that it starts from the
    // destination and not from the spawn point.
    if (host.Options().Goto) {
        const std::optional<double> gotoAt = body.GotoAt();
        if (!gotoAt || now - *gotoAt < 3.0)
            return;
    }
    const glm::vec3 feet = host.PlayerFeet();
    const std::optional<Candidate> won = FindCandidate(
        static_cast<std::int64_t>(feet.x), static_cast<std::int64_t>(feet.z), NetworksFor(host.Options().AutoBoardMode),
        StationFilter(body.StationVariable()), body.Rail(), body.Bus(), body.Metro());
    if (!won) {
        PreconditionFail(host, "no rail station or subway stop within 8 regions of the probe position");
        return;
    }
    const double ticksNow = body.TicksAt(now);
    std::int64_t arrival = 0;
    std::string name;
    Core::Worlds::VoxelCoord spot = won->Point;
    if (won->Station) {
        name = won->Station->Name;
        std::string reason;
        const std::vector<World::TransitPredictor::RailUnit> units = body.RailUnits();
        if (!TryComputeNextArrival(*body.Rail(), units, *won->Station, static_cast<std::int64_t>(body.SimTicksNow()),
                                   arrival, reason)) {
            PreconditionFail(host, "station '" + name + "': " + reason);
            return;
        }
        const std::int64_t minute = MinuteOfDay(arrival, body.TimeScale());
        // Minutes 0 to 299 are 00:00 to 04:59. The test uses the time of arrival, not the present
        // time, and applies to rail stations only; minute 75 is reported as 01:15.
        if (minute >= 0 && minute < 300) {
            PreconditionFail(host, fmt::format("passenger service is suspended for the freight window at the computed "
                                               "arrival ({:02}:{:02} sim)",
                                               minute / 60, minute % 60));
            return;
        }
        spot = RailBoardingSpot(*body.Rail(), *won->Station);
    } else {
        const Simulation::VehicleProfile& profile =
            won->OnBusLine ? Simulation::VehicleProfile::Bus : Simulation::VehicleProfile::Subway;
        arrival = NextLineArrival(*won->Line, won->StopIndex, static_cast<std::int64_t>(ticksNow), profile);
        name = won->Line->Name + " stop " + std::to_string(won->StopIndex);
    }
    // An arrival already behind the clock counts as no wait. The budget below keeps ArrivalMargin
    // in reserve, since the ride itself must also fit before the deadline.
    const double wait = std::max(static_cast<double>(arrival) - ticksNow, 0.0) / static_cast<double>(TicksPerSecond);
    const double budget = m_deadline - now - ArrivalMargin;
    if (wait > budget) {
        PreconditionFail(host, fmt::format("next arrival at '{}' is T-{}s, beyond the remaining {}s budget", name,
                                           WholeNumber(wait), WholeNumber(budget)));
        return;
    }
    // Kept for Approach, which counts down to this tick and judges from it when the vehicle is
    // overdue.
    m_arrivalTick = arrival;
    Core::LogLine(Tag, fmt::format("precondition OK - next arrival at '{}' in {}s (tick {}), budget {}s", name,
                                   WholeNumber(wait), arrival, WholeNumber(budget)));
    body.Toast("auto-board: teleporting to " + name);
    status.SetStep(2, "PLACING AT " + HudText::UpperAscii(name) + " - AWAITING WORLD STREAM");
    const auto x = static_cast<float>(spot.X);
    const auto z = static_cast<float>(spot.Z);
    const float standing = static_cast<float>(spot.Y) + 2.0f;
    m_target = glm::vec3(x, standing, z);
    // The teleport goes to the higher of ground and platform. With a platform at 10 and ground at
    // 40, m_target is at 12 but the player appears at 42, and Verify brings them down.
    const glm::vec3 teleport(x, std::max(body.GroundYAt(x, z) + 2.0f, standing), z);
    Core::LogLine(Tag, fmt::format("placing at '{}' voxel ({},{},{}) via ({})", name, spot.X, spot.Y + 2, spot.Z,
                                   WholeNumber(teleport.y)));
    // Flying holds the player in place while the destination loads; without it they could fall
    // before there is ground to stand on.
    if (!body.Flying())
        body.SetFlying();
    ProbeSteering::SendTeleportRequest(host, teleport);
    host.TeleportPlayer(teleport);
    m_teleported = true;
    // The stream, descent and settle limits in Verify all count from this moment, not from the end
    // of the step before.
    m_placedAt = now;
    m_nextActionAt = now + 3.0;
}

void BoardProbe::Verify(ProbeHost& host, ProbeStatus& status, Body& body, Drive& drive, double now)
{
    // A vehicle may pick the player up before the check is over; being aboard makes the position
    // check pointless.
    if (host.RidingVehicleId() != 0) {
        m_verified = true;
        return;
    }
    // Comes before the position checks, because the ground and the platform cannot be relied on
    // until their chunks are in.
    if (body.LoadingFreeze()) {
        if (now - m_placedAt < StreamWait)
            status.SetDetail("STREAMING DESTINATION CHUNKS...");
        else
            PreconditionFail(host, "destination never streamed in within " + WholeNumber(StreamWait) + "s");
        return;
    }
    const glm::vec3 feet = host.PlayerFeet();
    // Within AbovePlatform of the target this branch ends and collision returns, so the last
    // stretch lands on the platform instead of passing through it.
    if (feet.y > m_target.y + AbovePlatform) {
        // An underground platform below the teleport point: sink through the ground to it.
        status.SetDetail("DESCENDING TO PLATFORM (" + WholeNumber(feet.y - m_target.y) + " VOX ABOVE)");
        drive.DescendHeld = true;
        body.SetNoClip(true);
        m_descending = true;
        if (now - m_placedAt > DescentWait)
            PreconditionFail(host, "descent to the underground platform never completed");
        return;
    }
    if (m_descending) {
        // Collision is back on, and the descend input stays held until the feet stand on the
        // platform: in fly mode nothing else brings them down, and feet left hovering up to 3
        // voxels above the platform float over a cabin floor instead of stepping onto it.
        body.SetNoClip(false);
        if (!body.Grounded()) {
            status.SetDetail("DESCENDING TO PLATFORM (" + WholeNumber(feet.y - m_target.y) + " VOX ABOVE)");
            if (now - m_placedAt > DescentWait)
                PreconditionFail(host, "descent to the underground platform never completed");
            return;
        }
        m_descending = false;
        drive.DescendHeld = false;
    }
    // Height is part of this distance, so a player at the right place but on the wrong level does
    // not pass.
    const float off = glm::distance(feet, m_target);
    if (off > VerifyRadius) {
        if (now - m_placedAt < SettleWait)
            status.SetDetail("POSITION SETTLING (" + Decimals(off, 1) + " VOX OFF)");
        else
            PreconditionFail(host, fmt::format("placement verification failed - player is {} voxels from the boarding "
                                               "spot ({},{},{})",
                                               Decimals(off, 1), WholeNumber(m_target.x), WholeNumber(m_target.y),
                                               WholeNumber(m_target.z)));
        return;
    }
    m_verified = true;
    Core::LogLine(Tag, "position verified - " + Decimals(off, 1) + " voxels from target, area resident");
    status.SetStep(3, "POSITION VERIFIED AT BOARDING POINT");
    status.SetStep(4, "AWAITING ARRIVAL - WALK ON WHEN DOORS OPEN");
}

void BoardProbe::Ride(ProbeHost& host, ProbeStatus& status, Body& body, Drive& drive, double now)
{
    const glm::vec3 feet = host.PlayerFeet();
    // Zero stands for "not yet riding". The first tick aboard fixes the start time and the
    // boarding point, from which the ridden distance is measured here and in Tick.
    if (m_rideStartedAt == 0.0) {
        m_rideStartedAt = now;
        m_boardPoint = glm::vec2(feet.x, feet.z);
        status.SetStep(6, "RIDING - LOCAL MOVEMENT, THEN WALK OFF AT NEXT STOP");
    }
    const double t = now - m_rideStartedAt;
    if (t > 2.0)
        body.Orbit(-0.005f, 0.0f);
    std::int32_t side = 0;
    const bool doorsOpen = body.VehicleDoorsOpen(static_cast<std::int64_t>(host.RidingVehicleId()), now, side);
    // The stroll ends early if the doors open, so that an opening within the first 6 s is not
    // missed.
    if (t < 6.0 && !doorsOpen) {
        // Strafe across the car and back every 3 s.
        status.SetDetail("WALKING AROUND THE INTERIOR");
        // At 4 s the remainder is 1, so the input is +0.7; at 2 s it is -0.7.
        drive.MoveInput =
            std::fmod(t, 3.0) < 1.5 ? std::array<float, 2>{0.7f, 0.0f} : std::array<float, 2>{-0.7f, 0.0f};
        return;
    }
    const float ridden = BoardProbeDetail::PlanarDistance(feet, m_boardPoint);
    // Both conditions are needed: open doors near the boarding point are still those of the first
    // stop, and closed doors offer no way out.
    if (ridden >= RideGoal && doorsOpen) {
        status.SetDetail("DOORS OPEN AFTER " + WholeNumber(ridden) + " VOX - WALKING OUT");
        // No frame time reaches this method, so a step of one sixtieth of a second is assumed; the
        // walking pace therefore follows the tick rate.
        SteerRiderOutThroughDoors(host, body, 1.0f / 60.0f);
    } else {
        status.SetDetail("RIDING - " + WholeNumber(ridden) + "/200 VOX TO THE NEXT STOP");
    }
}

void BoardProbe::Approach(ProbeHost& host, ProbeStatus& status, Body& body, Drive& drive, double now)
{
    const glm::vec3 feet = host.PlayerFeet();
    const std::optional<std::int64_t> boardable = body.NearestBoardableVehicle();
    glm::vec3 position{0.0f};
    float yaw = 0.0f;
    // The carriage-end variant comes first, so that the ordinary walk through the doors does not
    // get the player aboard before the end of the car is tried.
    if (m_boardAtEnd && boardable && body.VehicleKind(*boardable) == TrainKind &&
        body.TryGetVehiclePose(*boardable, now, position, yaw)) {
        BoardAtCarriageEnd(host, status, body, drive, position, yaw, now);
        return;
    }
    // Any vehicle nearby is enough, whether or not it is boardable. The tick ends after sending,
    // and the 3 s pause lets the walk-on below run in between.
    if (now >= m_nextActionAt && body.NearestVehicle()) {
        Core::LogLine(Tag, fmt::format("hull in advisory range - sending Board verb (prompt={}, lift={})",
                                       TrueFalse(body.BoardingPromptShown()), TrueFalse(host.RidingLiftId() != 0)));
        body.SendBoardVerb();
        m_nextActionAt = now + 3.0;
        return;
    }
    std::int32_t side = 0;
    if (boardable && body.VehicleDoorsOpen(*boardable, now, side) &&
        body.TryGetVehiclePose(*boardable, now, position, yaw)) {
        // A hull can be boardable and yet too far off to walk to; holding still keeps the player
        // at the verified spot.
        if (glm::distance(feet, position) > WalkOnReach) {
            status.SetDetail("BOARDABLE HULL TOO FAR - HOLDING POSITION");
            return;
        }
        status.SetStep(5, "DOORS OPEN - WALKING ABOARD THROUGH THE DOOR BAY");
        const glm::vec3 target = NearestBayTarget(body.VehicleKind(*boardable), position, yaw, feet);
        drive.MoveInput = ProbeSteering::InputToward(feet, target, host.CameraYaw());
        // Limits captures to one per 1.2 s while the walk goes on.
        if (now >= m_captureAt) {
            drive.ApproachCaptureRequested = true;
            m_captureAt = now + 1.2;
        }
        return;
    }
    const auto ticks = static_cast<std::int64_t>(body.TicksAt(now));
    if (ticks < m_arrivalTick)
        status.SetDetail(fmt::format("NEXT ARRIVAL T-{}S", (m_arrivalTick - ticks) / TicksPerSecond));
    else
        status.SetDetail("VEHICLE DUE - AWAITING OPEN DOORS");
    // The interact key is a fallback, used once the vehicle is more than OverdueTicks late and one
    // is boardable. Pressing it earlier would hide a walk-on that does not work.
    if (now >= m_nextActionAt && m_arrivalTick < ticks - OverdueTicks && boardable) {
        Core::LogLine(Tag, "walk-on overdue - falling back to the E alias");
        body.SendContextInteract();
        m_nextActionAt = now + 4.0;
    }
}

void BoardProbe::BoardAtCarriageEnd(ProbeHost& host, ProbeStatus& status, Body& body, Drive& drive,
                                    const glm::vec3& car, float yaw, double now)
{
    const float halfWidth = static_cast<float>(Simulation::BoardingEnvelope::HalfWidthUnits(TrainKind)) / 256.0f;
    const float halfLength =
        static_cast<float>(Simulation::BoardingEnvelope::HalfLengthUnits(TrainKind, false)) / 256.0f;
    const glm::vec3 feet = host.PlayerFeet();
    const float dx = feet.x - car.x;
    const float dz = feet.z - car.z;
    const float c = std::cos(yaw);
    const float s = std::sin(yaw);
    // Expresses the player's offset in the car's frame, across and along, so that the nearer side
    // and the nearer end can be read from the signs.
    const float across = dx * c - dz * s;
    const float along = dz * c + dx * s;
    // Outside the end of the car on the player's side.
    const float a = BoardProbeDetail::Sign(across) * (halfWidth + 6.0f);
    const float b = BoardProbeDetail::Sign(along) * (halfLength + 2.0f);
    // Turns the goal back into world axes with the inverse of the rotation above; height stays
    // that of the car and is left out of the distance.
    const glm::vec3 target = car + glm::vec3(a * c + b * s, 0.0f, -a * s + b * c);
    const float away = glm::distance(glm::vec2(feet.x, feet.z), glm::vec2(target.x, target.z));
    if (away > 2.0f) {
        status.SetStep(5, "WALKING TO THE CARRIAGE END - E-BOARD THERE");
        status.SetDetail("CARRIAGE END " + Decimals(away, 1) + " VOX AWAY");
        drive.MoveInput = ProbeSteering::InputToward(feet, target, host.CameraYaw());
        return;
    }
    status.SetStep(5, "AT THE CARRIAGE END - PROMPT SHOWN - PRESSING E");
    if (now < m_nextActionAt)
        return;
    // Checked after the pause, so the last press also gets its 4 s to be answered. A press that
    // works ends this stage, because Tick then goes to Ride.
    if (m_endPresses >= MaxEndPresses) {
        Fail(host, "prompt TRUE at the carriage end but the server refused 3 E presses (the prompt/verb mismatch "
                   "class)");
        return;
    }
    Core::LogLine(Tag, fmt::format("carriage-end E press #{} (prompt=TRUE, local ({},{}), envelope half-len {})",
                                   m_endPresses + 1, Decimals(across, 1), Decimals(along, 1), WholeNumber(halfLength)));
    drive.ApproachCaptureRequested = true;
    body.SendContextInteract();
    ++m_endPresses;
    m_nextActionAt = now + 4.0;
}

} // namespace Kestrelmoor::Client::Probes
