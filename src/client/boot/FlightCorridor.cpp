/*
 * Finds how high a flight must pass at evenly spaced points of the straight line between its two
 * ends. SampleHeights runs the chain: CorridorCells lists the zone cells near the line,
 * CollectBoxes reads their placements, StructureTops reduces the boxes to one height per point,
 * and Combine merges these with the ground. ApplyHeights is a separate later step that rebuilds
 * the flight on the result. The ground heights must belong to the same points in the same order,
 * since Combine can check no more than their number.
 */
#include "client/boot/FlightCorridor.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include <fmt/format.h>

#include "core/Errors.hpp"
#include "core/Log.hpp"
#include "core/RecordText.hpp"
#include "worldgen/structures/StructurePopulator.hpp"

namespace Kestrelmoor::Client {

std::string FlightCorridor::StructureBox::ToString() const
{
    return Core::RecordText("StructureBox")
        .Field("MinX", MinX)
        .Field("MinZ", MinZ)
        .Field("MaxX", MaxX)
        .Field("MaxZ", MaxZ)
        .Field("TopY", TopY)
        .Str();
}

std::vector<std::pair<std::int64_t, std::int64_t>> FlightCorridor::CorridorCells(const glm::vec3& from,
                                                                                 const glm::vec3& to)
{
    std::vector<std::pair<std::int64_t, std::int64_t>> cells;
    // Neighbouring samples share most of their cells. The set filters the repeats, while the
    // vector keeps the order of first appearance, which the set would lose.
    std::set<std::pair<std::int64_t, std::int64_t>> seen;
    for (std::int32_t i = 0; i < LineSamples; ++i) {
        // Dividing by one less than the count puts the first sample on from and the last on to;
        // sample 16 of 0 to 32 is the midpoint.
        const float s = static_cast<float>(i) / static_cast<float>(LineSamples - 1);
        const glm::vec3 p = from * (1.0f - s) + to * s;
        // Rounding down before the shift keeps negative coordinates in the right cell: -0.5
        // becomes -1 and then cell -1, where plain truncation would give cell 0.
        const std::int64_t cellX = static_cast<std::int64_t>(std::floor(p.x)) >> 8;
        const std::int64_t cellZ = static_cast<std::int64_t>(std::floor(p.z)) >> 8;
        // The neighbours bring in buildings just across a cell border, which can still count as
        // under a sample once their bounds are widened.
        for (std::int64_t dz = -1; dz <= 1; ++dz)
            for (std::int64_t dx = -1; dx <= 1; ++dx)
                if (seen.insert({cellX + dx, cellZ + dz}).second)
                    cells.emplace_back(cellX + dx, cellZ + dz);
    }
    return cells;
}

std::vector<FlightCorridor::StructureBox>
FlightCorridor::CollectBoxes(const WorldGen::Structures::StructurePopulator& structures, const glm::vec3& from,
                             const glm::vec3& to)
{
    std::vector<StructureBox> boxes;
    for (const auto& [cellX, cellZ] : CorridorCells(from, to)) {
        const auto entry = structures.GetZoneEntry(cellX, cellZ);
        for (const auto& placement : entry->Plan->Placements) {
            const auto& box = placement->Bounds;
            // The vertical clearance is added here, so a box with MaxY 60 gets a top of 64; the
            // margin in StructureTops widens the box sideways only.
            boxes.push_back({box.MinX, box.MinZ, box.MaxX, box.MaxZ, static_cast<float>(box.MaxY) + TopMarginVoxels});
        }
    }
    return boxes;
}

std::vector<float> FlightCorridor::StructureTops(std::span<const StructureBox> boxes, const glm::vec3& from,
                                                 const glm::vec3& to, std::int32_t count, float margin)
{
    std::vector<float> tops;
    // This has to precede the reserve, where a negative count would be cast to a huge size.
    if (count <= 0)
        return tops;
    tops.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        // A single sample stands at the start.
        const float s = count > 1 ? static_cast<float>(i) / static_cast<float>(count - 1) : 0.0f;
        const glm::vec3 p = from * (1.0f - s) + to * s;
        // Starting from the lowest float lets the ground win in Combine wherever no box applies,
        // even for ground heights below zero.
        float top = std::numeric_limits<float>::lowest();
        // Both edges count as inside: with a margin of 8, a box from 100 to 120 covers 92 to 128.
        // Where boxes overlap, the highest top wins.
        for (const StructureBox& box : boxes)
            if (static_cast<float>(box.MinX) - margin <= p.x && p.x <= static_cast<float>(box.MaxX) + margin &&
                static_cast<float>(box.MinZ) - margin <= p.z && p.z <= static_cast<float>(box.MaxZ) + margin)
                top = std::max(top, box.TopY);
        tops.push_back(top);
    }
    return tops;
}

std::vector<float> FlightCorridor::Combine(std::span<const float> ground, std::span<const float> structures)
{
    // The lists are paired by index, so a shorter structure list would be read past its end.
    if (ground.size() != structures.size())
        throw Core::ArgumentError(
            fmt::format("corridor sample mismatch: {} ground vs {} structure", ground.size(), structures.size()));
    std::vector<float> heights(ground.size());
    for (std::size_t i = 0; i < ground.size(); ++i)
        heights[i] = std::max(ground[i], structures[i]);
    return heights;
}

} // namespace Kestrelmoor::Client

namespace Kestrelmoor::Client {

std::vector<float> FlightCorridor::SampleHeights(const WorldGen::Structures::StructurePopulator& structures,
                                                 const glm::vec3& from, const glm::vec3& to,
                                                 std::span<const float> ground)
{
    // The structure side has LineSamples entries whatever the input, so ground must have 33 as
    // well.
    const std::vector<StructureBox> boxes = CollectBoxes(structures, from, to);
    return Combine(ground, StructureTops(boxes, from, to, LineSamples, SampleMarginVoxels));
}

JoinFlight FlightCorridor::ApplyHeights(const JoinFlight& flight, std::span<const float> heights)
{
    // The demanded lift is worked out separately to be compared with the cap for the log; the
    // rebuilt flight is returned either way.
    const float demanded = JoinFlight::RequiredLift(flight.Start().Eye, flight.End().Eye, heights);
    JoinFlight rebuilt = JoinFlight::Between(flight.Start(), flight.End(), heights);
    if (demanded > JoinFlight::MaxArcLiftVoxels)
        Core::LogLine("woosh", fmt::format("corridor tower demands {:.0f} voxels of lift - capped at {:.0f}, may still "
                                           "clip (lateral re-route out of scope)",
                                           demanded, JoinFlight::MaxArcLiftVoxels));
    // Sets the lift of the flight passed in against that of the rebuilt one, so the effect of the
    // structures can be read from the log.
    Core::LogLine("woosh", fmt::format("structure-aware arc: lift {:.0f} -> {:.0f} voxels ({} corridor samples)",
                                       flight.ArcLiftVoxels(), rebuilt.ArcLiftVoxels(), heights.size()));
    return rebuilt;
}

// Only writes the log line: it takes no flight and changes none, and the same holds for
// LogSamplingLate.
void FlightCorridor::LogSamplingFailed(std::string_view message)
{
    Core::LogLine("woosh", fmt::format("structure corridor sampling failed ({}) - terrain-only arc", message));
}

void FlightCorridor::LogSamplingLate()
{
    Core::LogLine("woosh", "structure corridor not sampled in time - terrain-only arc (best effort)");
}

} // namespace Kestrelmoor::Client
