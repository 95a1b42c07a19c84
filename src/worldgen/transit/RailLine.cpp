/*
 * Builds abstract rail lines and answers which cities they join and where they end. The lookups
 * dereference the city array unchecked, so a line must have come from MakeRailLine or had Cities
 * set first.
 */
#include "worldgen/transit/RailLine.hpp"

#include <fmt/format.h>

#include "core/Errors.hpp"
#include "core/RecordText.hpp"

namespace Kestrelmoor::WorldGen::Transit {

std::string PlanPoint::ToString() const
{
    return fmt::format("({}, {})", X, Z);
}

std::pair<PlanPoint, PlanPoint> RailLine::Edge(std::int32_t k) const
{
    const std::int32_t n = CityCount();
    if (k < 0 || k >= EdgeCount())
        throw Core::ArgumentOutOfRangeError("Edge index must be below the line's edge count.", "k");
    // The modulo matters only on a circular line: with 4 cities, edge 3 joins city 3 back to city
    // 0. On an open line the last k is n - 2.
    const auto& cities = *Cities;
    return {cities[static_cast<std::size_t>(k)], cities[static_cast<std::size_t>((k + 1) % n)]};
}

std::int32_t RailLine::CityIndexOf(std::int64_t x, std::int64_t z) const
{
    const auto& cities = *Cities;
    for (std::size_t i = 0; i < cities.size(); ++i)
        if (cities[i].X == x && cities[i].Z == z)
            return static_cast<std::int32_t>(i);
    return -1;
}

bool RailLine::IsTerminus(std::int64_t x, std::int64_t z) const
{
    // A ring has no end, and front and back below need at least one city.
    if (Circular || Cities->empty())
        return false;
    const PlanPoint& first = Cities->front();
    const PlanPoint& last = Cities->back();
    return (first.X == x && first.Z == z) || (last.X == x && last.Z == z);
}

// The cities print as a fixed type text, so lines with different calls can read alike.
std::string RailLine::ToString() const
{
    return Core::RecordText("RailLine")
        .Field("Id", Id)
        .Field("Kind", EnumName(Kind))
        .Field("Cities", "(Int64, Int64)[]")
        .Field("Circular", Circular)
        .Field("ColorIndex", ColorIndex())
        .Field("EdgeCount", EdgeCount())
        .Str();
}

RailLinePtr MakeRailLine(std::int32_t id, Simulation::RailLineKind kind, std::vector<PlanPoint> cities, bool circular)
{
    auto line = std::make_shared<RailLine>();
    line->Id = id;
    line->Kind = kind;
    line->Cities = std::make_shared<const std::vector<PlanPoint>>(std::move(cities));
    line->Circular = circular;
    return line;
}

} // namespace Kestrelmoor::WorldGen::Transit
