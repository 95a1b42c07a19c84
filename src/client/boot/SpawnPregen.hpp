#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <glm/vec3.hpp>

#include "core/Worlds/ChunkCoord.hpp"
#include "simulation/RailStation.hpp"

namespace Kestrelmoor::WorldGen::Seams {
class IRailNetwork;
}

namespace Kestrelmoor::Client {

// The three steps of first-start pregeneration that need no state: which station the city is
// pregenerated around, which chunks that means (nearest columns first, each bottom to top), and
// the camera pose that overlooks the station when the join flight starts.
class SpawnPregen {
public:
    // How far from the spawn a station may be to anchor the pregeneration.
    static constexpr std::int64_t StationSearchVoxels = 8192;
    // The plan always reaches at least this far, and 256 voxels past the spawn.
    static constexpr std::int32_t MinRadiusVoxels = 1024;
    static constexpr std::int32_t SpawnSlackVoxels = 256;
    // Vertical limits of any planned chunk (voxels).
    static constexpr std::int32_t LowestY = -512;
    static constexpr std::int32_t HighestY = 1535;

    using GroundHeight = std::function<std::int32_t(std::int64_t x, std::int64_t z)>;

    // The station whose platform is nearest to (x, z) by Chebyshev distance, among those the
    // network finds within `maxDistance`; the earlier one on equal distances. None without one.
    static std::optional<Simulation::RailStation>
    NearestStation(const WorldGen::Seams::IRailNetwork& rail, std::int64_t x, std::int64_t z, std::int64_t maxDistance);

    // The radius the plan covers around (centerX, centerZ): the requested one, widened to reach
    // 256 voxels past the spawn and to at least 1024.
    static std::int32_t PlanRadius(std::int32_t requested, std::int64_t centerX, std::int64_t centerZ,
                                   std::int64_t spawnX, std::int64_t spawnZ);

    // The chunks of every column whose centre lies within `radius` of the centre, nearest columns
    // first (equal distances in Z-then-X scan order), each column from its bottom to its top chunk.
    static std::vector<Core::Worlds::ChunkCoord> PlanChunks(const GroundHeight& ground, std::int64_t centerX,
                                                            std::int64_t centerZ, std::int32_t radius,
                                                            std::int32_t anchorHeight);

    struct Pose {
        glm::vec3 Eye;
        glm::vec3 Target;
    };
    // The eye `distance` voxels beyond the platform as seen from `from`, `height` above it,
    // looking at the platform; straight above or below, it stands towards +Z.
    static Pose StationOverlook(const glm::vec3& platform, const glm::vec3& from, float height, float distance);
};

} // namespace Kestrelmoor::Client
