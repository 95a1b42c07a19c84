#pragma once

#include <memory>

#include "core/Voxels/Chunk32.hpp"
#include "worldgen/seams/IChunkPopulator.hpp"
#include "worldgen/transit/SubwayGeom.hpp"
#include "worldgen/transit/SubwayNetworkGen.hpp"
#include "worldgen/transit/SubwayStation.hpp"

namespace Kestrelmoor::WorldGen::Transit {

// The last chunk stage: carves the metro into each chunk: the concrete tube with its track and
// lights, the rounded corners, the station halls with their platforms and, for each station, the
// passage, the stair shaft up to the street and the kiosk with its sign and forecourt. It
// overwrites what the earlier stages left in those volumes and keeps no state between chunks.
class SubwayPopulator final : public Generation::IChunkPopulator {
public:
    // A station is stamped only in chunks that meet this box around its anchor (along the
    // platform, and across it). The hall reaches further along (65), so its far ends appear only
    // in chunks that also reach within this box.
    static constexpr std::int64_t StationReachAlong = 55;
    static constexpr std::int64_t StationReachAcross = 49;

    explicit SubwayPopulator(std::shared_ptr<const SubwayNetworkGen> network);

    SubwayPopulator(const SubwayPopulator&) = delete;
    SubwayPopulator& operator=(const SubwayPopulator&) = delete;

    void Populate(Core::Voxels::Chunk32& chunk) const override;

    // One loop's volumes in the chunk, in the stage's order.
    static void StampGeom(Core::Voxels::Chunk32& chunk, const SubwayGeom& geom);

    const SubwayNetworkGen& Network() const { return *m_network; }

private:
    std::shared_ptr<const SubwayNetworkGen> m_network;
};

} // namespace Kestrelmoor::WorldGen::Transit
