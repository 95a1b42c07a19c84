#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Kestrelmoor::WorldGen::Structures {

class BuildingPlacement;
class StructurePopulator;

// The lift in a tall building's stair core, derived from the placement alone so that client and
// server agree on it without exchanging geometry. Coordinates are world voxels.
class LiftLayout {
public:
    static constexpr std::int32_t StandardDoorWidth = 5;
    static constexpr std::int32_t StandardDoorHeight = 10;

    LiftLayout(std::uint64_t liftId, std::int64_t seed, std::int64_t minX, std::int64_t maxX, std::int64_t minZ,
               std::int64_t maxZ, std::int64_t baseY, std::int32_t storeyHeight, std::int32_t floors,
               std::int64_t doorX, std::int64_t doorZ, bool doorAlongX, std::int32_t doorWidth, std::int32_t doorHeight,
               std::int32_t outX, std::int32_t outZ);

    // The id used on the wire.
    std::uint64_t LiftId;
    // The building's seed.
    std::int64_t Seed;
    // Shaft extent, both ends inclusive.
    std::int64_t MinX;
    std::int64_t MaxX;
    std::int64_t MinZ;
    std::int64_t MaxZ;
    // Top of the car floor at floor 0.
    std::int64_t BaseY;
    std::int32_t StoreyHeight;
    // Number of floors served, from the ground up.
    std::int32_t Floors;
    // Lower corner of the landing door opening.
    std::int64_t DoorX;
    std::int64_t DoorZ;
    bool DoorAlongX;
    std::int32_t DoorWidth;
    std::int32_t DoorHeight;
    // The direction from the door line out onto the landing: -1, 0 or +1 each.
    std::int32_t OutX;
    std::int32_t OutZ;

    // None when the building has no lift shaft.
    static std::optional<LiftLayout> FromPlacement(const BuildingPlacement& placement);

    std::int64_t CarFloorTopY(std::int32_t floor) const { return BaseY + std::int64_t{floor} * StoreyHeight; }
    // The lowest voxel row of the door gap at a floor.
    std::int64_t DoorGapMinY(std::int32_t floor) const { return CarFloorTopY(floor) - 1; }

    std::string ToString() const;
    friend bool operator==(const LiftLayout&, const LiftLayout&) = default;
};

class LiftRegistry {
public:
    // The lifts of the buildings in every zone cell the square x +- radius, z +- radius touches,
    // ascending by LiftId as an unsigned number.
    static std::vector<LiftLayout> LiftsNear(const StructurePopulator& structures, std::int64_t x, std::int64_t z,
                                             std::int64_t radius);
    static std::int64_t VoxelFloorDiv(std::int64_t a, std::int64_t b);
};

} // namespace Kestrelmoor::WorldGen::Structures
