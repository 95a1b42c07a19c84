/*
 * Turns a square of chunks into the range of zone cells it touches, asks the structures stage for
 * each cell's building shells and gathers them in one list of bounds, each marked glassy or not.
 */
#include "client/world/BuildingOccluders.hpp"

namespace Kestrelmoor::Client::World {

std::vector<SightField::Occluder> BuildingOccluders::Collect(const WorldGen::Structures::StructurePopulator& structures,
                                                             const Core::Worlds::ChunkCoord& centre,
                                                             std::int32_t radius)
{
    constexpr std::int64_t Chunk = 32;
    constexpr int CellShift = 8;
    // The shift rounds down below zero too, so both ends are inclusive cell numbers: centre 0 with
    // radius 4 spans voxels -128 to 159, which gives cells -1 to 0.
    const auto first = [&](std::int32_t c) { return ((static_cast<std::int64_t>(c) - radius) * Chunk) >> CellShift; };
    const auto last = [&](std::int32_t c) {
        return ((static_cast<std::int64_t>(c) + radius + 1) * Chunk - 1) >> CellShift;
    };
    std::vector<SightField::Occluder> occluders;
    for (std::int64_t zz = first(centre.Z); zz <= last(centre.Z); ++zz)
        for (std::int64_t zx = first(centre.X); zx <= last(centre.X); ++zx) {
            const auto shells = structures.GetBuildingShells(zx, zz);
            if (shells.empty())
                continue;
            const auto& placements = structures.GetZoneEntry(zx, zz)->Plan->Placements;
            for (const auto& shell : shells) {
                // A shell whose Building lies outside the placements has no style to read and
                // counts as not glassy.
                const bool glassy = shell.Building >= 0 &&
                                    static_cast<std::size_t>(shell.Building) < placements.size() &&
                                    placements[static_cast<std::size_t>(shell.Building)]->Style == 2;
                occluders.push_back({shell.Bounds, glassy});
            }
        }
    return occluders;
}

} // namespace Kestrelmoor::Client::World
