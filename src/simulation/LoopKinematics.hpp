#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "simulation/FixedPos.hpp"
#include "simulation/IArcPath.hpp"
#include "simulation/LoopSample.hpp"
#include "simulation/SpeedProfile.hpp"
#include "simulation/TransitLine.hpp"
#include "simulation/VehicleProfile.hpp"

namespace Kestrelmoor::Simulation {

// The deterministic timetable of a vehicle circling a closed line (bus loop, metro loop, delivery
// truck circuit): the cycle begins with the dwell at stop 0; the vehicle dwells at every stop and
// then travels to the next, with a symmetric ease, or, where the profile's corner speed is below
// its cruise speed (the bus), under a speed envelope that slows for corners. The server computes
// the same from the same line and profile.
class LoopKinematics final : public IArcPath {
public:
    // Argument errors naming "line": fewer than three waypoints, no stops, waypoints all
    // coincident, a stop naming a waypoint outside the loop, stops not strictly ascending along
    // the loop, a waypoint beyond SimMath::MaxPathVoxel or a loop too long for 64-bit arcs; naming
    // "profile" for a cruise speed below 1 or a negative dwell, ease or corner speed.
    LoopKinematics(const TransitLine& line, const VehicleProfile& profile);

    LoopSample Sample(std::int64_t tick) const;
    // Any arc, wrapped onto the loop.
    FixedPos PointAt(std::int64_t arc) const override;
    // The heading of the segment under the arc; a vehicle dwelling (stop >= 0) exactly on a
    // waypoint faces its way out.
    std::uint16_t YawAt(std::int64_t arc, std::int32_t stop) const;
    // Ticks from the start of the cycle to the start of the dwell at the stop (0 for stop <= 0);
    // argument error for a stop beyond the line's stops.
    std::int64_t DwellStartOffsetTicks(std::int32_t stop) const;
    // Ticks left of the current dwell; -1 while travelling.
    std::int64_t RemainingDwellTicks(std::int64_t tick) const;

    // The eased run of a leg without an envelope at virtual distance s (= ticks * cruise / 240).
    static std::int64_t EasedDistance(std::int64_t s, std::int64_t leg, std::int64_t ease, std::int64_t eased);
    // The distance from the leg's stop reached after the given ticks under the corner envelope.
    std::int64_t EnvelopeArcAtTicks(std::size_t leg, std::int64_t ticks) const;

    const VehicleProfile& Profile() const { return m_profile; }
    std::span<const std::int64_t> PathX() const { return m_pathX; }
    std::span<const std::int64_t> PathY() const { return m_pathY; }
    std::span<const std::int64_t> PathZ() const { return m_pathZ; }
    std::span<const std::int64_t> Arcs() const { return m_arcs; }
    std::span<const std::int64_t> StopArcs() const { return m_stopArcs; }
    std::span<const std::int64_t> LegUnits() const { return m_legUnits; }
    std::span<const std::int64_t> EaseUnits() const { return m_easeUnits; }
    std::span<const std::int64_t> EasedUnits() const { return m_easedUnits; }
    std::span<const std::int64_t> LegTicks() const { return m_legTicks; }
    bool HasEnvelope() const { return !m_envelopes.empty(); }
    std::span<const std::int64_t> EnvelopeArcs(std::size_t leg) const { return m_envelopes.at(leg).Arcs(); }
    std::span<const std::int64_t> EnvelopeTicks(std::size_t leg) const { return m_envelopes.at(leg).Ticks(); }
    std::span<const std::int64_t> EnvelopeSpeeds(std::size_t leg) const { return m_envelopes.at(leg).Speeds(); }
    std::int64_t CruiseUnits() const { return m_cruiseUnits; }
    std::int64_t LoopUnits() const { return m_loopUnits; }
    std::int64_t DwellTicks() const { return m_dwellTicks; }
    std::int64_t CycleTicks() const { return m_cycleTicks; }
    std::int32_t FleetUnits() const { return m_fleetUnits; }

private:
    std::int64_t WrapArc(std::int64_t arc) const;
    std::size_t FindSegment(std::int64_t wrappedArc) const;
    void BuildCurveEnvelope();

    VehicleProfile m_profile;
    std::vector<std::int64_t> m_pathX;
    std::vector<std::int64_t> m_pathY;
    std::vector<std::int64_t> m_pathZ;
    std::vector<std::int64_t> m_arcs;
    std::vector<std::uint16_t> m_segmentYaw;
    std::vector<std::int64_t> m_stopArcs;
    std::vector<std::int64_t> m_legUnits;
    std::vector<std::int64_t> m_easeUnits;
    std::vector<std::int64_t> m_easedUnits;
    std::vector<std::int64_t> m_legTicks;
    std::vector<SpeedProfile> m_envelopes;
    std::int64_t m_cruiseUnits = 0;
    std::int64_t m_loopUnits = 0;
    std::int64_t m_dwellTicks = 0;
    std::int64_t m_cycleTicks = 0;
    std::int32_t m_fleetUnits = 0;
};

} // namespace Kestrelmoor::Simulation
