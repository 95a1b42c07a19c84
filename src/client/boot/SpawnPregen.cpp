/*
 * Decides what to pregenerate around a spawn, with static functions that keep no state.
 * NearestStation supplies a possible centre, PlanRadius sizes a circle that still takes in the
 * spawn, and PlanChunks turns that circle into an ordered chunk list. StationOverlook is
 * independent of the plan and only places a camera.
 */
#include "client/boot/SpawnPregen.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/geometric.hpp>

#include "worldgen/seams/IRailNetwork.hpp"

namespace Kestrelmoor::Client {

namespace {

// The larger of the two axis offsets counts: a platform 300 voxels away in X and 500 in Z is at
// distance 500.
std::int64_t ChebyshevToStation(const Simulation::RailStation& station, std::int64_t x, std::int64_t z)
{
    // Platforms lie within the searched radius, so these differences cannot overflow.
    return std::max(std::llabs(station.Platform.X - x), std::llabs(station.Platform.Z - z));
}

// Floors instead of truncating, so that negative voxels land in the right chunk: −1 belongs to
// chunk −1, where integer division would give 0.
std::int32_t FloorChunkOf(double voxel)
{
    return static_cast<std::int32_t>(std::floor(voxel / 32.0));
}

struct PlannedColumn {
    std::int64_t DistanceSquared;
    std::int32_t X;
    std::int32_t Z;
    std::int32_t LowY;
    std::int32_t HighY;
};

} // namespace

std::optional<Simulation::RailStation> SpawnPregen::NearestStation(const WorldGen::Seams::IRailNetwork& rail,
                                                                   std::int64_t x, std::int64_t z,
                                                                   std::int64_t maxDistance)
{
    std::optional<Simulation::RailStation> best;
    std::int64_t bestDistance = std::numeric_limits<std::int64_t>::max();
    for (Simulation::RailStation& station : rail.StationsNear(x, z, maxDistance)) {
        const std::int64_t distance = ChebyshevToStation(station, x, z);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = std::move(station);
        }
    }
    return best;
}

std::int32_t SpawnPregen::PlanRadius(std::int32_t requested, std::int64_t centerX, std::int64_t centerZ,
                                     std::int64_t spawnX, std::int64_t spawnZ)
{
    const double dx = static_cast<double>(centerX - spawnX);
    const double dz = static_cast<double>(centerZ - spawnZ);
    // The centre is a station within 8192 voxels of the spawn, or the spawn itself.
    const auto apart = static_cast<std::int64_t>(std::sqrt(dx * dx + dz * dz));
    // With a request of 2000 and a station offset by 3000 and 4000 voxels, the distance is 5000
    // and the radius becomes 5256. Offsets of 300 and 400 give only 756, so the request stands.
    const std::int64_t radius =
        std::max<std::int64_t>({requested, apart + SpawnSlackVoxels, static_cast<std::int64_t>(MinRadiusVoxels)});
    return static_cast<std::int32_t>(std::min<std::int64_t>(radius, std::numeric_limits<std::int32_t>::max()));
}

std::vector<Core::Worlds::ChunkCoord> SpawnPregen::PlanChunks(const GroundHeight& ground, std::int64_t centerX,
                                                              std::int64_t centerZ, std::int32_t radius,
                                                              std::int32_t anchorHeight)
{
    const double cx = static_cast<double>(centerX);
    const double cz = static_cast<double>(centerZ);
    const std::int32_t minX = FloorChunkOf(cx - radius);
    const std::int32_t maxX = FloorChunkOf(cx + radius);
    const std::int32_t minZ = FloorChunkOf(cz - radius);
    const std::int32_t maxZ = FloorChunkOf(cz + radius);
    const std::int64_t radiusSquared = static_cast<std::int64_t>(radius) * radius;
    const std::int64_t anchor = anchorHeight;

    std::vector<PlannedColumn> columns;
    for (std::int32_t chunkZ = minZ; chunkZ <= maxZ; ++chunkZ) {
        for (std::int32_t chunkX = minX; chunkX <= maxX; ++chunkX) {
            // Columns are judged by their centre voxel: chunk 2 spans 64 to 95 and is measured at
            // 80. A column that merely touches the circle with a corner is left out.
            const std::int64_t x = 32ll * chunkX + 16;
            const std::int64_t z = 32ll * chunkZ + 16;
            const std::int64_t t = (x - centerX) * (x - centerX) + (z - centerZ) * (z - centerZ);
            if (t > radiusSquared)
                continue;
            const std::int64_t g = ground(x, z);
            // Near columns get deep headroom for towers; far ones only the skyline.
            const std::int64_t headroom = t <= 768ll * 768 ? 640 : t <= 1024ll * 1024 ? 256 : 80;
            // Ground and anchor both widen the span, so a platform far below or above the terrain
            // is still covered. Near the centre, ground at 100 and an anchor at 90 give 82 to 740,
            // which is chunks 2 to 23.
            const std::int64_t bottom = std::max<std::int64_t>(std::min(g - 8, anchor - 8), LowestY);
            const std::int64_t top = std::min<std::int64_t>(std::max(g + headroom, anchor + 24), HighestY);
            columns.push_back(
                {t, chunkX, chunkZ, FloorChunkOf(static_cast<double>(bottom)), FloorChunkOf(static_cast<double>(top))});
        }
    }
    // Stable, so equal distances keep the scan order and the list is the same on every start.
    std::stable_sort(columns.begin(), columns.end(), [](const PlannedColumn& a, const PlannedColumn& b) {
        return a.DistanceSquared < b.DistanceSquared;
    });

    std::vector<Core::Worlds::ChunkCoord> chunks;
    // Expanding after the sort keeps each column together, so an interrupted run leaves mostly
    // whole columns near the centre.
    for (const PlannedColumn& column : columns)
        for (std::int32_t y = column.LowY; y <= column.HighY; ++y)
            chunks.push_back({column.X, y, column.Z});
    return chunks;
}

SpawnPregen::Pose SpawnPregen::StationOverlook(const glm::vec3& platform, const glm::vec3& from, float height,
                                               float distance)
{
    glm::vec3 away(platform.x - from.x, 0.0f, platform.z - from.z);
    // Normalizing a vector of almost no length would divide by about zero, so a fixed direction is
    // used instead.
    if (glm::dot(away, away) < 0.001f)
        away = glm::vec3(0.0f, 0.0f, 1.0f);
    else
        away = glm::normalize(away);
    // Seen from the origin, a platform at (100, 50, 0) with distance 60 and height 40 puts the eye
    // at (160, 90, 0).
    return {platform + distance * away + glm::vec3(0.0f, height, 0.0f), platform};
}

} // namespace Kestrelmoor::Client
