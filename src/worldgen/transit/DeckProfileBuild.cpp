/*
 * Computes a route's deck levels at samples 64 voxels apart. LaySamples, SurveyGround, DigTunnels
 * and FixInputs prepare the shared per-sample arrays in that order. Run then makes attempts: each
 * restores the saved requirements, limits them by a cone that rises from the hubs and stops, forms
 * groups of samples that move together, and raises the levels in repeated passes. CorrectEnds
 * measures how far ends and stops came out too high and lowers their part of the cone for the next
 * attempt. Result turns the last levels into a profile.
 */
#include "worldgen/transit/DeckProfileBuild.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <deque>
#include <stdexcept>
#include <utility>

#include <fmt/format.h>

#include "core/RecordText.hpp"
#include "worldgen/seams/SharedWork.hpp"

namespace Kestrelmoor::WorldGen::Transit {

namespace {

// The footprint of a sample: along offsets (outer) and cross offsets (inner).
constexpr std::array<std::int64_t, 5> ProfileAlongOffsets{-32, -16, 0, 16, 32};
// With both ends included this spans 28 voxels across the track, so a sample reads 5 x 3 = 15
// columns.
constexpr std::array<std::int64_t, 3> ProfileCrossOffsets{-14, 0, 13};
// Where RoadRunsAlong looks across the track, and along it.
constexpr std::array<std::int64_t, 5> ProfileRoadCross{-22, -14, 0, 13, 21};
constexpr std::array<std::int64_t, 3> ProfileRoadAlong{-32, 0, 32};
constexpr std::int64_t ProfileFieldShift = 10;
constexpr std::int64_t ProfileTownField = 640;
constexpr std::int32_t ProfileWaterClearance = 16;
// The windows and run lengths count samples, while the constants named Reach are voxels along a
// leg. This window of 96 samples covers 6144 voxels on each side.
constexpr std::int64_t ProfileTunnelWindow = 96;
constexpr std::int32_t ProfileTunnelDepth = 12;
constexpr std::int32_t ProfileTunnelRoadDepth = 27;
constexpr std::size_t ProfileTunnelRoadRun = 6;
constexpr std::int64_t ProfileValleyWindow = 24;
constexpr std::int32_t ProfileRunPeriod = 32;
constexpr std::int32_t ProfileRunLength = 24;
constexpr std::int32_t ProfileStopConeSamples = 3;
constexpr std::int32_t ProfileConePasses = 4;
constexpr std::int32_t ProfileSolverPasses = 8;
constexpr std::int32_t ProfileSmoothingPasses = 48;
constexpr std::int64_t ProfileDipReach = 140;
constexpr std::int32_t ProfileRoadGap = 16;
constexpr std::int64_t ProfileCornerArcReach = 64;
constexpr std::int64_t ProfileCornerReach = 128;
constexpr std::int64_t ProfileNoClearanceReach = 431;
constexpr std::int64_t ProfileClimbReach = 1967;
constexpr std::int64_t ProfileClimbLevelRun = 367;
constexpr std::int32_t ProfileTraceHalf = 16;
// Ground samples surveyed together as one shared item.
constexpr std::size_t SurveyRun = 16;

const char* ProfileFlag(char v)
{
    return v ? "True" : "False";
}

} // namespace

std::string ProfileSample::ToString() const
{
    return Core::RecordText("ProfileSample").Field("Along", Along).Field("X", X).Field("Z", Z).Field("Leg", Leg).Str();
}

// ---- Windows.

std::vector<std::int32_t> ProfileWindow::Slide(std::span<const std::int32_t> values, std::int64_t before,
                                               std::int64_t after, bool maximum)
{
    const std::int64_t n = static_cast<std::int64_t>(values.size());
    std::vector<std::int32_t> out(values.size());
    // Ties count as better, so of two equal values the newer index stays; it also leaves the
    // window later.
    const auto better = [maximum](std::int32_t a, std::int32_t b) { return maximum ? a >= b : a <= b; };
    // Indices whose values strictly lose to every later one are dropped: the front is the extreme.
    std::deque<std::int64_t> window;
    std::int64_t next = 0;
    for (std::int64_t i = 0; i < n; ++i) {
        const std::int64_t hi = std::min(i + after, n - 1);
        // The position carries over from one sample to the next, so each index enters the window
        // once and the work does not grow with the window's width.
        for (; next <= hi; ++next) {
            while (!window.empty() &&
                   better(values[static_cast<std::size_t>(next)], values[static_cast<std::size_t>(window.back())]))
                window.pop_back();
            window.push_back(next);
        }
        // The newest index is at least i, so the window cannot run empty here. For the values 3,
        // 1, 2 with one sample before, none after and the maximum wanted, the result is 3, 3, 2.
        while (window.front() < i - before)
            window.pop_front();
        out[static_cast<std::size_t>(i)] = values[static_cast<std::size_t>(window.front())];
    }
    return out;
}

std::vector<std::int32_t> ProfileWindow::Scan(std::span<const std::int32_t> values, std::int64_t before,
                                              std::int64_t after, bool maximum)
{
    const std::int64_t n = static_cast<std::int64_t>(values.size());
    std::vector<std::int32_t> out(values.size());
    for (std::int64_t i = 0; i < n; ++i) {
        const std::int64_t lo = std::max(i - before, std::int64_t{0}), hi = std::min(i + after, n - 1);
        // Reads the whole window again for each sample. The result equals that of Slide, but the
        // cost grows with the width.
        std::int32_t v = values[static_cast<std::size_t>(lo)];
        for (std::int64_t k = lo + 1; k <= hi; ++k)
            v = maximum ? std::max(v, values[static_cast<std::size_t>(k)])
                        : std::min(v, values[static_cast<std::size_t>(k)]);
        out[static_cast<std::size_t>(i)] = v;
    }
    return out;
}

// ---- Pieces without state.

bool DeckProfileWork::EndFix::Apply(std::int32_t excess)
{
    // Corrections go on while the excess shrinks. If excesses of 10 and 4 were accepted, Adjust
    // has grown by 14; a following 4 or more takes the last 4 back and freezes the fix.
    if (excess < LastExcess) {
        Adjust += excess;
        LastStep = excess;
        LastExcess = excess;
    } else {
        Adjust -= LastStep;
        Frozen = true;
    }
    // Taking a step back also counts as a change, because the current levels were solved with the
    // step still in place and need another attempt.
    return true;
}

void DeckProfileWork::MergeGroup(std::vector<std::int32_t>& grp, std::int32_t from, std::int32_t to)
{
    // The ids are passed by value for a reason: JoinGroup hands in an element of this very vector,
    // and a reference to it would change in the middle of the replacement.
    std::replace(grp.begin(), grp.end(), from, to);
}

void DeckProfileWork::DemoteShortRuns(std::vector<char>& flags, const std::vector<char>& guard, bool value,
                                      std::int32_t minLength)
{
    const std::size_t n = flags.size();
    for (std::size_t i = 0; i < n;) {
        if (static_cast<bool>(flags[i]) != value) {
            ++i;
            continue;
        }
        std::size_t j = i;
        bool guarded = false;
        // One guarded sample is enough to keep the whole run.
        for (; j < n && static_cast<bool>(flags[j]) == value; ++j)
            guarded = guarded || guard[j];
        // With a minimum of 4, an unguarded run of three samples flips to the opposite flag and so
        // joins its neighbours. Runs cut off by the ends of the route are judged by the same
        // length.
        if (static_cast<std::int64_t>(j - i) < minLength && !guarded)
            std::fill(flags.begin() + static_cast<std::ptrdiff_t>(i), flags.begin() + static_cast<std::ptrdiff_t>(j),
                      static_cast<char>(!value));
        i = j;
    }
}

bool DeckProfileWork::RoadCrossesNear(const ProfileGround& ground, const RouteLeg& leg, std::int64_t x, std::int64_t z)
{
    // Looks along the centre line only, up to 32 voxels either way.
    for (const std::int64_t o : ProfileAlongOffsets)
        if (ground.Road(leg.AlongX ? x + o : x, leg.AlongX ? z : z + o) != 0)
            return true;
    return false;
}

bool DeckProfileWork::RoadRunsAlong(const ProfileGround& ground, const RouteLeg& leg, std::int64_t x, std::int64_t z)
{
    for (const std::int64_t c : ProfileRoadCross) {
        // The same cross offset needs road at all three points, 64 voxels from first to last, so a
        // street that merely crosses the track at one of them does not count.
        bool all = true;
        for (const std::int64_t a : ProfileRoadAlong) {
            if (ground.Road(leg.AlongX ? x + a : x + c, leg.AlongX ? z + c : z + a) == 0) {
                all = false;
                break;
            }
        }
        if (all)
            return true;
    }
    return false;
}

bool DeckProfileWork::ClearanceNeeded(std::int64_t d, std::int32_t otherLevel, std::int32_t hub)
{
    if (d <= ProfileNoClearanceReach)
        return false;
    // The deck is taken to stay level for 367 voxels and then climb Grade per full 64 voxels: at d
    // = 559 that is (559 - 367) / 64 = 3 steps. The near limit of 431 is the distance of the first
    // step.
    const std::int64_t climb = Grade * (std::max(d - ProfileClimbLevelRun, std::int64_t{0}) / 64);
    // Clearance is waived when the climb from the hub cannot reach the other level plus Clearance.
    // Beyond 1967 voxels it is required whatever the levels are.
    return !(d <= ProfileClimbReach && climb < std::int64_t{otherLevel} + Clearance - hub);
}

// ---- Construction.

DeckProfileWork::DeckProfileWork(const RouteGeom& geom, std::vector<RouteStop> stops, std::optional<RouteArc> arc,
                                 const ProfileGround& ground)
    : Geom(geom),
      Stops(std::move(stops)),
      Arc(arc),
      Ground(ground)
{}

bool DeckProfileWork::NearF(std::int32_t i, std::int64_t reach) const
{
    const ProfileSample& s = Samples[static_cast<std::size_t>(i)];
    // The leg must match first, since Along on another leg may be measured on the other axis. On a
    // route with one leg both ends test the same samples.
    return s.Leg == 0 && std::abs(s.Along - AnchorF) <= reach;
}

bool DeckProfileWork::NearS(std::int32_t i, std::int64_t reach) const
{
    const ProfileSample& s = Samples[static_cast<std::size_t>(i)];
    return s.Leg == LastLeg && std::abs(s.Along - AnchorS) <= reach;
}

bool DeckProfileWork::Excluded(std::int32_t i) const
{
    if (StatProt[static_cast<std::size_t>(i)] || NearF(i, StationReach) || NearS(i, StationReach))
        return true;
    const ProfileSample& s = Samples[static_cast<std::size_t>(i)];
    return std::any_of(Stops.begin(), Stops.end(), [&s](const RouteStop& stop) {
        return stop.Leg == s.Leg && std::abs(s.Along - stop.Along) <= StopClearReach;
    });
}

bool DeckProfileWork::CornerSample(std::int32_t i) const
{
    const ProfileSample& s = Samples[static_cast<std::size_t>(i)];
    if (Arc) {
        // With an arc, a sample belongs to the corner when it lies past it or within 64 voxels of
        // the leg's tangent point. Without one, the range is 128 voxels around the point where the
        // legs meet. Callers ask only on routes with two legs.
        const std::int64_t tangent = s.Leg == 0 ? Arc->CenterX() : Arc->CenterZ();
        return Arc->BeyondCorner(s.Leg, s.Along) || std::abs(s.Along - tangent) <= ProfileCornerArcReach;
    }
    const std::int64_t corner = s.Leg == 0 ? Geom.S.AnchorX : Geom.F.AnchorZ;
    return std::abs(s.Along - corner) <= ProfileCornerReach;
}

bool DeckProfileWork::CrossesNear(std::int32_t i) const
{
    signed char& known = m_crossesNear[static_cast<std::size_t>(i)];
    // A negative entry means not asked yet, so the road lookups run once per sample. The entry is
    // written without a lock, so two threads must not ask for the same sample at once.
    if (known < 0) {
        const ProfileSample& s = Samples[static_cast<std::size_t>(i)];
        known = RoadCrossesNear(Ground, Geom.Leg(s.Leg), s.X, s.Z) ? 1 : 0;
    }
    return known == 1;
}

void DeckProfileWork::LaySamples()
{
    const std::int32_t legs = Geom.LegCount();
    LastLeg = legs - 1;
    const RouteLeg& first = Geom.Leg(0);
    const RouteLeg& last = Geom.Leg(LastLeg);
    AnchorF = first.AlongX ? Geom.F.AnchorX : Geom.F.AnchorZ;
    AnchorS = last.AlongX ? Geom.S.AnchorX : Geom.S.AnchorZ;
    Samples.clear();
    LegBase.assign(static_cast<std::size_t>(legs), 0);
    LegCount.assign(static_cast<std::size_t>(legs), 0);
    for (std::int32_t m = 0; m < legs; ++m) {
        const RouteLeg& leg = Geom.Leg(m);
        // The start rounds down and the end rounds up, so the samples enclose the leg: from 100 to
        // 300 gives base 1 and end 5, which is 5 samples from 64 to 320.
        const std::int64_t base = leg.A0 >> 6, end = (leg.A1 + 63) >> 6;
        LegBase[static_cast<std::size_t>(m)] = base;
        LegCount[static_cast<std::size_t>(m)] = end - base + 1;
        const std::int64_t a = m == 0 ? AnchorF : (leg.AlongX ? Geom.S.AnchorX : Geom.S.AnchorZ);
        const std::int64_t toBase = std::abs(a - 64 * base), toEnd = std::abs(a - 64 * end);
        // The first leg starts at its end nearer to F, and a later leg finishes at its end nearer
        // to S. The samples therefore run from F to S, which the passes comparing neighbours i - 1
        // and i + 1 rely on.
        const bool forward = m == 0 ? toBase <= toEnd : toBase > toEnd;
        for (std::int64_t k = 0; k <= end - base; ++k) {
            const std::int64_t v = forward ? base + k : end - k;
            const std::int64_t along = 64 * v;
            Samples.push_back(
                {along, leg.AlongX ? along : leg.Cross, leg.AlongX ? leg.Cross : along, static_cast<std::int32_t>(m)});
        }
    }
    const std::size_t n = Samples.size();
    m_crossesNear.assign(n, -1);
}

void DeckProfileWork::SurveyGround()
{
    const std::size_t n = Samples.size();
    Req.assign(n, 0);
    GReq.assign(n, 0);
    CentreGround.assign(n, 0);
    WOnly.assign(n, None32);
    // The flags Elev and Prot are bytes, so threads can write neighbouring samples at the same
    // time; packed bits would not allow that.
    Elev.assign(n, 0);
    Prot.assign(n, 0);
    RoadAlong.assign(n, 0);
    StatProt.assign(n, 0);
    // Every sample writes only its own slots; the order of the samples does not matter, so runs of
    // samples are shared with the threads waiting for this profile.
    const auto survey = [this](std::size_t i) {
        const ProfileSample& s = Samples[i];
        const RouteLeg& leg = Geom.Leg(s.Leg);
        std::int32_t ground = None32, centre = None32, water = None32;
        for (const std::int64_t a : ProfileAlongOffsets) {
            for (const std::int64_t c : ProfileCrossOffsets) {
                const auto col = Ground.Column(leg.AlongX ? s.X + a : s.X + c, leg.AlongX ? s.Z + c : s.Z + a);
                ground = std::max(ground, col.Ground);
                // The ground under the centre line is kept apart because it later decides how much
                // cover a sunk deck has.
                if (c == 0)
                    centre = std::max(centre, col.Ground);
                // Water counts only where it stands above the ground. A surface at 62 over ground
                // at 50 asks for a level of 62 + 16 = 78.
                if (col.WaterY != Outdoor::ColumnSample::NoWater && col.WaterY > col.Ground)
                    water = std::max(water, col.WaterY + ProfileWaterClearance);
            }
        }
        GReq[i] = ground;
        CentreGround[i] = centre;
        WOnly[i] = water;
        Req[i] = std::max(ground, water);

        const auto si = static_cast<std::int32_t>(i);
        const std::int64_t field = Ground.Field(s.X >> ProfileFieldShift, s.Z >> ProfileFieldShift);
        const bool nearEnd = NearF(si, EndReach) || NearS(si, EndReach);
        const bool town = field >= ProfileTownField;
        // The road test runs only for samples that are neither near an end nor in a town, so
        // RoadAlong stays false for those even on a street.
        const bool roadAlong = !nearEnd && !town && RoadRunsAlong(Ground, leg, s.X, s.Z);
        const bool nearStop = std::any_of(Stops.begin(), Stops.end(), [&s](const RouteStop& stop) {
            return stop.Leg == s.Leg && std::abs(s.Along - stop.Along) <= StopReach;
        });
        RoadAlong[i] = roadAlong;
        // Prot holds for ends, stops and stretches along a road, whereas StatProt leaves the roads
        // out. That difference lets DigTunnels sink a road stretch but not a station.
        Prot[i] = nearEnd || roadAlong || nearStop;
        StatProt[i] = nearStop || nearEnd;
        Elev[i] = roadAlong || nearEnd || town;
    };
    // Rounds up, so a last partial run is surveyed too: 33 samples make 3 runs, the last with a
    // single sample.
    const std::size_t runs = (n + SurveyRun - 1) / SurveyRun;
    Seams::SharedWork::ForEach(runs, [&](std::size_t run) {
        for (std::size_t i = run * SurveyRun; i < std::min(n, (run + 1) * SurveyRun); ++i)
            survey(i);
    });
}

void DeckProfileWork::DigTunnels()
{
    const std::size_t n = Samples.size();
    const std::vector<std::int32_t> lowest =
        ProfileWindow::Slide(GReq, ProfileTunnelWindow, ProfileTunnelWindow, false);
    m_tunnelCap.assign(n, 0);
    for (std::size_t i = 0; i < n; ++i)
        m_tunnelCap[i] = std::max(lowest[i] + ProfileTunnelDepth, WOnly[i]);
    // Under open ground.
    for (std::size_t i = 0; i < n; ++i) {
        if (Elev[i] || Prot[i])
            continue;
        const std::int32_t t = m_tunnelCap[i];
        if (t >= Req[i])
            continue;
        // Where a road crosses, a deck with no more than Clearance of ground above it would cut
        // into the road, so the sample keeps its level.
        if (CentreGround[i] - t <= Clearance && CrossesNear(static_cast<std::int32_t>(i)))
            continue;
        Req[i] = t;
    }
    // Under roads: a whole road-running stretch sinks, or none of it.
    for (std::size_t i = 0; i < n;) {
        if (!RoadAlong[i] || StatProt[i]) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < n && RoadAlong[j] && !StatProt[j])
            ++j;
        if (j - i >= ProfileTunnelRoadRun) {
            bool deep = true;
            // Every sample of the stretch must gain depth and keep at least 27 of cover, and the
            // stretch needs six samples. One that fails keeps the whole stretch at the surface.
            for (std::size_t k = i; k < j && deep; ++k)
                deep = m_tunnelCap[k] < Req[k] && CentreGround[k] - m_tunnelCap[k] >= ProfileTunnelRoadDepth;
            if (deep)
                for (std::size_t k = i; k < j; ++k) {
                    // From here on these samples no longer guard a run when SmoothElevation
                    // removes the short ones.
                    Prot[k] = 0;
                    Req[k] = m_tunnelCap[k];
                }
        }
        i = j;
    }
}

void DeckProfileWork::FixInputs(std::int32_t hubF, std::int32_t hubS, std::vector<std::int32_t> stopLevels)
{
    // Levels and stops are paired by index throughout, so a different count could not be used.
    if (stopLevels.size() != Stops.size())
        throw std::invalid_argument("stopLevels: one level per stop");
    HubF = hubF;
    HubS = hubS;
    StopLevel = std::move(stopLevels);
    const std::int32_t n = Count();
    const auto nearest = [this, n](std::int32_t leg, std::int64_t along, std::int32_t none) {
        std::int32_t best = none;
        std::int64_t bestDist = 0;
        for (std::int32_t i = 0; i < n; ++i) {
            const ProfileSample& s = Samples[static_cast<std::size_t>(i)];
            if (s.Leg != leg)
                continue;
            const std::int64_t d = std::abs(s.Along - along);
            // A strict comparison keeps the first of two equally near samples. A leg without
            // samples gives the fallback value.
            if (best == none || d < bestDist) {
                best = i;
                bestDist = d;
            }
        }
        return best;
    };
    StopSample.clear();
    for (const RouteStop& stop : Stops)
        StopSample.push_back(nearest(stop.Leg, stop.Along, -1));
    // A leg without samples cannot be: fall back to the route's ends all the same.
    const std::int32_t f = nearest(0, AnchorF, -1), s = nearest(LastLeg, AnchorS, -1);
    FAt = f >= 0 ? f : 0;
    SAt = s >= 0 ? s : n - 1;
    FixF = {};
    FixS = {};
    FixStops.assign(Stops.size(), {});
    // These copies are what each attempt starts from, so they must be taken after the tunnels are
    // dug. RoadAlong and the ground arrays need no copy because no attempt changes them.
    m_reqCopy = Req;
    m_elevCopy = Elev;
    m_protCopy = Prot;
}

// ---- One attempt.

void DeckProfileWork::RestoreRequirements()
{
    // The steps up to FillValleys rewrite these arrays, so without the reset one attempt would
    // build on the last one's changes. The corrections in FixF, FixS and FixStops are kept on
    // purpose; they are what differs between attempts.
    Req = m_reqCopy;
    Elev = m_elevCopy;
    Prot = m_protCopy;
}

void DeckProfileWork::BuildCone()
{
    const std::int32_t n = Count();
    // The cone is the highest level from which the deck can still come down to each hub and stop
    // at Grade per sample. It starts without a limit and is seeded around the fixed points,
    // lowered by what CorrectEnds has found so far.
    Cone.assign(static_cast<std::size_t>(n), NoCone);
    for (std::int32_t i = 0; i < n; ++i) {
        std::int32_t& c = Cone[static_cast<std::size_t>(i)];
        if (NearF(i, EndReach))
            c = std::min(c, HubF - FixF.Adjust);
        if (NearS(i, EndReach))
            c = std::min(c, HubS - FixS.Adjust);
        for (std::size_t k = 0; k < Stops.size(); ++k)
            if (StopSample[k] >= 0 && std::abs(i - StopSample[k]) <= ProfileStopConeSamples)
                c = std::min(c, StopLevel[k] - FixStops[k].Adjust);
    }
    const bool corner = Geom.LegCount() == 2;
    for (std::int32_t pass = 0; pass < ProfileConePasses; ++pass) {
        // One sweep each way spreads the limits: a seed of 40 allows its neighbour 40 + Grade and
        // the one after that 40 + 2 * Grade.
        for (std::int32_t i = 1; i < n; ++i)
            Cone[static_cast<std::size_t>(i)] =
                std::min(Cone[static_cast<std::size_t>(i)], Cone[static_cast<std::size_t>(i - 1)] + Grade);
        for (std::int32_t i = n - 2; i >= 0; --i)
            Cone[static_cast<std::size_t>(i)] =
                std::min(Cone[static_cast<std::size_t>(i)], Cone[static_cast<std::size_t>(i + 1)] + Grade);
        if (!corner)
            break;
        // The corner is driven at one level, so all its samples take the lowest limit among them.
        // That can tighten the limits beside the corner, hence the repeated sweeps until nothing
        // is lowered or the passes run out.
        std::int32_t m = NoCone;
        for (std::int32_t i = 0; i < n; ++i)
            if (CornerSample(i))
                m = std::min(m, Cone[static_cast<std::size_t>(i)]);
        bool lowered = false;
        for (std::int32_t i = 0; i < n; ++i) {
            if (CornerSample(i) && Cone[static_cast<std::size_t>(i)] > m) {
                Cone[static_cast<std::size_t>(i)] = m;
                lowered = true;
            }
        }
        if (!lowered)
            break;
    }
}

void DeckProfileWork::ReconcileWithCone()
{
    const std::int32_t n = Count();
    for (std::int32_t i = 0; i < n; ++i) {
        const auto u = static_cast<std::size_t>(i);
        const std::int32_t c = Cone[u];
        // Protected samples that do not follow a road, such as those at ends and stops, keep their
        // requirement whatever the cone says.
        if (Prot[u] && !RoadAlong[u])
            continue;
        if (RoadAlong[u]) {
            // The deck of a raised sample stands DeckRise above its requirement, so that sum is
            // what has to fit under the cone.
            if (c >= Req[u] + DeckRise)
                continue;
            const std::int32_t v = std::max(std::min(c, Req[u]), WOnly[u]);
            // A road lies above this sample by definition, so too little cover rules out sinking
            // without asking whether one crosses.
            if (CentreGround[u] - v <= Clearance)
                continue;
            Elev[u] = 0;
            Req[u] = v;
        } else if (Elev[u]) {
            if (c >= Req[u] + DeckRise)
                continue;
            const std::int32_t v = std::max(std::min(c, Req[u]), WOnly[u]);
            if (CentreGround[u] - v <= Clearance && CrossesNear(i))
                continue;
            Elev[u] = 0;
            // Without this guard SmoothElevation could turn a short sunk stretch back into a
            // raised one.
            Prot[u] = 1;
            Req[u] = v;
        } else {
            if (c >= Req[u])
                continue;
            const std::int32_t v = std::max(c, WOnly[u]);
            if (CentreGround[u] - v <= Clearance && CrossesNear(i))
                continue;
            Req[u] = v;
        }
    }
}

void DeckProfileWork::SmoothElevation()
{
    // Short raised runs go first. In the other order, two of them with a short gap between would
    // be joined by filling the gap and then be long enough to stay.
    DemoteShortRuns(Elev, Prot, true, 4);
    DemoteShortRuns(Elev, Prot, false, 12);
}

void DeckProfileWork::FillValleys()
{
    const std::int32_t n = Count();
    std::vector<std::int32_t> h(static_cast<std::size_t>(n));
    for (std::size_t i = 0; i < h.size(); ++i)
        h[i] = Elev[i] ? Req[i] + DeckRise : Req[i];
    // The two sweeps give the lowest profile that meets all requirements without falling faster
    // than Grade in either direction.
    for (std::size_t i = 1; i < h.size(); ++i)
        h[i] = std::max(h[i], h[i - 1] - Grade);
    for (std::int32_t i = n - 2; i >= 0; --i)
        h[static_cast<std::size_t>(i)] =
            std::max(h[static_cast<std::size_t>(i)], h[static_cast<std::size_t>(i + 1)] - Grade);
    const std::vector<std::int32_t> left = ProfileWindow::Slide(h, ProfileValleyWindow, 0, true);
    const std::vector<std::int32_t> right = ProfileWindow::Slide(h, 0, ProfileValleyWindow, true);
    for (std::int32_t i = 0; i < n; ++i) {
        const auto u = static_cast<std::size_t>(i);
        if (Elev[u] || Prot[u])
            continue;
        // A dip is filled up to the lower of its two shoulders: with 50 within 24 samples on the
        // left and 44 on the right, the level becomes 44, or the cone's limit if that is lower.
        const std::int32_t v = std::min(std::min(left[u], right[u]), Cone[u]);
        if (Req[u] >= v)
            continue;
        // Over a crossing road a deck 1 to 15 above the ground would hang too low, so the dip
        // stays unfilled there. At ground level or below, or from 16 up, filling goes ahead.
        const std::int32_t gap = v - GReq[u];
        if (gap > 0 && gap < ProfileRoadGap && CrossesNear(i))
            continue;
        Req[u] = v;
    }
}

void DeckProfileWork::FormRunGroups()
{
    const std::size_t n = Samples.size();
    Grp.assign(n, -1);
    R = 0;
    std::int32_t p = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (!Elev[i]) {
            p = 0;
            continue;
        }
        // In each 32 raised samples the first 24 share a group and the last 8 are free, which
        // gives the deck room to change level. A raised run of 40 gets groups on samples 0-23 and
        // 32-39.
        const std::int32_t phase = p % ProfileRunPeriod;
        if (phase == 0)
            Grp[i] = R++;
        else if (phase < ProfileRunLength)
            Grp[i] = Grp[i - 1];
        ++p;
    }
}

void DeckProfileWork::FormStationGroups()
{
    const std::int32_t n = Count();
    MinDeck.assign(static_cast<std::size_t>(n), None32);
    for (std::int32_t i = 0; i < n; ++i) {
        const auto u = static_cast<std::size_t>(i);
        if (Samples[u].Leg == 0) {
            if (NearF(i, EndReach)) {
                MinDeck[u] = std::max(MinDeck[u], HubF);
                // Group R is the F end and R + 1 the S end. R itself is not advanced, since later
                // steps use it as the border between run groups and the others.
                Grp[u] = R;
            } else if (NearF(i, StationReach)) {
                // Between EndReach and StationReach samples leave their run group, so that the
                // deck can slope away from the station.
                Grp[u] = -1;
            }
        }
        if (Samples[u].Leg == LastLeg) {
            if (NearS(i, EndReach)) {
                MinDeck[u] = std::max(MinDeck[u], HubS);
                Grp[u] = R + 1;
            } else if (NearS(i, StationReach) && Grp[u] != R) {
                Grp[u] = -1;
            }
        }
    }
}

void DeckProfileWork::FormStopGroups()
{
    const std::size_t n = Samples.size();
    // All stops free their surroundings before any stop claims its samples; otherwise a later stop
    // could release samples that an earlier one had just grouped.
    for (const RouteStop& stop : Stops) {
        for (std::size_t i = 0; i < n; ++i) {
            const std::int64_t d = std::abs(Samples[i].Along - stop.Along);
            if (Samples[i].Leg == stop.Leg && d > StopReach && d <= StopClearReach && Grp[i] != R && Grp[i] != R + 1)
                Grp[i] = -1;
        }
    }
    for (std::size_t k = 0; k < Stops.size(); ++k) {
        const std::int32_t id = R + 2 + static_cast<std::int32_t>(k);
        for (std::size_t i = 0; i < n; ++i) {
            if (Samples[i].Leg == Stops[k].Leg && std::abs(Samples[i].Along - Stops[k].Along) <= StopReach) {
                MinDeck[i] = std::max(MinDeck[i], StopLevel[k]);
                Grp[i] = id;
            }
        }
    }
    // Ids now read: runs below R, the two ends, then the stops. With R = 3 and two stops, the
    // stops are 5 and 6 and the next free id is 7, from which the later steps go on counting.
    N = R + 2 + static_cast<std::int32_t>(Stops.size());
}

void DeckProfileWork::JoinGroup(std::int32_t i, std::int32_t id)
{
    const auto u = static_cast<std::size_t>(i);
    // A sample that already has a group brings the whole group along, so both end up at one level.
    // The old id is left without members, which SolveLevels skips.
    if (Grp[u] >= 0 && Grp[u] != id)
        MergeGroup(Grp, Grp[u], id);
    Grp[u] = id;
}

void DeckProfileWork::FormCornerGroup()
{
    if (Geom.LegCount() != 2)
        return;
    const std::int32_t id = N++;
    for (std::int32_t i = 0; i < Count(); ++i)
        if (CornerSample(i))
            JoinGroup(i, id);
}

void DeckProfileWork::FormWaterGroups()
{
    std::int32_t d = -1;
    for (std::int32_t i = 0; i < Count(); ++i) {
        // A dry or excluded sample ends the stretch, so each unbroken stretch over water gets a
        // level of its own.
        if (Excluded(i) || WOnly[static_cast<std::size_t>(i)] == None32) {
            d = -1;
            continue;
        }
        if (d < 0)
            d = N++;
        JoinGroup(i, d);
    }
}

void DeckProfileWork::AddCrossings(std::span<const ProfileCrossing> crossings)
{
    Crossings.clear();
    Clearances.clear();
    for (const ProfileCrossing& c : crossings) {
        if (c.Level) {
            // A known level steers Targets, and only crossings that need clearance may lift the
            // deck in SolveLevels. A crossing without a level can still form a group, which keeps
            // the deck level around it.
            Crossings.push_back({c.Along, c.Leg, *c.Level, *c.Level});
            if (c.Clearance)
                Clearances.push_back({c.Along, c.Leg, *c.Level, *c.Level});
        }
        if (!c.MakesGroup())
            continue;
        const std::int32_t id = N++;
        for (std::int32_t i = 0; i < Count(); ++i) {
            const ProfileSample& s = Samples[static_cast<std::size_t>(i)];
            if (s.Leg == c.Leg && std::abs(s.Along - c.Along) <= CrossingReach)
                JoinGroup(i, id);
        }
    }
}

void DeckProfileWork::AddParallelZones(std::span<const ProfileParallel> parallels)
{
    Zones.clear();
    InZone.assign(Samples.size(), 0);
    for (const ProfileParallel& p : parallels) {
        Zone current;
        const auto close = [this, &current] {
            if (!current.Members.empty())
                Zones.push_back(std::move(current));
            current = {};
        };
        for (std::int32_t i = 0; i < Count(); ++i) {
            const auto u = static_cast<std::size_t>(i);
            const ProfileSample& s = Samples[u];
            if (s.Leg != p.Leg || s.Along < p.Lo || s.Along > p.Hi)
                continue;
            // An excluded sample splits the zone, and the parts are later lifted independently of
            // each other.
            if (Excluded(i)) {
                close();
                continue;
            }
            current.Members.push_back(i);
            current.Levels.push_back(p.Other->At(p.OtherLeg, s.Along));
            InZone[u] = 1;
            // Leaving the run group keeps a lift of this zone from pulling up the rest of the run.
            // Groups of ends, stops, corners, water and crossings are kept.
            if (Grp[u] >= 0 && Grp[u] < R)
                Grp[u] = -1;
        }
        close();
    }
}

void DeckProfileWork::StartLevels()
{
    const std::size_t n = Samples.size();
    Y.assign(n, 0);
    // Each sample starts at the lowest level that meets its own needs, because the solver can only
    // raise.
    for (std::size_t i = 0; i < n; ++i)
        Y[i] = std::max(MinDeck[i], Elev[i] ? Req[i] + DeckRise : Req[i]);
    for (const Zone& z : Zones)
        for (std::size_t m = 0; m < z.Members.size(); ++m)
            Y[static_cast<std::size_t>(z.Members[m])] =
                std::max(Y[static_cast<std::size_t>(z.Members[m])], z.Levels[m]);
    // The member lists are a snapshot of Grp, so every step that forms or merges groups must have
    // run before.
    m_members.assign(static_cast<std::size_t>(N), {});
    for (std::size_t i = 0; i < n; ++i)
        if (Grp[i] >= 0)
            m_members[static_cast<std::size_t>(Grp[i])].push_back(static_cast<std::int32_t>(i));
    GroupTop.assign(static_cast<std::size_t>(R), None32);
    for (std::int32_t id = 0; id < R; ++id)
        for (const std::int32_t k : m_members[static_cast<std::size_t>(id)])
            GroupTop[static_cast<std::size_t>(id)] =
                std::max(GroupTop[static_cast<std::size_t>(id)], Y[static_cast<std::size_t>(k)]);
}

std::vector<std::int32_t> DeckProfileWork::Targets() const
{
    const std::vector<std::int32_t> left = ProfileWindow::Slide(Y, ProfileValleyWindow, 0, true);
    const std::vector<std::int32_t> right = ProfileWindow::Slide(Y, 0, ProfileValleyWindow, true);
    std::vector<std::int32_t> v(Y.size());
    for (std::size_t i = 0; i < v.size(); ++i) {
        // Fills dips as FillValleys does, but on the solved levels, up to the lower shoulder and
        // no higher than the cone.
        v[i] = std::min(std::min(left[i], right[i]), Cone[i]);
        for (const Entry& e : Crossings) {
            if (e.Leg != Samples[i].Leg || std::abs(Samples[i].Along - e.Along) > ProfileDipReach)
                continue;
            // A target closer than Clearance to the other route, above or below, is moved to pass
            // beneath it. This changes the wish only; a deck already higher is not lowered by it.
            if (e.Lower - Clearance < v[i] && v[i] < e.Upper + Clearance)
                v[i] = e.Lower - Clearance;
        }
    }
    return v;
}

void DeckProfileWork::SolveLevels()
{
    const std::int32_t n = Count();
    const auto raise = [this](std::int32_t k, std::int32_t level) {
        std::int32_t& y = Y[static_cast<std::size_t>(k)];
        // Levels only ever rise, and the result tells the loops whether another pass is needed.
        if (y >= level)
            return false;
        y = level;
        return true;
    };
    for (std::int32_t outer = 0; outer < ProfileSolverPasses; ++outer) {
        for (std::int32_t inner = 0; inner < ProfileSmoothingPasses; ++inner) {
            bool changed = false;
            for (std::int32_t i = 1; i < n; ++i)
                changed |= raise(i, Y[static_cast<std::size_t>(i - 1)] - Grade);
            for (std::int32_t i = n - 2; i >= 0; --i)
                changed |= raise(i, Y[static_cast<std::size_t>(i + 1)] - Grade);
            for (std::int32_t id = 0; id < N; ++id) {
                const auto& members = m_members[static_cast<std::size_t>(id)];
                if (members.empty())
                    continue;
                if (id < R) {
                    const std::int32_t top = GroupTop[static_cast<std::size_t>(id)];
                    // A run group follows its stored top, but no sample is lifted above its own
                    // cone, so a run near a station may slope down.
                    for (const std::int32_t k : members)
                        changed |= raise(k, std::min(Cone[static_cast<std::size_t>(k)], top));
                } else {
                    // All other groups take the highest current level of their members, even above
                    // the cone. This is how an end can come out higher than its hub, which
                    // CorrectEnds then works off.
                    std::int32_t top = None32;
                    for (const std::int32_t k : members)
                        top = std::max(top, Y[static_cast<std::size_t>(k)]);
                    for (const std::int32_t k : members)
                        changed |= raise(k, top);
                }
            }
            if (!changed)
                break;
        }

        bool raised = false;
        for (const Entry& e : Clearances) {
            std::int32_t j = -1;
            std::int64_t best = 0;
            for (std::int32_t i = 0; i < n; ++i) {
                const ProfileSample& s = Samples[static_cast<std::size_t>(i)];
                if (s.Leg == e.Leg && (j < 0 || std::abs(s.Along - e.Along) < best)) {
                    j = i;
                    best = std::abs(s.Along - e.Along);
                }
            }
            if (j < 0)
                continue;
            const std::int32_t yj = Y[static_cast<std::size_t>(j)];
            // Only a deck strictly within Clearance of the other route is moved, and it goes over
            // it, since levels cannot fall. The whole stretch within CrossingReach rises together.
            if (!(e.Lower - Clearance < yj && yj < e.Upper + Clearance))
                continue;
            for (std::int32_t i = 0; i < n; ++i) {
                const ProfileSample& s = Samples[static_cast<std::size_t>(i)];
                if (s.Leg == e.Leg && std::abs(s.Along - e.Along) <= CrossingReach)
                    raised |= raise(i, e.Upper + Clearance);
            }
        }
        for (Zone& z : Zones) {
            if (z.Lifted)
                continue;
            bool above = false;
            // Zones start at or above the other route's level. As soon as one member stands
            // higher, the two decks no longer run level, so the whole zone is lifted clear, once.
            for (std::size_t m = 0; m < z.Members.size() && !above; ++m)
                above = Y[static_cast<std::size_t>(z.Members[m])] > z.Levels[m];
            if (!above)
                continue;
            z.Lifted = true;
            for (std::size_t m = 0; m < z.Members.size(); ++m)
                raised |= raise(z.Members[m], z.Levels[m] + Clearance);
        }
        const std::vector<std::int32_t> v = Targets();
        for (std::int32_t i = 0; i < n; ++i) {
            const auto u = static_cast<std::size_t>(i);
            // Only free samples are raised one by one; stations, stops, groups and zones have
            // their own rules.
            if (StatProt[u] || Grp[u] != -1 || InZone[u] || Y[u] >= v[u])
                continue;
            const std::int32_t gap = v[u] - GReq[u];
            if (gap > 0 && gap < ProfileRoadGap && CrossesNear(i))
                continue;
            raised |= raise(i, v[u]);
        }
        for (std::int32_t id = 0; id < R; ++id) {
            const auto& members = m_members[static_cast<std::size_t>(id)];
            if (members.empty())
                continue;
            std::int32_t gB = std::numeric_limits<std::int32_t>::max(), gF = std::numeric_limits<std::int32_t>::max();
            for (const std::int32_t k : members) {
                gB = std::min(gB, Y[static_cast<std::size_t>(k)]);
                gF = std::min(gF, v[static_cast<std::size_t>(k)]);
            }
            // A run group rises as a whole to the lowest target among its members: levels 30 and
            // 34 with targets 40 and 38 all become 38. The stored top must follow, as the
            // smoothing passes read it.
            if (gB >= gF)
                continue;
            for (const std::int32_t k : members)
                raised |= raise(k, gF);
            GroupTop[static_cast<std::size_t>(id)] = std::max(GroupTop[static_cast<std::size_t>(id)], gF);
        }
        // A raise after smoothing may have broken the grade or a group again, so another round
        // follows, within the limit of passes.
        if (!raised)
            break;
    }
}

std::string DeckProfileWork::TraceBlock(std::int32_t attempt, const std::string& key) const
{
    const std::int32_t n = Count();
    std::string text = fmt::format("[profile-debug] order=({}) outer={} adjF={} adjS={} hubF={} hubS={} y[fAt={}]={} "
                                   "y[sAt={}]={} runGroups={}\n",
                                   key, attempt, FixF.Adjust, FixS.Adjust, HubF, HubS, FAt,
                                   Y[static_cast<std::size_t>(FAt)], SAt, Y[static_cast<std::size_t>(SAt)], R);
    // The listing is centred on the highest sample and shows up to 16 on either side.
    const std::int32_t m = static_cast<std::int32_t>(std::max_element(Y.begin(), Y.end()) - Y.begin());
    for (std::int32_t i = std::max(m - ProfileTraceHalf, 0); i <= std::min(n - 1, m + ProfileTraceHalf); ++i) {
        const auto u = static_cast<std::size_t>(i);
        const ProfileSample& s = Samples[u];
        text += fmt::format("[profile-debug]   c={} leg={} along={} y={} req={} cone={} elev={} prot={} statProt={} "
                            "grp={} minDeck={} wOnly={} gReq={}\n",
                            i, s.Leg, s.Along, Y[u], Req[u], Cone[u], ProfileFlag(Elev[u]), ProfileFlag(Prot[u]),
                            ProfileFlag(StatProt[u]), Grp[u], MinDeck[u], WOnly[u], GReq[u]);
    }
    return text;
}

bool DeckProfileWork::CorrectEnds(std::int32_t attempt)
{
    // The last attempt is not corrected, because no further solve would use the change.
    if (attempt >= MaxAttempts - 1)
        return false;
    bool changed = false;
    // The excess is how far the solved deck stands above the level wanted there; a deck at or
    // below it needs no correction.
    const std::int32_t excessF = Y[static_cast<std::size_t>(FAt)] - HubF;
    if (excessF >= 1 && !FixF.Frozen)
        changed |= FixF.Apply(excessF);
    const std::int32_t excessS = Y[static_cast<std::size_t>(SAt)] - HubS;
    if (excessS >= 1 && !FixS.Frozen)
        changed |= FixS.Apply(excessS);
    for (std::size_t k = 0; k < Stops.size(); ++k) {
        if (StopSample[k] < 0 || FixStops[k].Frozen)
            continue;
        const std::int32_t excess = Y[static_cast<std::size_t>(StopSample[k])] - StopLevel[k];
        if (excess > 0)
            changed |= FixStops[k].Apply(excess);
    }
    return changed;
}

RouteProfile DeckProfileWork::Result() const
{
    std::vector<std::vector<std::int32_t>> levels(LegCount.size());
    for (std::size_t m = 0; m < levels.size(); ++m)
        levels[m].assign(static_cast<std::size_t>(LegCount[m]), 0);
    for (std::size_t i = 0; i < Samples.size(); ++i) {
        const ProfileSample& s = Samples[i];
        const auto leg = static_cast<std::size_t>(s.Leg);
        // Slots follow the position along the leg, not the order of travel, so a leg sampled
        // backwards is still stored in rising order: with base 1, Along 192 goes to slot 2.
        levels[leg][static_cast<std::size_t>((s.Along >> 6) - LegBase[leg])] = Y[i];
    }
    const auto at = [&](std::int32_t leg, std::int64_t anchor) {
        const auto& samples = levels[static_cast<std::size_t>(leg)];
        // The anchor is rounded down to its sample, and one outside the leg's samples throws
        // rather than reading a wrong level.
        const std::int64_t k = (anchor >> 6) - LegBase[static_cast<std::size_t>(leg)];
        if (k < 0 || k >= static_cast<std::int64_t>(samples.size()))
            throw std::out_of_range("end anchor outside its leg's samples");
        return samples[static_cast<std::size_t>(k)] + 1;
    };
    const std::int32_t levelF = at(0, AnchorF), levelS = at(LastLeg, AnchorS);
    return RouteProfile(LegBase, std::move(levels), levelF, levelS);
}

RouteProfile DeckProfileWork::Run(std::span<const ProfileCrossing> crossings,
                                  std::span<const ProfileParallel> parallels, const TraceSink& trace)
{
    const std::string key = fmt::format("{},{},{}", Geom.Order.BlockX, Geom.Order.BlockZ, Geom.Order.Dir);
    // The order of the steps matters: R must be final before the ends and stops take their ids,
    // FormStopGroups sets the N that later groups count on from, and StartLevels needs all groups
    // and zones complete. The loop ends early once CorrectEnds has nothing left to change.
    for (std::int32_t attempt = 0; attempt < MaxAttempts; ++attempt) {
        RestoreRequirements();
        BuildCone();
        ReconcileWithCone();
        SmoothElevation();
        FillValleys();
        FormRunGroups();
        FormStationGroups();
        FormStopGroups();
        FormCornerGroup();
        FormWaterGroups();
        AddCrossings(crossings);
        AddParallelZones(parallels);
        StartLevels();
        SolveLevels();
        if (trace)
            trace(TraceBlock(attempt, key));
        if (!CorrectEnds(attempt))
            break;
    }
    return Result();
}

} // namespace Kestrelmoor::WorldGen::Transit
