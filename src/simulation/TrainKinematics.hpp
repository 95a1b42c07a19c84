#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/Worlds/VoxelCoord.hpp"
#include "simulation/FixedPos.hpp"
#include "simulation/IArcPath.hpp"
#include "simulation/KinSample.hpp"
#include "simulation/SpeedProfile.hpp"
#include "simulation/StopCall.hpp"

namespace Kestrelmoor::Simulation {

// The deterministic timetable of the trains of one rail route: from a tick alone, where a train
// is, which way it runs, whether it stands at a platform and for how long. The server computes
// the same with the same integer arithmetic, so the client draws its trains where the server has
// them. Everything is computed by the constructor; queries answer for any tick.
//
// A non-circular route shuttles: it dwells at stop 0, runs every leg forward (dwelling at each
// intermediate stop), dwells at the last stop and runs back. A circular route only runs forward.
// Each direction has its own track 7 voxels beside the centre line; near a terminus both use the
// platform track and cross over to their own 112 voxels out.
//
// Not copyable: its two track paths refer back to it.
class TrainKinematics final : public IArcPath {
public:
    // One of the two tracks as a path of its own: side +1 is used going forward, -1 going back.
    class TrackPath final : public IArcPath {
    public:
        TrackPath(const TrainKinematics& owner, std::int32_t side) : m_owner(&owner), m_side(side) {}
        FixedPos PointAt(std::int64_t arc) const override;
        const TrainKinematics& Owner() const { return *m_owner; }
        std::int32_t Side() const { return m_side; }

    private:
        const TrainKinematics* m_owner;
        std::int32_t m_side;
    };

    // waypoints: the route's polyline (voxels); stops: intermediate stop waypoint indices (may be
    // empty). Fails with an argument-out-of-range error naming "dwellTicks" when the dwell is
    // negative or so large that the timetable would overflow, and with argument errors naming
    // "waypoints" for fewer than two waypoints, waypoints that are all coincident, a waypoint
    // beyond SimMath::MaxPathVoxel or a route too long for 64-bit arcs.
    TrainKinematics(std::span<const Core::Worlds::VoxelCoord> waypoints, std::int64_t dwellTicks,
                    std::span<const std::int32_t> stops, bool circular, bool crossCountry);

    TrainKinematics(const TrainKinematics&) = delete;
    TrainKinematics& operator=(const TrainKinematics&) = delete;

    // The dwell at every stop: 45 s for a cross-country route, else 15 s.
    static std::int64_t DwellTicksForClass(bool crossCountry);

    KinSample Sample(std::int64_t tick) const;
    // Ticks until the current dwell ends; -1 while travelling.
    std::int64_t RemainingDwellTicks(std::int64_t tick) const;
    // 0 while docked; else ticks until the next dwell begins.
    std::int64_t TicksUntilNextDock(std::int64_t tick) const;
    // Direction in the upper 32 bits, stop index in the lower 32: the current stop while docked,
    // else the stop the train runs to.
    std::int64_t NextStopAt(std::int64_t tick) const;
    // Appends the train's calls at the stop that begin within horizon ticks (the current one too).
    // On a circular route the last stop index means stop 0. Argument error for a stop index
    // outside the stop list.
    void CollectCalls(std::int64_t tick, std::int32_t stop, std::int64_t horizon, std::vector<StopCall>& calls) const;
    // How many trains share the route: CycleTicks / (DwellTicks + 1440), clamped to 1 ... 6.
    std::int32_t FleetUnits() const;

    // The centre line (the IArcPath operation); arcs outside the route extrapolate.
    FixedPos PointAt(std::int64_t arc) const override;
    // The point on the track of the given direction.
    FixedPos OffsetPointAt(std::int64_t arc, std::int32_t side) const;
    // The sideways offset of that track from the centre line (along the normal), +-1792 units.
    std::int64_t LateralOffsetUnits(std::int64_t arc, std::int32_t side) const;
    // The point offsetVoxels beside the track at a stop, on the side away from the centre line.
    FixedPos PlatformPointAt(std::int32_t stop, std::int32_t side, std::int32_t offsetVoxels) const;
    // -1, 0 or +1: on which flank of the direction of travel the platform of the stop lies.
    std::int32_t PlatformFlankSign(std::int32_t stop, std::int32_t side) const;
    // The cruise speed limit at an arc, in units per second.
    std::int64_t CruiseCapUnitsAt(std::int64_t arc) const;

    const TrackPath& PlusTrack() const { return m_plusTrack; }
    const TrackPath& MinusTrack() const { return m_minusTrack; }

    std::span<const std::int64_t> PathX() const { return m_pathX; }
    std::span<const std::int64_t> PathY() const { return m_pathY; }
    std::span<const std::int64_t> PathZ() const { return m_pathZ; }
    std::span<const std::int64_t> Arcs() const { return m_arcs; }
    std::span<const std::int64_t> NormalX() const { return m_normalX; }
    std::span<const std::int64_t> NormalZ() const { return m_normalZ; }
    std::span<const std::int64_t> StopArcs() const { return m_stopArcs; }
    std::span<const std::int64_t> LegTicks() const { return m_legTicks; }
    std::span<const std::int64_t> LegNodeArcs(std::size_t leg) const { return m_legs.at(leg).Arcs(); }
    std::span<const std::int64_t> LegNodeTicks(std::size_t leg) const { return m_legs.at(leg).Ticks(); }
    std::span<const std::int64_t> LegNodeSpeeds(std::size_t leg) const { return m_legs.at(leg).Speeds(); }
    std::size_t PhaseCount() const { return m_phaseStart.size(); }
    std::span<const std::int64_t> PhaseStart() const { return m_phaseStart; }
    bool PhaseDwell(std::size_t phase) const { return m_phaseStop.at(phase) >= 0; }
    std::span<const std::int32_t> PhaseStop() const { return m_phaseStop; }
    std::span<const std::int32_t> PhaseLeg() const { return m_phaseLeg; }
    std::span<const std::int32_t> PhaseDir() const { return m_phaseDir; }
    std::int64_t DwellTicks() const { return m_dwellTicks; }
    std::int64_t LengthUnits() const { return m_lengthUnits; }
    std::int64_t OneWayTicks() const { return m_oneWayTicks; }
    std::int64_t CycleTicks() const { return m_cycleTicks; }
    bool Circular() const { return m_circular; }
    bool CrossCountry() const { return m_crossCountry; }

    // The arc reached t ticks into a leg, run forward.
    std::int64_t ArcAtLegTicks(std::size_t leg, std::int64_t t) const { return m_legs.at(leg).ArcAt(t); }

private:
    std::size_t FindSegment(std::int64_t arc) const;
    std::size_t PhaseAt(std::int64_t cycleTick) const;
    std::int64_t PhaseEnd(std::size_t phase) const;
    // The normal interpolated along segment j at the arc, the fraction clamped to the segment.
    std::pair<std::int64_t, std::int64_t> NormalAt(std::size_t segment, std::int64_t arc) const;
    std::size_t CheckedStop(std::int32_t stop) const;
    void BuildLegs(std::span<const std::int64_t> segmentNormalX, std::span<const std::int64_t> segmentNormalZ);
    void BuildPhases();

    std::vector<std::int64_t> m_pathX;
    std::vector<std::int64_t> m_pathY;
    std::vector<std::int64_t> m_pathZ;
    std::vector<std::int64_t> m_arcs;
    std::vector<std::int64_t> m_normalX;
    std::vector<std::int64_t> m_normalZ;
    std::vector<std::uint16_t> m_segmentYaw;
    std::vector<std::int64_t> m_stopArcs;
    std::vector<SpeedProfile> m_legs;
    std::vector<std::int64_t> m_legTicks;
    std::vector<std::int64_t> m_phaseStart;
    std::vector<std::int32_t> m_phaseStop;
    std::vector<std::int32_t> m_phaseLeg;
    std::vector<std::int32_t> m_phaseDir;
    std::int64_t m_dwellTicks;
    std::int64_t m_lengthUnits = 0;
    std::int64_t m_oneWayTicks = 0;
    std::int64_t m_cycleTicks = 0;
    bool m_circular;
    bool m_crossCountry;
    TrackPath m_plusTrack;
    TrackPath m_minusTrack;
};

} // namespace Kestrelmoor::Simulation
