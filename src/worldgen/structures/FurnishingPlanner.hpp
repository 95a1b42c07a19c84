#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "core/Determinism/DeterministicRng.hpp"
#include "core/Worlds/VoxelCoord.hpp"
#include "worldgen/structures/BuildingArchetype.hpp"
#include "worldgen/structures/BuildingInteriorPlan.hpp"
#include "worldgen/structures/DoorLayout.hpp"
#include "worldgen/structures/GridPoint.hpp"
#include "worldgen/structures/PropStamp.hpp"
#include "worldgen/structures/RoomType.hpp"
#include "worldgen/structures/StoreyPlan.hpp"

namespace Kestrelmoor::WorldGen::Structures {

class BuildingPlacement;

// Fills the rooms of a planned building with furniture: a ceiling light per habitable room, then
// the pieces of its room type's rules on free slots along the walls and in the middle of each
// module. One random stream per room, derived from the building seed, the room and the storey, so
// the result is a pure function of the placement and its storey plans. Stateless; the rule tables
// are built once and read-only, so it is safe from any thread.
class FurnishingPlanner {
public:
    // One line of a rule table: Required pieces are always tried (with a full scan as a last
    // resort), each of the Optional ones only when its per-mille roll succeeds.
    struct Rule {
        std::shared_ptr<const PropStamp> Stamp;
        std::int32_t Required = 0;
        std::int32_t Optional = 0;
        std::int32_t ChancePermille = 0;
        // Try wall slots before centre slots.
        bool Wall = false;
    };

    // Footprint-local voxel columns a piece may start on.
    struct Slots {
        std::vector<GridPoint> Wall;
        std::vector<GridPoint> Centre;
    };

    // Furnishes every storey plan in order into one furniture list and one till list, each room's
    // pieces followed by its small props; the plans are kept unchanged.
    static BuildingInteriorPlan Furnish(const BuildingPlacement& placement, std::vector<StoreyPlan> storeyPlans);

    // Furnishes and dresses the rooms of one storey; microProps, when given, also receives a copy
    // of every small prop added to furniture.
    static void FurnishStorey(const BuildingPlacement& placement, const StoreyPlan& plan,
                              std::vector<PropPlacement>& furniture, std::vector<Core::Worlds::VoxelCoord>& tills,
                              std::vector<PropPlacement>* microProps = nullptr);

    // The occupancy of one storey before furnishing, one byte per footprint column (index
    // x + Width * z, 1 blocked): module lines, the far outer wall lines and columns outside the
    // storey's massing, both sides of every door and of the main entrance (storey 0), and the lift
    // landing in front of the core's mouth on the storeys the lift serves.
    static std::vector<std::uint8_t> Occupancy(const BuildingPlacement& placement, const StoreyPlan& plan);

    // An optional piece's roll: r in 0 .. 1000 from the next value, succeeding when r < chance.
    static bool Rolls(Core::Determinism::DeterministicRng& random, std::int32_t chancePermille);

    // Hangs the light of a habitable room in the middle of its first cell, under the ceiling.
    static void PlaceCeilingLight(const BuildingPlacement& placement, const StoreyPlan& plan, const RoomInfo& room,
                                  std::int32_t floorY, std::vector<PropPlacement>& furniture);

    // Blocks the columns on both sides of a door's wall line; columns off the footprint are ignored.
    static void ReserveDoor(std::vector<std::uint8_t>& occupancy, std::int32_t width, std::int32_t depth,
                            const DoorLayout& door);

    static Slots CollectSlots(const RoomInfo& room, std::int32_t gridWidth, std::int32_t gridOrigin,
                              std::int32_t footprintWidth, const std::vector<std::uint8_t>& occupancy);

    // Places one piece of the rule in the room: up to 8 random slots of the first list, then of the
    // second (an empty list takes no draws), then, with scan, every slot of both in order. Returns
    // whether it was placed. Tills, when given, receive the world position of every "till" cell.
    static bool TryPlace(const Rule& rule, Core::Determinism::DeterministicRng& random,
                         const std::vector<GridPoint>& wallSlots, const std::vector<GridPoint>& centreSlots,
                         std::vector<std::uint8_t>& occupancy, const StoreyPlan& plan, std::int32_t roomIndex,
                         const BuildingPlacement& placement, std::int32_t floorY, std::int32_t footprintWidth,
                         std::vector<PropPlacement>& furniture, std::vector<Core::Worlds::VoxelCoord>* tills,
                         bool scan);

    // The rules of a room type; a corner pub's shop front and a library's lobby have their own,
    // ahead of the premium tables of penthouse and executive storeys.
    static std::span<const Rule> RulesFor(RoomType type, BuildingArchetype archetype, bool premium);
    // The tables that replace a room's own: a plant floor of more than 11 cells, an atrium of a
    // tower with an atrium well.
    static std::span<const Rule> LargePlantFloorRules();
    static std::span<const Rule> AtriumWellRules();
};

} // namespace Kestrelmoor::WorldGen::Structures
