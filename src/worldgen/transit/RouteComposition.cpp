/*
 * Groups a line's edges into services and splices their points, in two independent steps. Runs
 * cuts the line wherever neighbouring deck levels differ or an edge is absent, and yields edge
 * indices. Join takes edges already in travel order and rebases their stop indices onto the
 * combined waypoint list.
 */
#include "worldgen/transit/RouteComposition.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace Kestrelmoor::WorldGen::Transit {

std::vector<RouteComposition::EdgeRun> RouteComposition::Runs(std::span<const std::optional<EdgeLevels>> edges,
                                                              bool circular)
{
    const auto n = static_cast<std::int32_t>(edges.size());
    // join[i] describes the city between edge i and the next, and a circle has one more of these.
    // An empty open line gives -1, which the max below lifts to 0.
    const std::int32_t m = circular ? n : n - 1;
    std::vector<bool> join(static_cast<std::size_t>(std::max(m, 0)), false);
    for (std::int32_t i = 0; i < m; ++i) {
        const auto& a = edges[static_cast<std::size_t>(i)];
        const auto& b = edges[static_cast<std::size_t>((i + 1) % n)];
        join[static_cast<std::size_t>(i)] = a && b && a->AtSecond == b->AtFirst;
    }
    // Without m > 0 an empty circle would count as closed, since all_of is true on an empty range.
    const bool closed = circular && m > 0 && std::all_of(join.begin(), join.end(), [](bool j) { return j; });
    std::int32_t start = 0;
    if (circular && !closed)
        for (std::int32_t i = 0; i < m; ++i)
            if (!join[static_cast<std::size_t>(i)]) {
                // With four edges and the only break after edge 1, the walk goes 2, 3, 0, 1 and
                // yields one run; starting at 0 would split it in two.
                start = (i + 1) % n;
                break;
            }
    std::vector<EdgeRun> runs;
    EdgeRun run;
    const auto flush = [&](bool asClosed) {
        if (run.Edges.empty())
            return;
        run.Closed = asClosed;
        runs.push_back(std::move(run));
        run = {};
    };
    for (std::int32_t k = 0; k < n; ++k) {
        const std::int32_t idx = (k + start) % n;
        if (!edges[static_cast<std::size_t>(idx)]) {
            flush(false);
            continue;
        }
        run.Edges.push_back(idx);
        if (closed) {
            if (k == n - 1)
                flush(true);
        } else if (!(k < n - 1 && idx < m && join[static_cast<std::size_t>(idx)])) {
            flush(false);
        }
    }
    flush(false);
    return runs;
}

RouteComposition::JoinedPoints RouteComposition::Join(std::span<const EdgePoints> edges)
{
    JoinedPoints joined;
    for (const EdgePoints& e : edges) {
        std::vector<Core::Worlds::VoxelCoord> wp = e.Waypoints;
        std::vector<std::int32_t> st = e.Stops;
        if (!e.Forward) {
            std::reverse(wp.begin(), wp.end());
            const auto last = static_cast<std::int32_t>(wp.size()) - 1;
            // With 5 waypoints, stops {1, 2} become {3, 2}; the reverse below restores ascending
            // order.
            for (std::int32_t& s : st)
                s = last - s;
            std::reverse(st.begin(), st.end());
        }
        std::size_t skip = 0;
        std::int32_t base = 0;
        if (!joined.Waypoints.empty()) {
            const auto count = static_cast<std::int32_t>(joined.Waypoints.size());
            joined.Stops.push_back(count - 1);
            // After 10 joined points, local stop 3 becomes 12 if the shared point is skipped,
            // because local index 0 is then the existing last point, and 13 otherwise.
            if (!wp.empty() && wp.front() == joined.Waypoints.back()) {
                skip = 1;
                base = count - 1;
            } else {
                base = count;
            }
        }
        joined.Waypoints.insert(joined.Waypoints.end(), wp.begin() + static_cast<std::ptrdiff_t>(skip), wp.end());
        for (const std::int32_t s : st)
            joined.Stops.push_back(base + s);
    }
    std::sort(joined.Stops.begin(), joined.Stops.end());
    return joined;
}

} // namespace Kestrelmoor::WorldGen::Transit
