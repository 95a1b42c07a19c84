/*
 * Turns a closed line and a vehicle profile into a timetable and answers where the vehicle is at a
 * tick. The constructor runs in a fixed order, since later stages read the vectors of earlier
 * ones: waypoints become cumulative arcs, stops become arcs and legs, legs become ticks, and ticks
 * give the cycle and the fleet size. The queries are const: Sample reduces the tick to one cycle,
 * walks through dwells and legs, and passes the arc to PointAt and YawAt, which both look up its
 * segment with FindSegment.
 */
#include "simulation/LoopKinematics.hpp"

#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "core/Errors.hpp"
#include "core/IntMath.hpp"
#include "simulation/ChordMath.hpp"
#include "simulation/SimMath.hpp"

namespace Kestrelmoor::Simulation {

namespace {

constexpr std::int64_t DirectionScale = 65536;
constexpr std::int64_t FleetSpacingTicks = 1440;
constexpr std::int64_t MaxFleetCap = 6;

[[noreturn]] void LineError(const std::string& message)
{
    throw Core::ArgumentError(message, "line");
}

// Rounds up for num >= 0 and den > 0: 7 / 3 becomes 9 / 3 = 3.
std::int64_t CeilDiv(__int128 num, std::int64_t den)
{
    return static_cast<std::int64_t>((num + den - 1) / den);
}

} // namespace

LoopKinematics::LoopKinematics(const TransitLine& line, const VehicleProfile& profile) : m_profile(profile)
{
    static const std::vector<Core::Worlds::VoxelCoord> NoWaypoints;
    static const std::vector<TransitStop> NoStops;
    // A null list counts as empty, so it fails the size checks below instead of being
    // dereferenced.
    const auto& waypoints = line.Waypoints ? *line.Waypoints : NoWaypoints;
    const auto& stops = line.Stops ? *line.Stops : NoStops;
    if (waypoints.size() < 3)
        LineError("A loop needs at least three waypoints.");
    if (stops.empty())
        LineError("A loop needs at least one stop.");
    if (profile.CruiseVoxelsPerSecond < 1 || profile.DwellSeconds < 0 || profile.EaseVoxels < 0 ||
        profile.CurveVoxelsPerSecond < 0)
        throw Core::ArgumentError("Vehicle profile speeds must be positive and its times not negative.", "profile");
    for (const auto& w : waypoints)
        if (!SimMath::InPathRange(w))
            LineError("Loop waypoints must lie within 2^32 voxels of the origin.");

    m_cruiseUnits = static_cast<std::int64_t>(profile.CruiseVoxelsPerSecond) * SimMath::UnitsPerVoxel;
    m_dwellTicks = static_cast<std::int64_t>(profile.DwellSeconds) * SimMath::TicksPerSecond;

    // Entry n repeats waypoint 0: the closing step is the last segment.
    const std::size_t n = waypoints.size();
    for (std::size_t i = 0; i <= n; ++i) {
        const FixedPos p = SimMath::ToFixed(waypoints[i % n]);
        std::int64_t arc = 0;
        if (i > 0) {
            const std::int64_t len =
                ChordMath::IntLength(p.X - m_pathX.back(), p.Y - m_pathY.back(), p.Z - m_pathZ.back());
            if (__builtin_add_overflow(m_arcs.back(), len, &arc))
                LineError("Loop is too long.");
        }
        m_pathX.push_back(p.X);
        m_pathY.push_back(p.Y);
        m_pathZ.push_back(p.Z);
        m_arcs.push_back(arc);
    }
    // Headings are asked on every sample: one per segment, computed once.
    for (std::size_t j = 0; j < n; ++j)
        m_segmentYaw.push_back(SimMath::YawMr(static_cast<double>(m_pathX[j + 1] - m_pathX[j]),
                                              static_cast<double>(m_pathZ[j + 1] - m_pathZ[j])));
    // WrapArc takes arcs modulo this length, so zero has to be refused.
    m_loopUnits = m_arcs[n];
    if (m_loopUnits == 0)
        LineError("Loop waypoints are all coincident.");

    for (std::size_t j = 0; j < stops.size(); ++j) {
        const std::int32_t w = stops[j].WaypointIndex;
        if (w < 0 || static_cast<std::size_t>(w) >= n)
            LineError(fmt::format("Stop {} references waypoint {} of {}.", j, w, n));
        m_stopArcs.push_back(m_arcs[static_cast<std::size_t>(w)]);
        // Compares arcs rather than waypoint indices, so two stops on coincident neighbouring
        // waypoints are refused as well.
        if (j > 0 && m_stopArcs[j - 1] >= m_stopArcs[j])
            LineError("Stops must be strictly ascending along the loop.");
    }

    const std::int64_t maxEase = static_cast<std::int64_t>(profile.EaseVoxels) * SimMath::UnitsPerVoxel;
    for (std::size_t k = 0; k < m_stopArcs.size(); ++k) {
        // The last leg closes the loop: stops at 100 and 700 on a loop of 1000 give legs of 600
        // and 400. A single stop gets the whole loop as its leg.
        const std::int64_t next = k + 1 < m_stopArcs.size() ? m_stopArcs[k + 1] : m_stopArcs[0] + m_loopUnits;
        const std::int64_t leg = next - m_stopArcs[k];
        // Half a leg at most, so that speeding up and slowing down never overlap; EasedDistance
        // relies on 2 * ease <= leg.
        const std::int64_t ease = std::min(leg / 2, maxEase);
        // A ramp averages half the cruise speed, so its ease distance costs 2 * ease of cruising;
        // the two ramps together add 2 * ease to the leg.
        const std::int64_t eased = leg + 2 * ease;
        m_legUnits.push_back(leg);
        m_easeUnits.push_back(ease);
        m_easedUnits.push_back(eased);
        // Rounded up, so that the leg is not cut off before the run reaches the stop. The minimum
        // of one tick also covers a zero-length last leg, between stops on coincident last and
        // first waypoints.
        m_legTicks.push_back(
            std::max<std::int64_t>(CeilDiv(static_cast<__int128>(eased) * SimMath::TicksPerSecond, m_cruiseUnits), 1));
    }

    // The envelope needs the arcs, stops and legs from above, and its times have to replace the
    // eased ones before the cycle is summed. A corner speed of 0 takes this branch too and is
    // raised to 1 unit a second.
    if (profile.CurveVoxelsPerSecond < profile.CruiseVoxelsPerSecond) {
        BuildCurveEnvelope();
        for (std::size_t k = 0; k < m_legTicks.size(); ++k)
            m_legTicks[k] = m_envelopes[k].TotalTicks();
    }

    for (const std::int64_t legTicks : m_legTicks)
        if (__builtin_add_overflow(m_cycleTicks, m_dwellTicks, &m_cycleTicks) ||
            __builtin_add_overflow(m_cycleTicks, legTicks, &m_cycleTicks))
            LineError("Loop is too long.");

    std::int64_t fleet = profile.MinFleet;
    if (profile.HeadwaySeconds > 0) {
        // Cycle 14400, dwell 1200 and headway 4800 ticks give a cap of 14400 / 2640 = 5 and a need
        // of 3, hence 3 vehicles if MinFleet is 1. A headway of 480 needs 30 and is cut to 5. A
        // MinFleet above the cap overrides it.
        const std::int64_t cap = std::clamp<std::int64_t>(
            m_cycleTicks / std::max<std::int64_t>(m_dwellTicks + FleetSpacingTicks, 1), 1, MaxFleetCap);
        const std::int64_t hi = std::max<std::int64_t>(profile.MinFleet, cap);
        const std::int64_t headwayTicks = static_cast<std::int64_t>(profile.HeadwaySeconds) * SimMath::TicksPerSecond;
        const std::int64_t need = std::max<std::int64_t>(profile.MinFleet, CeilDiv(m_cycleTicks, headwayTicks));
        fleet = std::clamp<std::int64_t>(need, 1, hi);
    }
    m_fleetUnits = static_cast<std::int32_t>(fleet);
}

void LoopKinematics::BuildCurveEnvelope()
{
    const std::int64_t vmax = m_cruiseUnits;
    const std::int64_t vcurve =
        std::clamp<std::int64_t>(static_cast<std::int64_t>(m_profile.CurveVoxelsPerSecond) * 256, 1, vmax);
    // The acceleration that reaches cruise speed within the ease distance.
    const std::int64_t easeUnits = std::max<std::int64_t>(static_cast<std::int64_t>(m_profile.EaseVoxels) * 256, 1);
    // Follows from v * v = 2 * a * d: a cruise speed of 2560 units a second and an ease of 2560
    // units give 2560 * 2560 / 5120 = 1280.
    const std::int64_t acc = std::max<std::int64_t>(1, SimMath::MulDiv(vmax, vmax, 2 * easeUnits));

    // Horizontal directions of the n segments (scale 65536); a vertical one keeps the previous.
    const std::size_t n = m_arcs.size() - 1;
    std::vector<std::int64_t> dirX(n);
    std::vector<std::int64_t> dirZ(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::int64_t dx = m_pathX[i + 1] - m_pathX[i];
        const std::int64_t dz = m_pathZ[i + 1] - m_pathZ[i];
        const std::int64_t h = ChordMath::IntLength(dx, 0, dz);
        if (h == 0) {
            dirX[i] = i > 0 ? dirX[i - 1] : DirectionScale;
            dirZ[i] = i > 0 ? dirZ[i - 1] : 0;
        } else {
            dirX[i] = dx * DirectionScale / h;
            dirZ[i] = dz * DirectionScale / h;
        }
    }
    // Corner limits: cruise on the straight, the curve speed at a right angle or sharper.
    std::vector<std::int64_t> limit(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Corner i lies where segment i begins, so corner 0 joins the closing segment to the
        // first.
        const std::size_t before = i == 0 ? n - 1 : i - 1;
        // The dot product is the cosine of the turn times 2^32. With cruise 2560 and curve speed
        // 768, a 45 degree turn keeps about 0.707 of the 1792 between them and allows 2035.
        const std::int64_t dot = std::max<std::int64_t>(dirX[before] * dirX[i] + dirZ[before] * dirZ[i], 0);
        limit[i] =
            static_cast<std::int64_t>(static_cast<__int128>(vmax - vcurve) * dot / (std::int64_t{1} << 32)) + vcurve;
    }

    const auto fill = [vmax](std::int64_t) { return vmax; };
    m_envelopes.resize(m_stopArcs.size());
    for (std::size_t k = 0; k < m_stopArcs.size(); ++k) {
        const std::int64_t s0 = m_stopArcs[k];
        const std::int64_t length = m_legUnits[k];
        SpeedProfile& envelope = m_envelopes[k];
        envelope.AddNode(0, 0, fill);
        // Twice round the loop, so that a leg running past waypoint 0 meets its corners too.
        for (std::int64_t lap = 0; lap < 2; ++lap)
            for (std::size_t i = 0; i < n; ++i) {
                // On a loop of 1000, a leg from 700 to 1100 meets the corner at arc 50 as 1050,
                // which becomes a node at 350. The strict comparisons below leave out corners at
                // the stops themselves, where the speed is 0.
                const std::int64_t a = m_arcs[i] + lap * m_loopUnits;
                if (a > s0 && a < s0 + length)
                    envelope.AddNode(a - s0, limit[i], fill);
            }
        envelope.AddNode(length, 0, fill);
        envelope.LimitAcceleration(2 * acc);
        envelope.ComputeTicks();
    }
}

// The pieces meet without a jump in place: with leg 1000, ease 200 and eased 1400, s = 200 gives
// 40000 / 800 = 50, s = 400 gives 200, s = 1000 gives 800 and s = 1200 gives 1000 - 50 = 950.
std::int64_t LoopKinematics::EasedDistance(std::int64_t s, std::int64_t leg, std::int64_t ease, std::int64_t eased)
{
    if (s <= 0)
        return 0;
    if (s >= eased)
        return leg;
    // Without a ramp the quadratic pieces below would divide by zero.
    if (ease == 0)
        return std::min(s, leg);
    if (s <= 2 * ease)
        return static_cast<std::int64_t>(static_cast<__int128>(s) * s / (4 * ease));
    if (s < leg)
        return s - ease;
    const __int128 left = eased - s;
    return leg - static_cast<std::int64_t>(left * left / (4 * ease));
}

std::int64_t LoopKinematics::EnvelopeArcAtTicks(std::size_t leg, std::int64_t ticks) const
{
    return m_envelopes.at(leg).ArcAt(ticks);
}

LoopSample LoopKinematics::Sample(std::int64_t tick) const
{
    // Dwell 240 and legs of 500 and 300 make a cycle of 1280. Tick 800 leaves 560 after the first
    // dwell and 60 after the first leg, so the vehicle stands at stop 1.
    std::int64_t t = Core::FloorMod(tick, m_cycleTicks);
    for (std::size_t i = 0; i < m_stopArcs.size(); ++i) {
        if (t < m_dwellTicks) {
            const std::int64_t arc = m_stopArcs[i];
            const auto stop = static_cast<std::int32_t>(i);
            return {arc, stop, YawAt(arc, stop), PointAt(arc)};
        }
        t -= m_dwellTicks;
        if (t < m_legTicks[i]) {
            const std::int64_t d = HasEnvelope()
                                       ? m_envelopes[i].ArcAt(t)
                                       : EasedDistance(SimMath::MulDiv(t, m_cruiseUnits, SimMath::TicksPerSecond),
                                                       m_legUnits[i], m_easeUnits[i], m_easedUnits[i]);
            // Only the leg from the last stop can run past the end of the loop: 700 + 350 on a
            // loop of 1000 becomes 50.
            std::int64_t arc = m_stopArcs[i] + d;
            if (arc >= m_loopUnits)
                arc -= m_loopUnits;
            return {arc, -1, YawAt(arc, -1), PointAt(arc)};
        }
        t -= m_legTicks[i];
    }
    // Unreachable: the cycle is the sum of every dwell and leg.
    return {m_stopArcs[0], 0, YawAt(m_stopArcs[0], 0), PointAt(m_stopArcs[0])};
}

std::int64_t LoopKinematics::WrapArc(std::int64_t arc) const
{
    return Core::FloorMod(arc, m_loopUnits);
}

std::size_t LoopKinematics::FindSegment(std::int64_t a) const
{
    // Expects a wrapped arc. The search leaves out the closing entry, so j + 1 stays a valid
    // index; with arcs 0, 100, 100, 250, a = 100 gives segment 2 and skips the empty one.
    const std::size_t n = m_arcs.size() - 1;
    auto j =
        static_cast<std::size_t>(std::upper_bound(m_arcs.begin(), m_arcs.begin() + static_cast<std::ptrdiff_t>(n), a) -
                                 m_arcs.begin()) -
        1;
    while (j + 1 < n && m_arcs[j + 1] == m_arcs[j])
        ++j;
    return j;
}

FixedPos LoopKinematics::PointAt(std::int64_t arc) const
{
    const std::int64_t a = WrapArc(arc);
    const std::size_t j = FindSegment(a);
    const std::int64_t len = m_arcs[j + 1] - m_arcs[j];
    if (len == 0)
        return {m_pathX[j], m_pathY[j], m_pathZ[j]};
    const std::int64_t num = a - m_arcs[j];
    const auto lerp = [&](const std::vector<std::int64_t>& axis) {
        // The product of two distances can exceed 64 bits, hence the 128-bit step before the
        // division.
        return axis[j] + static_cast<std::int64_t>(static_cast<__int128>(axis[j + 1] - axis[j]) * num / len);
    };
    return {lerp(m_pathX), lerp(m_pathY), lerp(m_pathZ)};
}

std::uint16_t LoopKinematics::YawAt(std::int64_t arc, std::int32_t stop) const
{
    // On a waypoint FindSegment returns the segment that starts there, which is the way out.
    const std::int64_t a = WrapArc(arc);
    std::size_t j = FindSegment(a);
    if (stop >= 0 && a == m_arcs[j + 1])
        j = (j + 1) % (m_arcs.size() - 1);
    return m_segmentYaw[j];
}

std::int64_t LoopKinematics::DwellStartOffsetTicks(std::int32_t stop) const
{
    if (stop <= 0)
        return 0;
    if (static_cast<std::size_t>(stop) >= m_stopArcs.size())
        throw Core::ArgumentOutOfRangeError("Stop index is outside the line's stops.", "stop", stop);
    // Adds up dwell and leg in the order Sample spends them: dwell 240 and a first leg of 500 put
    // stop 1 at 740.
    std::int64_t offset = 0;
    for (std::size_t k = 0; k < static_cast<std::size_t>(stop); ++k)
        offset += m_dwellTicks + m_legTicks[k];
    return offset;
}

std::int64_t LoopKinematics::RemainingDwellTicks(std::int64_t tick) const
{
    std::int64_t t = Core::FloorMod(tick, m_cycleTicks);
    for (std::size_t i = 0; i < m_stopArcs.size(); ++i) {
        if (t < m_dwellTicks)
            return m_dwellTicks - t;
        // A negative rest means the tick fell within this leg: 300 - (240 + 500) is below zero.
        t -= m_dwellTicks + m_legTicks[i];
        if (t < 0)
            return -1;
    }
    return -1;
}

} // namespace Kestrelmoor::Simulation
