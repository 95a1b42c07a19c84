/*
 * Answers where a train is at a given tick from a repeating timetable that the constructor builds
 * once. Waypoints become a polyline measured by arc, with a sideways normal at each point; the
 * stops cut it into legs, each with its own SpeedProfile, and dwells and legs alternate as the
 * phases of a cycle. Stop arcs must exist before the legs, and leg times before the phases.
 * Queries by tick fold the tick into the cycle, find its phase and read the stop or the leg's
 * profile; positions are then shifted from the centre line onto the track for the direction of
 * travel.
 */
#include "simulation/TrainKinematics.hpp"

#include <algorithm>
#include <limits>

#include "core/Errors.hpp"
#include "core/IntMath.hpp"
#include "simulation/ChordMath.hpp"
#include "simulation/SimMath.hpp"

namespace Kestrelmoor::Simulation {

namespace {

// Fixed-point 1 for normals; the product of two normals is therefore at scale 2^32.
constexpr std::int64_t NormalScale = 65536;
// Trains leave and reach every stop at 16 voxels per second.
constexpr std::int64_t StopSpeed = 4096;
constexpr std::int64_t CruiseUnits = 28160;          // 110 voxels per second
constexpr std::int64_t ExpressCruiseUnits = 450560;  // 1760 voxels per second
constexpr std::int64_t ExpressStationReach = 524288; // 2048 voxels either side of a stop
constexpr std::int64_t OrdinaryAcceleration = 5;     // voxels per second squared
constexpr std::int64_t ExpressAcceleration = 40;
// A corner tighter than about 0.63 degrees (dot of the normals below this, scale 2^32) slows
// the train; its limit follows the curve radius, at least 44 voxels per second.
constexpr std::int64_t StraightDot = 4294705152;
constexpr std::int64_t MinCornerVoxelsPerSecond = 44;
constexpr std::int64_t TrackOffset = 1792;    // 7 voxels either side of the centre line
constexpr std::int64_t CrossoverRun = 28672;  // 112 voxels out from a terminus
constexpr std::int64_t CrossoverRamp = 14336; // over 56 voxels
// Added to the dwell to space the trains of a fleet: 1440 ticks are 6 seconds.
constexpr std::int64_t FleetSpacingTicks = 1440;
constexpr std::int32_t MaxFleet = 6;

std::int32_t SideSign(std::int32_t side)
{
    return side < 0 ? -1 : 1;
}

std::int32_t Sign(__int128 v)
{
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

// A num outside 0 ... den extrapolates, which PointAt makes use of; den must not be 0.
std::int64_t Lerp(std::int64_t from, std::int64_t to, std::int64_t num, std::int64_t den)
{
    return SimMath::Saturate(from + (static_cast<__int128>(to) - from) * num / den);
}

[[noreturn]] void DwellTooLarge(std::int64_t dwellTicks)
{
    throw Core::ArgumentOutOfRangeError("Dwell ticks are too large for the route's timetable.", "dwellTicks",
                                        dwellTicks);
}

} // namespace

// Gives the same points as Sample does for a train running in the direction m_side.
FixedPos TrainKinematics::TrackPath::PointAt(std::int64_t arc) const
{
    return m_owner->OffsetPointAt(arc, m_side);
}

// 45 seconds for cross-country trains, 15 for the others.
std::int64_t TrainKinematics::DwellTicksForClass(bool crossCountry)
{
    return crossCountry ? 10800 : 3600;
}

// Throws on a negative dwell, on unusable waypoints and on times that leave 64 bits. Afterwards
// m_arcs rises strictly from 0 to m_lengthUnits, and m_stopArcs does so too with at least two
// entries; the searches and divisions in the other methods rely on both.
TrainKinematics::TrainKinematics(std::span<const Core::Worlds::VoxelCoord> waypoints, std::int64_t dwellTicks,
                                 std::span<const std::int32_t> stops, bool circular, bool crossCountry)
    : m_dwellTicks(dwellTicks),
      m_circular(circular),
      m_crossCountry(crossCountry),
      m_plusTrack(*this, 1),
      m_minusTrack(*this, -1)
{
    if (dwellTicks < 0)
        throw Core::ArgumentOutOfRangeError("Dwell ticks must not be negative.", "dwellTicks", dwellTicks);
    if (waypoints.size() < 2)
        throw Core::ArgumentError("A route needs at least two waypoints.", "waypoints");
    // Checked before the first ToFixed, whose multiplications rely on this range.
    for (const auto& w : waypoints)
        if (!SimMath::InPathRange(w))
            throw Core::ArgumentError("Route waypoints must lie within 2^32 voxels of the origin.", "waypoints");

    // Kept points: consecutive coincident waypoints are dropped; every input index remembers the
    // arc of the last kept point so that its stop lands there.
    std::vector<std::int64_t> arcOfInput(waypoints.size(), 0);
    const FixedPos first = SimMath::ToFixed(waypoints[0]);
    m_pathX.push_back(first.X);
    m_pathY.push_back(first.Y);
    m_pathZ.push_back(first.Z);
    m_arcs.push_back(0);
    for (std::size_t i = 1; i < waypoints.size(); ++i) {
        const FixedPos p = SimMath::ToFixed(waypoints[i]);
        const std::int64_t len = ChordMath::IntLength(p.X - m_pathX.back(), p.Y - m_pathY.back(), p.Z - m_pathZ.back());
        // Skipping zero lengths leaves no empty interval in m_arcs, so PointAt and NormalAt can
        // divide by a segment's length.
        if (len != 0) {
            std::int64_t arc = 0;
            if (__builtin_add_overflow(m_arcs.back(), len, &arc))
                throw Core::ArgumentError("Route is too long.", "waypoints");
            m_pathX.push_back(p.X);
            m_pathY.push_back(p.Y);
            m_pathZ.push_back(p.Z);
            m_arcs.push_back(arc);
        }
        arcOfInput[i] = m_arcs.back();
    }
    if (m_arcs.size() < 2)
        throw Core::ArgumentError("Route waypoints are all coincident.", "waypoints");
    m_lengthUnits = m_arcs.back();

    // Segment normals (dz, -dx) / h at scale 65536; a vertical segment keeps the previous one.
    const std::size_t segments = m_arcs.size() - 1;
    std::vector<std::int64_t> segNx(segments, 0);
    std::vector<std::int64_t> segNz(segments, 0);
    m_segmentYaw.resize(segments);
    for (std::size_t j = 0; j < segments; ++j) {
        const std::int64_t dx = m_pathX[j + 1] - m_pathX[j];
        const std::int64_t dz = m_pathZ[j + 1] - m_pathZ[j];
        const std::int64_t h = ChordMath::IntLength(dx, 0, dz);
        // A vertical first segment has no normal to keep and gets (0, 0), so the route's start is
        // not shifted sideways.
        if (h == 0) {
            segNx[j] = j > 0 ? segNx[j - 1] : 0;
            segNz[j] = j > 0 ? segNz[j - 1] : 0;
        } else {
            // Differences are at most 2^41 units, so the products stay within 2^57. A segment
            // towards +X gets the normal (0, -65536).
            segNx[j] = dz * NormalScale / h;
            segNz[j] = -dx * NormalScale / h;
        }
        // The yaw is not carried over as the normal is: a vertical segment gets 0, since atan2(0,
        // 0) is 0.
        m_segmentYaw[j] = SimMath::YawMr(static_cast<double>(dx), static_cast<double>(dz));
    }
    m_normalX.resize(m_arcs.size());
    m_normalZ.resize(m_arcs.size());
    m_normalX.front() = segNx.front();
    m_normalZ.front() = segNz.front();
    m_normalX.back() = segNx.back();
    m_normalZ.back() = segNz.back();
    // Inner points take the mean of both adjacent normals, so the offset track does not break at a
    // corner. The mean is not brought back to full length: at a right angle it is about 0.71 long,
    // and a track 1792 units out passes at about 1267.
    for (std::size_t k = 1; k + 1 < m_arcs.size(); ++k) {
        m_normalX[k] = (segNx[k - 1] + segNx[k]) / 2;
        m_normalZ[k] = (segNz[k - 1] + segNz[k]) / 2;
    }

    // Stops: the route's start, every distinct intermediate stop arc in order, the route's end.
    std::vector<std::int64_t> stopArcs;
    for (const std::int32_t w : stops) {
        // Both ends are added below in any case, so their indices are skipped here, as are indices
        // outside the route.
        if (w <= 0 || static_cast<std::size_t>(w) >= waypoints.size() - 1)
            continue;
        const std::int64_t a = arcOfInput[static_cast<std::size_t>(w)];
        // An intermediate waypoint can coincide with an end of the route; its arc would make a leg
        // of length 0.
        if (a >= 1 && a < m_lengthUnits)
            stopArcs.push_back(a);
    }
    std::sort(stopArcs.begin(), stopArcs.end());
    // The leading 0 gives the loop a last element to compare with; after sorting, equal arcs are
    // neighbours.
    m_stopArcs.push_back(0);
    for (const std::int64_t a : stopArcs)
        if (a != m_stopArcs.back())
            m_stopArcs.push_back(a);
    m_stopArcs.push_back(m_lengthUnits);

    BuildLegs(segNx, segNz);

    // OneWayTicks = (stops - 2) * dwell + legs; the dwell comes from the server and must not make
    // the timetable (or the fleet spacing) overflow.
    std::int64_t legSum = 0;
    for (const std::int64_t t : m_legTicks)
        if (__builtin_add_overflow(legSum, t, &legSum))
            throw Core::ArgumentError("Route is too long.", "waypoints");
    std::int64_t dwells = 0;
    // Needed only for its overflow check: FleetUnits later forms the same sum unchecked.
    std::int64_t spacing = 0;
    // The steps run left to right, each using the result before it. With three stops, a dwell of
    // 3600 and legs of 4000 ticks in total, one way is 7600 and the cycle 11200, doubled to 22400
    // when the route is not circular. This must equal the sum of the phases that BuildPhases
    // lists.
    if (__builtin_mul_overflow(static_cast<std::int64_t>(m_stopArcs.size()) - 2, dwellTicks, &dwells) ||
        __builtin_add_overflow(dwells, legSum, &m_oneWayTicks) ||
        __builtin_add_overflow(dwellTicks, m_oneWayTicks, &m_cycleTicks) ||
        (!circular && __builtin_mul_overflow(m_cycleTicks, 2, &m_cycleTicks)) ||
        __builtin_add_overflow(dwellTicks, FleetSpacingTicks, &spacing))
        DwellTooLarge(dwellTicks);

    BuildPhases();
}

// Works out a speed limit for each waypoint, then builds a profile for each pair of adjacent
// stops. Needs m_stopArcs complete, since CruiseCapUnitsAt searches it.
void TrainKinematics::BuildLegs(std::span<const std::int64_t> segNx, std::span<const std::int64_t> segNz)
{
    // Corner limits: the curve radius from the turn's half-angle sine s (scale 65536) and the
    // shorter adjacent segment c, R = c / (2 s); a straight waypoint keeps the cruise cap.
    const std::size_t points = m_arcs.size();
    std::vector<std::int64_t> limit(points);
    for (std::size_t k = 0; k < points; ++k) {
        const std::int64_t base = CruiseCapUnitsAt(m_arcs[k]);
        limit[k] = base;
        if (k == 0 || k + 1 == points)
            continue;
        std::int64_t dot = segNx[k - 1] * segNx[k] + segNz[k - 1] * segNz[k];
        if (dot >= StraightDot)
            continue;
        // A full reversal is -2^32; the clamp keeps rounding in the normals from pushing s above
        // 65536.
        dot = std::max<std::int64_t>(dot, -(std::int64_t{1} << 32));
        // Uses sin^2 of the half-angle = (1 - cos) / 2. A right angle has dot 0 and s 46340. The
        // test against StraightDot keeps s at 362 or more, so the division by 2 * s is sound.
        const auto s = static_cast<std::int64_t>(SimMath::ISqrt(((std::int64_t{1} << 32) - dot) / 2));
        const std::int64_t c = std::min(m_arcs[k] - m_arcs[k - 1], m_arcs[k + 1] - m_arcs[k]);
        // In voxels: a right angle between segments of 25600 units gives radius 70, hence 70 * 110
        // / 128 = 60 voxels per second and a limit of 15360.
        const auto radius = static_cast<std::int64_t>(static_cast<__int128>(c) * NormalScale / (2 * s) / 256);
        const std::int64_t voxels =
            std::min(std::max<std::int64_t>(SimMath::MulDiv(radius, 110, 128), MinCornerVoxelsPerSecond), base / 256);
        limit[k] = voxels * 256;
    }

    const std::int64_t acceleration = m_crossCountry ? ExpressAcceleration : OrdinaryAcceleration;
    const auto fill = [this](std::int64_t arc) { return CruiseCapUnitsAt(arc); };
    const std::size_t legs = m_stopArcs.size() - 1;
    m_legs.resize(legs);
    m_legTicks.resize(legs);
    for (std::size_t k = 0; k < legs; ++k) {
        const std::int64_t a0 = m_stopArcs[k];
        const std::int64_t a1 = m_stopArcs[k + 1];
        SpeedProfile& leg = m_legs[k];
        leg.AddNode(a0, StopSpeed, fill);
        // The search starts behind the waypoint at a0 and the loop ends before a1, so corner
        // limits touch neither stop node. AddNode fills long gaps with nodes at the cruise cap,
        // which lets a train speed up between distant waypoints.
        for (auto j = static_cast<std::size_t>(std::upper_bound(m_arcs.begin(), m_arcs.end(), a0) - m_arcs.begin());
             j < points && m_arcs[j] < a1; ++j)
            if (j + 1 < points)
                leg.AddNode(m_arcs[j], limit[j], fill);
        leg.AddNode(a1, StopSpeed, fill);
        // A voxels/s^2 is A * 256 units/s^2; twice that times the distance is the gain in v^2.
        leg.LimitAcceleration(acceleration * 512);
        leg.ComputeTicks();
        m_legTicks[k] = leg.TotalTicks();
    }
}

// A phase is either a dwell, with a stop and leg -1, or a run, with a leg and stop -1. Three stops
// on a line give eight phases: dwell 0, leg 0, dwell 1, leg 1, dwell 2, then leg 1, dwell 1 and
// leg 0 in direction -1. A circular route ends after the first four, as its last stop gets no
// dwell of its own.
void TrainKinematics::BuildPhases()
{
    std::int64_t at = 0;
    const auto add = [&](std::int32_t stop, std::int32_t leg, std::int32_t dir) {
        m_phaseStart.push_back(at);
        m_phaseStop.push_back(stop);
        m_phaseLeg.push_back(leg);
        m_phaseDir.push_back(dir);
        // The running sum ends at m_cycleTicks, which the constructor has already checked for
        // overflow.
        at += stop >= 0 ? m_dwellTicks : m_legTicks[static_cast<std::size_t>(leg)];
    };
    const auto stopCount = static_cast<std::int32_t>(m_stopArcs.size());
    add(0, -1, 1);
    for (std::int32_t k = 0; k <= stopCount - 2; ++k) {
        add(-1, k, 1);
        if (k < stopCount - 2)
            add(k + 1, -1, 1);
    }
    if (!m_circular) {
        // The dwell at the far end already belongs to the return direction. The train does not
        // shift sideways there, because LateralOffsetUnits gives both directions the same offset
        // at a terminus.
        add(stopCount - 1, -1, -1);
        for (std::int32_t k = stopCount - 2; k >= 0; --k) {
            add(-1, k, -1);
            if (k > 0)
                add(k, -1, -1);
        }
    }
}

std::int64_t TrainKinematics::CruiseCapUnitsAt(std::int64_t arc) const
{
    if (!m_crossCountry)
        return CruiseUnits;
    // Near any stop (inclusive) an express runs at the ordinary cruise speed.
    const auto next = std::lower_bound(m_stopArcs.begin(), m_stopArcs.end(), arc);
    const auto near = [arc](std::int64_t stopArc) {
        return static_cast<__int128>(stopArc) - arc <= ExpressStationReach &&
               static_cast<__int128>(arc) - stopArc <= ExpressStationReach;
    };
    // Only the first stop at or past arc and the one before it can be the nearest, so two tests
    // cover all stops.
    if ((next != m_stopArcs.end() && near(*next)) || (next != m_stopArcs.begin() && near(*(next - 1))))
        return CruiseUnits;
    return ExpressCruiseUnits;
}

// Finds j with m_arcs[j] <= arc < m_arcs[j + 1]; arcs outside the route get the first or last
// segment, so j + 1 is a valid point for callers. With arcs 0, 100 and 250, both 100 and 250 give
// segment 1.
std::size_t TrainKinematics::FindSegment(std::int64_t arc) const
{
    const std::size_t last = m_arcs.size() - 2;
    if (arc < 1)
        return 0;
    if (arc >= m_lengthUnits)
        return last;
    const auto j = static_cast<std::size_t>(std::upper_bound(m_arcs.begin(), m_arcs.end(), arc) - m_arcs.begin()) - 1;
    return std::min(j, last);
}

// Takes the last phase that starts at or before cycleTick, which must not be negative. With a
// dwell of 0 a dwell shares its start with the following run, and the run is chosen.
std::size_t TrainKinematics::PhaseAt(std::int64_t cycleTick) const
{
    return static_cast<std::size_t>(std::upper_bound(m_phaseStart.begin(), m_phaseStart.end(), cycleTick) -
                                    m_phaseStart.begin()) -
           1;
}

std::int64_t TrainKinematics::PhaseEnd(std::size_t phase) const
{
    return phase + 1 < m_phaseStart.size() ? m_phaseStart[phase + 1] : m_cycleTicks;
}

// Rejects a negative index before the cast would turn it into a huge subscript.
std::size_t TrainKinematics::CheckedStop(std::int32_t stop) const
{
    if (stop < 0 || static_cast<std::size_t>(stop) >= m_stopArcs.size())
        throw Core::ArgumentOutOfRangeError("Stop index is outside the route's stops.", "stop", stop);
    return static_cast<std::size_t>(stop);
}

// Depends on the tick alone, so ticks a whole cycle apart give equal samples, and FloorMod brings
// negative ticks into the cycle as well.
KinSample TrainKinematics::Sample(std::int64_t tick) const
{
    const std::int64_t t = Core::FloorMod(tick, m_cycleTicks);
    const std::size_t p = PhaseAt(t);
    const std::int32_t dir = m_phaseDir[p];
    KinSample s;
    s.Dir = dir;
    if (m_phaseStop[p] >= 0) {
        const std::int32_t stop = m_phaseStop[p];
        const std::int64_t arc = m_stopArcs[static_cast<std::size_t>(stop)];
        s.Pos = OffsetPointAt(arc, dir);
        // Yaw follows the route's forward order in both directions, at stops and on legs; Dir
        // tells which way the train travels.
        s.YawMr = m_segmentYaw[FindSegment(std::clamp<std::int64_t>(arc, 0, m_lengthUnits - 1))];
        // 1 is the first stop, 2 the last and 3 one between; runs report 0. A circular route has
        // no dwell at its last stop and so does not yield 2.
        s.DockCode = stop == 0 ? 1 : (static_cast<std::size_t>(stop) + 1 == m_stopArcs.size() ? 2 : 3);
        s.Arc = arc;
        s.StopIndex = stop;
        return s;
    }
    const auto leg = static_cast<std::size_t>(m_phaseLeg[p]);
    // Ticks since the run began. On a leg of 1000 ticks, 200 ticks into the return run look up the
    // arc the forward run reaches at 800.
    std::int64_t e = t - m_phaseStart[p];
    // The return run is the forward run played backwards.
    if (dir < 0)
        e = m_legTicks[leg] - e;
    const std::int64_t arc = m_legs[leg].ArcAt(e);
    s.Pos = OffsetPointAt(arc, dir);
    s.YawMr = m_segmentYaw[FindSegment(arc)];
    s.DockCode = 0;
    s.Arc = arc;
    s.StopIndex = -1;
    return s;
}

// At least 1 while the train stands, because the phase found ends after t; -1 while it runs.
std::int64_t TrainKinematics::RemainingDwellTicks(std::int64_t tick) const
{
    const std::int64_t t = Core::FloorMod(tick, m_cycleTicks);
    const std::size_t p = PhaseAt(t);
    return m_phaseStop[p] >= 0 ? PhaseEnd(p) - t : -1;
}

// 0 while the train stands, otherwise the rest of the current run.
std::int64_t TrainKinematics::TicksUntilNextDock(std::int64_t tick) const
{
    const std::int64_t t = Core::FloorMod(tick, m_cycleTicks);
    const std::size_t p = PhaseAt(t);
    return m_phaseStop[p] >= 0 ? 0 : PhaseEnd(p) - t;
}

// Packs the direction into the upper 32 bits and the stop into the lower 32; direction -1 makes
// the whole value negative. A standing train reports the stop it is at.
std::int64_t TrainKinematics::NextStopAt(std::int64_t tick) const
{
    const std::int64_t t = Core::FloorMod(tick, m_cycleTicks);
    const std::size_t p = PhaseAt(t);
    const std::int32_t dir = m_phaseDir[p];
    std::int32_t stop = m_phaseStop[p];
    // Leg k joins stops k and k + 1. On a circular route the last leg thus names the last index,
    // not 0.
    if (stop < 0)
        stop = dir > 0 ? m_phaseLeg[p] + 1 : m_phaseLeg[p];
    const std::uint64_t packed =
        (static_cast<std::uint64_t>(static_cast<std::uint32_t>(dir)) << 32) | static_cast<std::uint32_t>(stop);
    return static_cast<std::int64_t>(packed);
}

// Appends to calls, without clearing it, the dwells at stop that begin no later than horizon ticks
// from now, in order of time. A dwell in progress is included with arrival 0. Inner stops of a
// line appear twice a cycle, once for each direction.
void TrainKinematics::CollectCalls(std::int64_t tick, std::int32_t stop, std::int64_t horizon,
                                   std::vector<StopCall>& calls) const
{
    CheckedStop(stop);
    const auto lastStop = static_cast<std::int32_t>(m_stopArcs.size()) - 1;
    // The last stop of a circular route has no phase, so a request for it is answered with the
    // calls at stop 0.
    const auto canonical = [&](std::int32_t s) { return m_circular && s == lastStop ? 0 : s; };
    const std::int32_t wanted = canonical(stop);
    const std::int64_t t = Core::FloorMod(tick, m_cycleTicks);
    // Phase starts are 128-bit so that a far horizon cannot overflow them.
    std::size_t p = PhaseAt(t);
    __int128 cycleBase = 0;
    // Each leg lasts at least one tick, so cycleBase grows with every round and the loop ends.
    while (true) {
        const __int128 start = cycleBase + m_phaseStart[p];
        if (start - t > horizon)
            break;
        if (m_phaseStop[p] >= 0 && canonical(m_phaseStop[p]) == wanted) {
            const __int128 end = cycleBase + PhaseEnd(p) - t;
            if (end > 0)
                calls.push_back(
                    {SimMath::Saturate(std::max<__int128>(start - t, 0)), SimMath::Saturate(end), m_phaseDir[p]});
        }
        if (++p == m_phaseStart.size()) {
            p = 0;
            cycleBase += m_cycleTicks;
        }
    }
}

// As many trains as fit the cycle at one per dwell plus 1440 ticks, from 1 to 6: a cycle of 22400
// with a dwell of 3600 gives 22400 / 5040 = 4.
std::int32_t TrainKinematics::FleetUnits() const
{
    const std::int64_t units = m_cycleTicks / std::max<std::int64_t>(m_dwellTicks + FleetSpacingTicks, 1);
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(units, 1, MaxFleet));
}

// The distance into the segment is not clamped, so an arc past either end continues the first or
// last segment in a straight line.
FixedPos TrainKinematics::PointAt(std::int64_t arc) const
{
    const std::size_t j = FindSegment(arc);
    const std::int64_t num = SimMath::Saturate(static_cast<__int128>(arc) - m_arcs[j]);
    const std::int64_t len = m_arcs[j + 1] - m_arcs[j];
    return {Lerp(m_pathX[j], m_pathX[j + 1], num, len), Lerp(m_pathY[j], m_pathY[j + 1], num, len),
            Lerp(m_pathZ[j], m_pathZ[j + 1], num, len)};
}

// Clamped, unlike PointAt: an extrapolated normal would change length and direction beyond the
// ends. Halfway from (0, -65536) to (32768, -32768) it is (16384, -49152).
std::pair<std::int64_t, std::int64_t> TrainKinematics::NormalAt(std::size_t j, std::int64_t arc) const
{
    const std::int64_t len = m_arcs[j + 1] - m_arcs[j];
    const std::int64_t num =
        std::clamp<std::int64_t>(SimMath::Saturate(static_cast<__int128>(arc) - m_arcs[j]), 0, len);
    return {Lerp(m_normalX[j], m_normalX[j + 1], num, len), Lerp(m_normalZ[j], m_normalZ[j + 1], num, len)};
}

// Shifts the centre-line point along the normal and leaves Y alone. On a straight run towards +X,
// an offset of 1792 lowers Z by 1792.
FixedPos TrainKinematics::OffsetPointAt(std::int64_t arc, std::int32_t side) const
{
    FixedPos p = PointAt(arc);
    const auto [nx, nz] = NormalAt(FindSegment(arc), arc);
    const std::int64_t lateral = LateralOffsetUnits(arc, side);
    p.X = SimMath::Saturate(static_cast<__int128>(p.X) + nx * lateral / NormalScale);
    p.Z = SimMath::Saturate(static_cast<__int128>(p.Z) + nz * lateral / NormalScale);
    return p;
}

// Signed distance of a track from the centre line. On a line the forward track starts at -1792 and
// crosses to 1792 soon after the start; the return track runs at -1792 and is at 1792 only near
// the far end. Both agree at each terminus, so a train can reverse there without a sideways jump.
std::int64_t TrainKinematics::LateralOffsetUnits(std::int64_t arc, std::int32_t side) const
{
    const std::int32_t sign = SideSign(side);
    if (m_circular || m_lengthUnits < 4)
        return sign * TrackOffset;
    const std::int64_t length = m_lengthUnits;
    // A quarter each for run and ramp keeps a crossover within its half of the route, and a length
    // of at least 4 keeps ramp from being 0 as a divisor.
    const std::int64_t q = length / 4;
    const std::int64_t run = std::min(q, CrossoverRun);
    const std::int64_t ramp = std::min(q, CrossoverRamp);
    const std::int64_t a = std::clamp<std::int64_t>(arc, 0, length);
    if (sign > 0) {
        if (a <= run)
            return -TrackOffset;
        if (a >= run + ramp)
            return TrackOffset;
        // Linear from -1792 to 1792: with run 28672 and ramp 14336, arc 35840 is halfway and gives
        // 0.
        return (a - run) * 2 * TrackOffset / ramp - TrackOffset;
    }
    if (a >= length - run)
        return TrackOffset;
    // The same ramp, measured from length - run - ramp.
    if (a > length - run - ramp)
        return (a + run + ramp - length) * 2 * TrackOffset / ramp - TrackOffset;
    return -TrackOffset;
}

// Only the sign of the track's offset counts here, and offsetVoxels sets the distance from the
// centre line. At a terminus of a line both sides therefore give the same point.
FixedPos TrainKinematics::PlatformPointAt(std::int32_t stop, std::int32_t side, std::int32_t offsetVoxels) const
{
    const std::int64_t arc = m_stopArcs[CheckedStop(stop)];
    FixedPos p = PointAt(arc);
    const auto [nx, nz] = NormalAt(FindSegment(arc), arc);
    const std::int32_t sign = Sign(LateralOffsetUnits(arc, side));
    const __int128 reach = static_cast<__int128>(sign) * offsetVoxels * 256;
    p.X = SimMath::Saturate(p.X + nx * reach / NormalScale);
    p.Z = SimMath::Saturate(p.Z + nz * reach / NormalScale);
    return p;
}

// The cross product tells on which flank of the segment the normal points, and the track's offset
// then keeps or flips that. Towards +X the normal is (0, -65536) and the cross product negative,
// so an offset of 1792 gives -1 and one of -1792 gives 1.
std::int32_t TrainKinematics::PlatformFlankSign(std::int32_t stop, std::int32_t side) const
{
    const std::int64_t arc = m_stopArcs[CheckedStop(stop)];
    const std::size_t j = FindSegment(arc);
    const auto [nx, nz] = NormalAt(j, arc);
    const __int128 cross = static_cast<__int128>(m_pathX[j + 1] - m_pathX[j]) * nz -
                           static_cast<__int128>(m_pathZ[j + 1] - m_pathZ[j]) * nx;
    // A vertical segment has no horizontal direction and so no flank.
    if (cross == 0)
        return 0;
    return Sign(cross) * (LateralOffsetUnits(arc, side) < 0 ? -1 : 1);
}

} // namespace Kestrelmoor::Simulation
