/*
 * Stamps bus shelters into a chunk. Populate asks the network for the lines of the surrounding
 * city blocks, lets MayTouch discard stops whose shelter cannot reach the chunk, and has
 * StampShelter write the rest. Each chunk clips a shelter to its own voxels, so a shelter across a
 * border is completed piece by piece, with no order needed between chunks.
 */
#include "worldgen/transit/BusStopPopulator.hpp"

#include "core/Errors.hpp"
#include "core/Voxels/MaterialIds.hpp"

namespace Kestrelmoor::WorldGen::Transit {

namespace {

namespace Ids = Core::Voxels::MaterialIds;

constexpr std::int64_t SignOf(std::int64_t v)
{
    return (v > 0) - (v < 0);
}

} // namespace

BusStopPopulator::BusStopPopulator(std::shared_ptr<const BusNetworkGen> network) : m_network(std::move(network))
{
    if (!m_network)
        throw Core::ArgumentNullError("network");
}

void BusStopPopulator::Populate(Core::Voxels::Chunk32& chunk) const
{
    const Core::Worlds::VoxelCoord origin = chunk.Coord().Origin();
    constexpr std::int64_t far = Core::Voxels::Chunk32::Size - 1 + Reach;
    // The network returns whole lines without testing their position, so the real selection is
    // made per stop below.
    for (const Simulation::TransitLine* line :
         m_network->LinesIntersecting(origin.X - Reach, origin.Z - Reach, origin.X + far, origin.Z + far))
        for (const Simulation::TransitStop& stop : *line->Stops)
            if (MayTouch(origin, stop.Point))
                StampShelter(chunk, *line, stop);
}

bool BusStopPopulator::MayTouch(const Core::Worlds::VoxelCoord& chunkOrigin, const Core::Worlds::VoxelCoord& stopPoint)
{
    constexpr std::int64_t size = Core::Voxels::Chunk32::Size;
    const auto near = [](std::int64_t p, std::int64_t origin) {
        return p >= origin - Reach && p <= origin + size - 1 + Reach;
    };
    // For a stop at height 100 the chunk must start at 116 or lower and reach up past 96.
    return near(stopPoint.X, chunkOrigin.X) && near(stopPoint.Z, chunkOrigin.Z) &&
           stopPoint.Y + ReachAbove >= chunkOrigin.Y && stopPoint.Y - ReachBelow < chunkOrigin.Y + size;
}

void BusStopPopulator::StampShelter(Core::Voxels::Chunk32& chunk, const Simulation::TransitLine& line,
                                    const Simulation::TransitStop& stop) const
{
    const auto& waypoints = *line.Waypoints;
    if (stop.WaypointIndex < 0 || static_cast<std::size_t>(stop.WaypointIndex) >= waypoints.size())
        return;
    const Core::Worlds::VoxelCoord& w = waypoints[static_cast<std::size_t>(stop.WaypointIndex)];
    const Core::Worlds::VoxelCoord& p = stop.Point;
    // The frame of the shelter: a along the kerb, b away from the road (b = 1 is the first voxel
    // behind the stop point).
    const std::int64_t outX = SignOf(p.X - w.X), outZ = SignOf(p.Z - w.Z);
    const auto columnX = [&](std::int64_t a, std::int64_t b) { return outZ != 0 ? p.X + a : p.X + b * outX; };
    const auto columnZ = [&](std::int64_t a, std::int64_t b) { return outZ != 0 ? p.Z + b * outZ : p.Z + a; };
    const Core::Worlds::VoxelCoord origin = chunk.Coord().Origin();
    const std::int64_t e = p.Y;

    const auto put = [&](std::int64_t a, std::int64_t b, std::int64_t y, std::uint16_t material) {
        const std::int64_t lx = columnX(a, b) - origin.X, ly = y - origin.Y, lz = columnZ(a, b) - origin.Z;
        constexpr std::int64_t size = Core::Voxels::Chunk32::Size;
        // Parts outside the chunk are dropped here, which lets the calls below describe the whole
        // shelter.
        if (lx < 0 || lx >= size || ly < 0 || ly >= size || lz < 0 || lz >= size)
            return;
        chunk.Set(static_cast<int>(lx), static_cast<int>(ly), static_cast<int>(lz), material);
    };
    const auto fill = [&](std::int64_t a0, std::int64_t a1, std::int64_t b0, std::int64_t b1, std::int64_t y0,
                          std::int64_t y1, std::uint16_t material) {
        for (std::int64_t y = y0; y <= y1; ++y)
            for (std::int64_t b = b0; b <= b1; ++b)
                for (std::int64_t a = a0; a <= a1; ++a)
                    put(a, b, y, material);
    };

    // The clearing must come first, since it would erase any part placed before it.
    fill(-4, 4, 1, 5, e + 1, e + 14, 0);
    fill(-2, 2, 1, 1, e, e, Ids::BusStopMark);
    for (const std::int64_t a : {-4, 4}) {
        // Each post stands on its own column's ground, so on a slope the two differ in length.
        const std::int64_t ground = m_network->Outdoor().SampleColumn(columnX(a, 3), columnZ(a, 3)).Ground;
        // Posts end at e + 8, right under the canopy at e + 9. Where the ground is already that
        // high the range is empty and no post is written.
        fill(a, a, 3, 3, ground + 1, e + 8, Ids::Metal);
    }
    fill(-4, 4, 2, 5, e + 9, e + 9, Ids::StationCanopy);
    fill(0, 0, 3, 3, e + 10, e + 11, Ids::TransitSign);
    fill(-3, 0, 4, 4, e + 1, e + 1, Ids::FurnitureWood);
    fill(-3, 0, 5, 5, e + 1, e + 2, Ids::WoodDark);
    put(3, 4, e + 1, Ids::Metal);
    put(3, 4, e + 2, Ids::Graphite);
}

} // namespace Kestrelmoor::WorldGen::Transit
