#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "worldgen/outdoor/ColumnSample.hpp"
#include "worldgen/transit/RouteArc.hpp"
#include "worldgen/transit/RouteGeom.hpp"
#include "worldgen/transit/RouteLeg.hpp"
#include "worldgen/transit/RouteProfile.hpp"
#include "worldgen/transit/RouteStop.hpp"

namespace Kestrelmoor::WorldGen::Transit {

// What a deck profile reads of the world: the ground and water of a column, the city-influence
// field of a 1024-voxel region cell, and the road surface material of a column (0 for none).
struct ProfileGround {
    std::function<Outdoor::ColumnSample(std::int64_t x, std::int64_t z)> Column;
    std::function<std::int64_t(std::int64_t rx, std::int64_t rz)> Field;
    std::function<std::uint16_t(std::int64_t x, std::int64_t z)> Road;
};

// One sample point of a route, every 64 voxels along a leg.
struct ProfileSample {
    std::int64_t Along = 0;
    std::int64_t X = 0;
    std::int64_t Z = 0;
    std::int32_t Leg = 0;

    std::string ToString() const;

    friend bool operator==(const ProfileSample&, const ProfileSample&) = default;
};

// Another route's deck met on a leg of this one: a crossing at Along, with the other deck's level
// there when it is known (an earlier route's full profile, a near later route's base profile).
// The deck must clear it when Clearance; it is levelled over 76 voxels around the crossing when
// its level is unknown or it must be cleared.
struct ProfileCrossing {
    std::int64_t Along = 0;
    std::int32_t Leg = 0;
    std::optional<std::int32_t> Level;
    bool Clearance = false;

    bool MakesGroup() const { return !Level || Clearance; }
};

// An earlier route running beside this one over lo..hi along this route's leg.
struct ProfileParallel {
    std::shared_ptr<const RouteProfile> Other;
    std::int64_t Lo = 0;
    std::int64_t Hi = 0;
    std::int32_t Leg = 0;
    std::int32_t OtherLeg = 0;
};

// The sliding minimum or maximum of values over [i - before, i + after], clipped to the array.
// The build slides the window; Scan rescans it and gives the same answer.
struct ProfileWindow {
    static std::vector<std::int32_t> Slide(std::span<const std::int32_t> values, std::int64_t before,
                                           std::int64_t after, bool maximum);
    static std::vector<std::int32_t> Scan(std::span<const std::int32_t> values, std::int64_t before, std::int64_t after,
                                          bool maximum);
};

// The construction of one route's deck profile, step by step: the samples, the ground survey
// and the tunnels (once), then up to six attempts of level cone, requirements, run and level
// groups, crossings and parallel zones, the level solver and the end correction. Everything but
// the survey reads only this object, so the steps can be driven one by one.
class DeckProfileWork {
public:
    static constexpr std::int32_t NoCone = 1073741823;
    static constexpr std::int32_t None32 = std::numeric_limits<std::int32_t>::min();
    static constexpr std::int32_t MaxAttempts = 6;
    static constexpr std::int32_t DeckRise = 20;
    static constexpr std::int32_t Grade = 4;
    static constexpr std::int64_t EndReach = 291;
    static constexpr std::int64_t StationReach = 1827;
    static constexpr std::int64_t StopReach = 170;
    static constexpr std::int64_t StopClearReach = 1706;
    static constexpr std::int32_t Clearance = 18;
    static constexpr std::int64_t CrossingReach = 76;

    // A zone of samples beside an earlier route and that route's deck at each.
    struct Zone {
        std::vector<std::int32_t> Members;
        std::vector<std::int32_t> Levels;
        bool Lifted = false;
    };
    // A crossing entry of the solver: the other deck's lower and upper level.
    struct Entry {
        std::int64_t Along = 0;
        std::int32_t Leg = 0;
        std::int32_t Lower = 0;
        std::int32_t Upper = 0;
    };
    // The correction of one end or stop across attempts.
    struct EndFix {
        std::int32_t Adjust = 0;
        std::int32_t LastExcess = std::numeric_limits<std::int32_t>::max();
        std::int32_t LastStep = 0;
        bool Frozen = false;

        // Applies the excess of this attempt (only a positive one counts); whether it changed
        // anything.
        bool Apply(std::int32_t excess);
    };
    // Called with the trace of one attempt (a header and up to 33 sample lines).
    using TraceSink = std::function<void(const std::string& block)>;

    DeckProfileWork(const RouteGeom& geom, std::vector<RouteStop> stops, std::optional<RouteArc> arc,
                    const ProfileGround& ground);

    // ---- First stage, once per build.

    // The samples leg by leg, each leg from the F end towards the S end.
    void LaySamples();
    // The footprint of every sample and its flags.
    void SurveyGround();
    // Sinks open ground to the tunnel cap, then long road-running stretches lying deep enough.
    void DigTunnels();
    // The end and stop levels; finds the ends' and stops' samples and keeps the requirement
    // copies every attempt starts from.
    void FixInputs(std::int32_t hubF, std::int32_t hubS, std::vector<std::int32_t> stopLevels);

    // ---- One attempt.

    void RestoreRequirements();
    void BuildCone();
    void ReconcileWithCone();
    void SmoothElevation();
    void FillValleys();
    void FormRunGroups();
    void FormStationGroups();
    void FormStopGroups();
    void FormCornerGroup();
    void FormWaterGroups();
    void AddCrossings(std::span<const ProfileCrossing> crossings);
    void AddParallelZones(std::span<const ProfileParallel> parallels);
    void StartLevels();
    void SolveLevels();
    // The trace of this attempt.
    std::string TraceBlock(std::int32_t attempt, const std::string& key) const;
    // Corrects the ends and stops by this attempt's excess; whether another attempt runs.
    bool CorrectEnds(std::int32_t attempt);
    RouteProfile Result() const;

    // Every attempt in order and the result.
    RouteProfile Run(std::span<const ProfileCrossing> crossings, std::span<const ProfileParallel> parallels,
                     const TraceSink& trace);

    // ---- Pieces without state.

    static void MergeGroup(std::vector<std::int32_t>& grp, std::int32_t from, std::int32_t to);
    static void DemoteShortRuns(std::vector<char>& flags, const std::vector<char>& guard, bool value,
                                std::int32_t minLength);
    // Whether a road crosses the track within 32 voxels along it of the point.
    static bool RoadCrossesNear(const ProfileGround& ground, const RouteLeg& leg, std::int64_t x, std::int64_t z);
    // Whether a road runs along the track at the point.
    static bool RoadRunsAlong(const ProfileGround& ground, const RouteLeg& leg, std::int64_t x, std::int64_t z);
    // Whether a crossing d from this route's nearer end (at level hub) must clear the other deck:
    // not within 431 of the end, nor within 1967 when the deck cannot climb from its end level to
    // 18 above the other deck in the distance left.
    static bool ClearanceNeeded(std::int64_t d, std::int32_t otherLevel, std::int32_t hub);

    // ---- The state, readable by the tests and the trace.

    const RouteGeom& Geom;
    const std::vector<RouteStop> Stops;
    const std::optional<RouteArc> Arc;
    const ProfileGround& Ground;

    std::vector<std::int64_t> LegBase;
    std::vector<std::int64_t> LegCount;
    std::vector<ProfileSample> Samples;
    std::int64_t AnchorF = 0;
    std::int64_t AnchorS = 0;
    std::int32_t LastLeg = 0;

    std::vector<std::int32_t> Req, GReq, CentreGround, WOnly;
    std::vector<char> Elev, Prot, RoadAlong, StatProt;

    std::int32_t HubF = 0, HubS = 0;
    std::vector<std::int32_t> StopSample, StopLevel;
    std::int32_t FAt = 0, SAt = 0;

    EndFix FixF, FixS;
    std::vector<EndFix> FixStops;

    std::vector<std::int32_t> Cone, Grp, MinDeck;
    std::int32_t R = 0;
    std::int32_t N = 0;

    std::vector<Entry> Crossings, Clearances;
    std::vector<Zone> Zones;
    std::vector<char> InZone;
    std::vector<std::int32_t> Y;
    std::vector<std::int32_t> GroupTop;

private:
    std::int32_t Count() const { return static_cast<std::int32_t>(Samples.size()); }
    bool NearF(std::int32_t i, std::int64_t reach) const;
    bool NearS(std::int32_t i, std::int64_t reach) const;
    // In a station zone, near an end or by a stop: no water or parallel zone there.
    bool Excluded(std::int32_t i) const;
    bool CornerSample(std::int32_t i) const;
    bool CrossesNear(std::int32_t i) const;
    // The valley target of every sample from the current levels.
    std::vector<std::int32_t> Targets() const;
    void JoinGroup(std::int32_t i, std::int32_t id);

    std::vector<std::int32_t> m_tunnelCap;
    std::vector<std::int32_t> m_reqCopy;
    std::vector<char> m_elevCopy, m_protCopy;
    // RoadCrossesNear per sample: -1 not asked yet.
    mutable std::vector<signed char> m_crossesNear;
    std::vector<std::vector<std::int32_t>> m_members;
};

} // namespace Kestrelmoor::WorldGen::Transit
