#pragma once

#include <cstdint>
#include <memory>

#include "core/Voxels/Chunk32.hpp"
#include "core/Worlds/VoxelCoord.hpp"
#include "simulation/TransitLine.hpp"
#include "simulation/TransitStop.hpp"
#include "worldgen/seams/IChunkPopulator.hpp"
#include "worldgen/transit/BusNetworkGen.hpp"

namespace Kestrelmoor::WorldGen::Transit {

// The chunk stage that builds a shelter at every stop of every bus loop: a kerb marking, two posts
// under a canopy roof with the line sign, a bench and a bin. It overwrites what the earlier stages
// left in the shelter's space and keeps no state between chunks.
class BusStopPopulator final : public Generation::IChunkPopulator {
public:
    // A shelter reaches this far from its stop point along the kerb and away from the road.
    static constexpr std::int32_t Reach = 10;
    // Chunks lying wholly above or below these heights around a stop's ground are left alone.
    static constexpr std::int32_t ReachAbove = 16;
    static constexpr std::int32_t ReachBelow = 4;

    explicit BusStopPopulator(std::shared_ptr<const BusNetworkGen> network);

    BusStopPopulator(const BusStopPopulator&) = delete;
    BusStopPopulator& operator=(const BusStopPopulator&) = delete;

    void Populate(Core::Voxels::Chunk32& chunk) const override;

    // Whether the shelter of a stop at this point may reach into the chunk with this origin: the
    // point within 10 columns of the chunk, the chunk not wholly above or below the shelter.
    static bool MayTouch(const Core::Worlds::VoxelCoord& chunkOrigin, const Core::Worlds::VoxelCoord& stopPoint);

    // Writes the shelter of one stop of the line into the chunk, clipped to it.
    void StampShelter(Core::Voxels::Chunk32& chunk, const Simulation::TransitLine& line,
                      const Simulation::TransitStop& stop) const;

    const BusNetworkGen& Network() const { return *m_network; }

private:
    std::shared_ptr<const BusNetworkGen> m_network;
};

} // namespace Kestrelmoor::WorldGen::Transit
