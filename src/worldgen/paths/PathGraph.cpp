/*
 * Gives path nodes and edges their derived values: printable kind names, end keys, a cost and an
 * identity key. An edge works out its keys and cost once, from its points, in the constructor;
 * CanonicalKey later mixes the stored keys with the kind.
 */
#include "worldgen/paths/PathGraph.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>

#include <fmt/format.h>

#include "core/Determinism/SeedDerivation.hpp"
#include "core/Errors.hpp"
#include "core/IntMath.hpp"

namespace Kestrelmoor::WorldGen::Paths {

namespace {

// Indexed by the enum's value, so the order must match PathNodeKind.
constexpr std::array<std::string_view, 10> NodeKindNames{"Junction",    "SidewalkPoint", "Entrance", "StairLanding",
                                                         "LiftLanding", "UnitDoor",      "Stop",     "PlatformEdge",
                                                         "ParkKnot",    "WaitSlot"};
constexpr std::array<std::string_view, 9> EdgeKindNames{"Sidewalk", "Crossing", "Approach",  "Corridor", "Stair",
                                                        "Lift",     "Park",     "Concourse", "Wait"};

} // namespace

std::string_view ToString(PathNodeKind kind)
{
    const auto i = static_cast<std::size_t>(kind);
    return i < NodeKindNames.size() ? NodeKindNames[i] : std::string_view("?");
}

std::string_view ToString(PathEdgeKind kind)
{
    const auto i = static_cast<std::size_t>(kind);
    return i < EdgeKindNames.size() ? EdgeKindNames[i] : std::string_view("?");
}

std::string PathNode::ToString() const
{
    // The qualifier is needed because the member ToString hides the namespace's overloads here.
    return fmt::format("PathNode {{ X = {}, Y = {}, Z = {}, Kind = {}, Key = {} }}", X, Y, Z, Paths::ToString(Kind),
                       Key());
}

std::int64_t PathEdge::ISqrt(std::int64_t v)
{
    return Core::FloorSqrt(v);
}

PathEdge::PathEdge(PathEdgeKind kind, std::uint8_t width, std::vector<PathPoint> points)
    : m_points(std::move(points)),
      m_kind(kind),
      m_width(width),
      m_fromKey(0),
      m_toKey(0),
      m_cost(0)
{
    // Must run before front() and back(), which are undefined on an empty vector.
    if (m_points.size() < 2)
        throw Core::ArgumentError("edge needs >= 2 points", "points");
    m_fromKey = PathGraph::Key(m_points.front());
    m_toKey = PathGraph::Key(m_points.back());
    std::int64_t cost = 0;
    for (std::size_t i = 1; i < m_points.size(); ++i) {
        const PathPoint& a = m_points[i - 1];
        const PathPoint& b = m_points[i];
        const std::int64_t dx = b.X - a.X;
        const std::int64_t dz = b.Z - a.Z;
        // Floored horizontal length plus height change: a step of (3, 2, 4) costs 5 + 2 = 7.
        // Flooring per segment makes three (1, 0, 1) steps cost 3, but one (3, 0, 3) step 4.
        cost += ISqrt(dx * dx + dz * dz) + std::abs(static_cast<std::int64_t>(b.Y) - a.Y);
    }
    // Coincident points still cost 1.
    m_cost = static_cast<std::int32_t>(std::clamp<std::int64_t>(cost, 1, INT32_MAX));
}

std::uint64_t PathEdge::CanonicalKey() const
{
    // Sorting the ends makes a reversed edge give the same key.
    const std::uint64_t lo = std::min(m_fromKey, m_toKey);
    const std::uint64_t hi = std::max(m_fromKey, m_toKey);
    return Core::Determinism::SeedDerivation::Mix(lo, hi ^ static_cast<std::uint64_t>(m_kind));
}

} // namespace Kestrelmoor::WorldGen::Paths
