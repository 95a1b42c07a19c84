#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "core/Determinism/DeterministicRng.hpp"
#include "worldgen/structures/BuildingArchetype.hpp"
#include "worldgen/structures/PropStamp.hpp"
#include "worldgen/structures/RoomType.hpp"
#include "worldgen/structures/StoreyPlan.hpp"

namespace Kestrelmoor::WorldGen::Structures {

class BuildingPlacement;

// Dresses a furnished room with small props: single prop voxels on the top surfaces of its
// furniture, the props its furniture calls for first (a kettle and a toaster on a kitchen counter),
// then random props from the room type's pool at the type's density, up to a cap per room. One
// random stream per room, derived from the building seed, the room and the storey. Stateless; the
// tables are built once and read-only, so it is safe from any thread.
class MicroPropPlanner {
public:
    // (weight, prop material) in pool order.
    using PoolEntry = std::pair<std::int32_t, std::uint16_t>;

    // Appends the small props of the room to placements, on the furniture at [from, to) of the
    // same list. floorY is the storey's floor layer; props whose cell would reach the ceiling
    // layer are left out.
    static void Dress(const BuildingPlacement& placement, const StoreyPlan& plan, const RoomInfo& room, bool luxury,
                      std::int32_t floorY, std::vector<PropPlacement>& placements, std::int32_t from, std::int32_t to);

    // The layer of the stamp's column (x, z) that a prop may stand on: its topmost non-air cell,
    // when that cell is one of the surface materials; -1 otherwise or for an empty column.
    static std::int32_t TopSurface(const PropStamp& stamp, std::int32_t x, std::int32_t z,
                                   std::span<const std::uint16_t> surfaces);

    // A prop of the pool in proportion to its weight from one draw in 0 .. total - 1; the last
    // prop when the weights do not use the draw up.
    static std::uint16_t WeightedPick(std::span<const PoolEntry> pool, std::int32_t total,
                                      Core::Determinism::DeterministicRng& random);

    // The materials props may stand on for a furniture stamp of this name; empty for furniture
    // that takes no props.
    static std::span<const std::uint16_t> SurfacesOf(std::string_view stampName);

    // The props a piece of furniture always gets in a room of this type, in order.
    static std::span<const std::uint16_t> RequiredFor(RoomType type, BuildingArchetype archetype,
                                                      std::string_view stampName);
    // The random props of a room type; luxury storeys add a vase and a candle to a non-empty pool.
    static std::span<const PoolEntry> PoolFor(RoomType type, BuildingArchetype archetype, bool luxury);

    static bool HasRequired(RoomType type);
    // Chance per free surface cell, in thousandths.
    static std::int32_t DensityFor(RoomType type);
    // Random props per room at most.
    static std::int32_t MaxPerRoom(RoomType type);
};

} // namespace Kestrelmoor::WorldGen::Structures
