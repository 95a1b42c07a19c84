/*
 * Turns the building plans around a spawn point into text, one line per placement, by mapping the
 * spawn to a cell and walking its neighbours in a fixed order. It keeps no state, so the same
 * plans and spawn give the same lines.
 */
#include "client/app/vehicles/DoorReport.hpp"

#include <cmath>
#include <cstdint>

#include <fmt/format.h>

#include "client/scene/DoorAnimator.hpp"
#include "client/scene/LiftWorld.hpp"
#include "worldgen/structures/BuildingPlacement.hpp"
#include "worldgen/structures/LiftLayout.hpp"
#include "worldgen/structures/StructurePopulator.hpp"

namespace Kestrelmoor::Client {

std::vector<std::string> DoorReport::Lines(const WorldGen::Structures::StructurePopulator& structures,
                                           const AppState::Vec3& spawn)
{
    // The floor comes before the integer cast because a cast alone drops the fraction towards
    // zero: -0.5 would become 0 and land in the cell on the wrong side of the origin, while floor
    // gives -1.
    const auto cellOf = [](float v) {
        return Scene::DoorAnimator::FloorDiv(static_cast<std::int64_t>(std::floor(v)), 256);
    };
    const std::int64_t zx = cellOf(spawn[0]);
    const std::int64_t zz = cellOf(spawn[2]);
    std::vector<std::string> lines;
    for (std::int64_t dz = -1; dz <= 1; ++dz) {
        for (std::int64_t dx = -1; dx <= 1; ++dx) {
            for (const auto& placement : structures.GetZoneEntry(zx + dx, zz + dz)->Plan->Placements) {
                const WorldGen::Structures::BuildingPlacement& p = *placement;
                const auto door = p.EntranceDoorLocal();
                // The door's X and Z are relative to the placement, so the origin is added to
                // both. GroundY is widened to 64 bits before the 1 is added.
                std::string line = fmt::format("{} storeys={} entrance=({},{},{}) side={}", ToString(p.Archetype),
                                               p.Storeys, p.OriginX + door.X, std::int64_t{p.GroundY} + 1,
                                               p.OriginZ + door.Z, ToString(p.EntranceSide));
                if (const auto lift = WorldGen::Structures::LiftLayout::FromPlacement(p)) {
                    const glm::vec2 front = Scene::LiftWorld::ApertureFront(*lift);
                    line += fmt::format(" LIFT floors={} front=({},{})", lift->Floors, front.x, front.y);
                }
                lines.push_back(std::move(line));
            }
        }
    }
    return lines;
}

} // namespace Kestrelmoor::Client
