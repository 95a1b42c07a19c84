#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>

#include "client/boot/JoinFlight.hpp"

namespace Kestrelmoor::WorldGen::Structures {
class StructurePopulator;
}

namespace Kestrelmoor::Client {

// Turns the buildings along a join flight's straight line into per-sample heights the arc must
// clear. Stateless; safe on any thread (the structures stage answers from any thread).
class FlightCorridor {
public:
    // A building's horizontal bounds (voxels, maximum exclusive as in the building box) and the top
    // the flight must clear.
    struct StructureBox {
        std::int64_t MinX = 0;
        std::int64_t MinZ = 0;
        std::int64_t MaxX = 0;
        std::int64_t MaxZ = 0;
        float TopY = 0.0f;

        std::string ToString() const;
        bool operator==(const StructureBox&) const = default;
    };

    static constexpr std::int32_t LineSamples = 33;
    // How far above a building's box the flight must stay.
    static constexpr float TopMarginVoxels = 4.0f;

    // The 256-voxel zone cells (zone X, zone Z) under 33 points from `from` to `to`, each with its
    // eight neighbours, every cell once in order of first appearance.
    static std::vector<std::pair<std::int64_t, std::int64_t>> CorridorCells(const glm::vec3& from, const glm::vec3& to);
    // The building boxes of the corridor cells' parcel plans, cell by cell in plan order.
    static std::vector<StructureBox> CollectBoxes(const WorldGen::Structures::StructurePopulator& structures,
                                                  const glm::vec3& from, const glm::vec3& to);
    // For `count` points evenly spaced from `from` to `to`, the highest top of the boxes whose
    // bounds widened by `margin` hold the point; the lowest finite float under no box.
    static std::vector<float> StructureTops(std::span<const StructureBox> boxes, const glm::vec3& from,
                                            const glm::vec3& to, std::int32_t count, float margin);
    // Per sample the higher of the two; lists of different lengths are an argument error.
    static std::vector<float> Combine(std::span<const float> ground, std::span<const float> structures);

    // How far around a building a sample still counts as over it.
    static constexpr float SampleMarginVoxels = 8.0f;
    // The shell's corridor task: for the 33 samples from `from` to `to`, the higher of the ground
    // height given for the sample and the buildings' tops (widened by the sample margin); ground
    // heights of another count are the argument error of Combine.
    static std::vector<float> SampleHeights(const WorldGen::Structures::StructurePopulator& structures,
                                            const glm::vec3& from, const glm::vec3& to, std::span<const float> ground);
    // At launch, with the finished task's heights: the flight rebuilt on them (same poses), with
    // the "[woosh]" lines of the change and of a tower that demands more than the lift cap.
    static JoinFlight ApplyHeights(const JoinFlight& flight, std::span<const float> heights);
    // The "[woosh]" lines of a task that failed or has not finished at launch; the terrain-only
    // flight stays.
    static void LogSamplingFailed(std::string_view message);
    static void LogSamplingLate();
};

} // namespace Kestrelmoor::Client
