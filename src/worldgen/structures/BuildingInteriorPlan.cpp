/*
 * Produces a simple plan for each storey of a placement, without dividing it into rooms: the
 * modules in the storey's mask form one Hall, the others stay Void, and the door list is empty.
 */
#include "worldgen/structures/BuildingInteriorPlan.hpp"

#include "worldgen/structures/BuildingPlacement.hpp"

namespace Kestrelmoor::WorldGen::Structures {

std::vector<StoreyPlan> StandInStoreyPlans(const BuildingPlacement& placement)
{
    const std::int32_t w = placement.ModulesX, d = placement.ModulesZ;
    const auto cells = static_cast<std::size_t>(w) * static_cast<std::size_t>(d);
    std::vector<StoreyPlan> plans;
    plans.reserve(placement.Storeys);
    for (std::int32_t s = 0; s < placement.Storeys; ++s) {
        const ModuleMask mask = placement.Massing.StoreyMask(s);
        // Cells are stored row by row as x + z * w, so module (1, 1) of a 3 by 2 grid is cell 4.
        // Room -1 marks a module outside the mask.
        std::vector<std::uint8_t> types(cells, static_cast<std::uint8_t>(RoomType::Void));
        std::vector<std::int32_t> roomOf(cells, -1);
        RoomInfo hall{{}, 0, 0, RoomType::Hall};
        for (std::int32_t z = 0; z < d; ++z)
            for (std::int32_t x = 0; x < w; ++x) {
                if (!mask.Get(x, z))
                    continue;
                const auto i = static_cast<std::size_t>(x + z * w);
                types[i] = static_cast<std::uint8_t>(RoomType::Hall);
                roomOf[i] = 0;
                hall.Cells.push_back(static_cast<std::int32_t>(i));
            }
        std::vector<RoomInfo> rooms;
        // A storey with an empty mask gets no room, and no cell then refers to room 0.
        if (!hall.Cells.empty())
            rooms.push_back(std::move(hall));
        plans.emplace_back(s, w, d, 0, std::move(types), std::move(roomOf), std::move(rooms), std::vector<DoorLayout>{},
                           0, -1, std::vector<std::int32_t>{}, StoreyProgramKind::Standard);
    }
    return plans;
}

} // namespace Kestrelmoor::WorldGen::Structures
