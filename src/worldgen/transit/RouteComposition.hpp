#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/Worlds/VoxelCoord.hpp"

namespace Kestrelmoor::WorldGen::Transit {

// The pieces of turning a line's edges into train services that need no world: which runs of
// edges become one service, and how the waypoints of a run's edges join end to end.
struct RouteComposition {
    // One edge of a line as composition sees it: the deck levels at its first and second city
    // (along the line), none when the edge is missing or dropped from service.
    struct EdgeLevels {
        std::int32_t AtFirst = 0;
        std::int32_t AtSecond = 0;
    };
    // A run of edge indices that becomes one service; Closed for a whole circle.
    struct EdgeRun {
        std::vector<std::int32_t> Edges;
        bool Closed = false;

        friend bool operator==(const EdgeRun&, const EdgeRun&) = default;
    };
    // The waypoints of one edge from its geometry's F to S, the ascending indices of its inner
    // stops, and whether F lies at the edge's first city.
    struct EdgePoints {
        std::vector<Core::Worlds::VoxelCoord> Waypoints;
        std::vector<std::int32_t> Stops;
        bool Forward = true;
    };
    struct JoinedPoints {
        std::vector<Core::Worlds::VoxelCoord> Waypoints;
        std::vector<std::int32_t> Stops;
    };

    // The maximal runs of present edges meeting at equal levels, in line order; on a circle that
    // does not close, the walk starts after its first break so a run never ends mid-city.
    static std::vector<EdgeRun> Runs(std::span<const std::optional<EdgeLevels>> edges, bool circular);
    // The edges' waypoints joined from the first city to the last: reversed edges run backwards,
    // a point shared by two edges stands once, and every city between two edges is a stop.
    static JoinedPoints Join(std::span<const EdgePoints> edges);
};

} // namespace Kestrelmoor::WorldGen::Transit
