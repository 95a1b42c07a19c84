#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "simulation/RailLineKind.hpp"

namespace Kestrelmoor::WorldGen::Transit {

// A pair of plan coordinates: a city block, a town cell or a point in voxels, by context.
struct PlanPoint {
    std::int64_t X = 0;
    std::int64_t Z = 0;

    std::string ToString() const;

    friend bool operator==(const PlanPoint&, const PlanPoint&) = default;
};

// One abstract rail line of the line plan: the cities it calls at, in order, before any track is
// drawn. Immutable and shared by reference (RailLinePtr).
struct RailLine {
    // The packed line id (CityGrid::EncodeId layout); the slot tells the kind of seed edge.
    std::int32_t Id = 0;
    Simulation::RailLineKind Kind = Simulation::RailLineKind::Trunk;
    // Block coordinates for city lines; for a town branch the parent (a hub block or a parent
    // town's cell) and then the town's cell.
    std::shared_ptr<const std::vector<PlanPoint>> Cities;
    // The last city connects back to the first.
    bool Circular = false;

    std::int32_t ColorIndex() const { return Id % 6; }
    std::int32_t CityCount() const { return static_cast<std::int32_t>(Cities->size()); }
    std::int32_t EdgeCount() const { return Circular ? CityCount() : CityCount() - 1; }
    // The two ends of edge k: city k and city (k + 1) mod n.
    std::pair<PlanPoint, PlanPoint> Edge(std::int32_t k) const;
    bool Calls(std::int64_t x, std::int64_t z) const { return CityIndexOf(x, z) >= 0; }
    // The index of the first call at (x, z), or -1.
    std::int32_t CityIndexOf(std::int64_t x, std::int64_t z) const;
    // An end of a line that is not circular.
    bool IsTerminus(std::int64_t x, std::int64_t z) const;

    std::string ToString() const;

    // Lines are the same line when they share their city array, not merely equal contents.
    friend bool operator==(const RailLine& a, const RailLine& b)
    {
        return a.Id == b.Id && a.Kind == b.Kind && a.Circular == b.Circular && a.Cities == b.Cities;
    }
};

using RailLinePtr = std::shared_ptr<const RailLine>;

// A line built from its calls; the cities get an array of their own.
RailLinePtr MakeRailLine(std::int32_t id, Simulation::RailLineKind kind, std::vector<PlanPoint> cities, bool circular);

} // namespace Kestrelmoor::WorldGen::Transit
