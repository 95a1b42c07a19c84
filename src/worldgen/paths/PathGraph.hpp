#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Kestrelmoor::WorldGen::Paths {

// The role of a node of the pedestrian graph.
enum class PathNodeKind : std::uint8_t {
    Junction = 0,
    SidewalkPoint = 1,
    Entrance = 2,
    StairLanding = 3,
    LiftLanding = 4,
    UnitDoor = 5,
    Stop = 6,
    PlatformEdge = 7,
    ParkKnot = 8,
    WaitSlot = 9,
};

enum class PathEdgeKind : std::uint8_t {
    Sidewalk = 0,
    Crossing = 1,
    Approach = 2,
    Corridor = 3,
    Stair = 4,
    Lift = 5,
    Park = 6,
    Concourse = 7,
    Wait = 8,
};

inline constexpr std::int32_t PathEdgeKindCount = 9;

// One position of the graph in world voxels; Y is the standing voxel, one above the surface.
struct PathPoint {
    std::int64_t X = 0;
    std::int32_t Y = 0;
    std::int64_t Z = 0;

    friend bool operator==(const PathPoint&, const PathPoint&) = default;
};

class PathGraph {
public:
    // Low 26 bits of x in bits 0-25, low 26 bits of z in bits 26-51, low 12 bits of y in 52-63.
    static constexpr std::uint64_t Key(std::int64_t x, std::int32_t y, std::int64_t z)
    {
        constexpr std::uint64_t low26 = (std::uint64_t{1} << 26) - 1;
        return (static_cast<std::uint64_t>(x) & low26) | ((static_cast<std::uint64_t>(z) & low26) << 26) |
               ((static_cast<std::uint64_t>(static_cast<std::uint32_t>(y)) & 0xFFFu) << 52);
    }
    static constexpr std::uint64_t Key(const PathPoint& p) { return Key(p.X, p.Y, p.Z); }
};

struct PathNode {
    std::int64_t X = 0;
    std::int32_t Y = 0;
    std::int64_t Z = 0;
    PathNodeKind Kind = PathNodeKind::SidewalkPoint;

    std::uint64_t Key() const { return PathGraph::Key(X, Y, Z); }
    // PathNode { X = 1, Y = 2, Z = 3, Kind = Junction, Key = ... }
    std::string ToString() const;

    friend bool operator==(const PathNode&, const PathNode&) = default;
};

// A walkable polyline between two nodes; immutable once made.
class PathEdge {
public:
    // Fewer than two points is an argument error naming "points".
    PathEdge(PathEdgeKind kind, std::uint8_t width, std::vector<PathPoint> points);

    const std::vector<PathPoint>& Points() const { return m_points; }
    PathEdgeKind Kind() const { return m_kind; }
    std::uint8_t Width() const { return m_width; }
    std::uint64_t FromKey() const { return m_fromKey; }
    std::uint64_t ToKey() const { return m_toKey; }
    std::int32_t Cost() const { return m_cost; }
    // The same for both directions and any inner points.
    std::uint64_t CanonicalKey() const;

    // Largest r with r * r <= v, 0 for v <= 0.
    static std::int64_t ISqrt(std::int64_t v);

private:
    std::vector<PathPoint> m_points;
    PathEdgeKind m_kind;
    std::uint8_t m_width;
    std::uint64_t m_fromKey;
    std::uint64_t m_toKey;
    std::int32_t m_cost;
};

std::string_view ToString(PathNodeKind kind);
std::string_view ToString(PathEdgeKind kind);

// The walk graph of one zone cell.
struct PathGraphTile {
    std::vector<PathNode> Nodes;
    std::vector<PathEdge> Edges;
    std::int64_t Cx = 0;
    std::int64_t Cz = 0;
};

} // namespace Kestrelmoor::WorldGen::Paths
