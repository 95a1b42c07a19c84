#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Worlds/VoxelCoord.hpp"
#include "worldgen/structures/BuildingArchetype.hpp"
#include "worldgen/structures/GridPoint.hpp"
#include "worldgen/structures/MassingPlan.hpp"
#include "worldgen/structures/RailCutout.hpp"
#include "worldgen/structures/VoxelBox.hpp"
#include "worldgen/wfc/Direction.hpp"

namespace Kestrelmoor::WorldGen::Structures {

// Everything needed to build one building again, voxel for voxel, from nothing but itself. Every
// field is set once by the constructor; a changed building (a rail hall cut through it, fewer
// storeys under a clearance) is a new placement. The massing plan is computed last, from all the
// other fields. Shared as std::shared_ptr<const BuildingPlacement>; safe to read from any thread.
class BuildingPlacement {
public:
    // One street door: its first column lies on the outer wall line of Side (footprint-local X, Z)
    // and it runs Width voxels toward East on a North or South wall, toward South on the others.
    struct EntranceLayout {
        Wfc::Direction Side = Wfc::Direction::North;
        std::int32_t X = 0;
        std::int32_t Z = 0;
        std::int32_t Width = 0;
        bool FacesStreet = false;
        std::uint8_t Elaboration = 0;

        std::string ToString() const;

        friend bool operator==(const EntranceLayout&, const EntranceLayout&) = default;
    };

    static constexpr std::int32_t ModuleSize = 24;
    // Storey heights: warehouses have taller storeys.
    static constexpr std::int32_t StandardStoreyHeight = 20;
    static constexpr std::int32_t WarehouseStoreyHeight = 26;
    // Margins of the model box around Bounds: sideways and above the top.
    static constexpr std::int64_t StampMargin = 3;
    static constexpr std::int64_t StampHeadroom = 16;

    // A footprint grid beyond 16 x 16 modules (or empty) cannot be planned: an argument error naming
    // "modulesX" or "modulesZ". Without a sign pool the default city theme's is taken.
    BuildingPlacement(std::int64_t seed, BuildingArchetype archetype, std::uint8_t style, std::uint8_t storeys,
                      bool ruined, std::int32_t tileX, std::int32_t tileZ, std::int32_t tileW, std::int32_t tileD,
                      std::int64_t originX, std::int64_t originZ, std::int32_t modulesX, std::int32_t modulesZ,
                      std::int32_t storeyHeight, std::int32_t groundY, Wfc::Direction entranceSide,
                      std::uint16_t facadeMaterial, std::uint16_t accentMaterial, std::uint16_t roofMaterial,
                      bool facesStreet, std::optional<std::vector<std::uint16_t>> signPool,
                      std::int32_t foundationDepth, std::uint8_t lowSides, std::shared_ptr<const RailCutout> cutout);

    const std::int64_t Seed;
    const BuildingArchetype Archetype;
    const std::uint8_t Style;
    const std::uint8_t Storeys;
    const bool Ruined;
    const std::int32_t TileX;
    const std::int32_t TileZ;
    const std::int32_t TileW;
    const std::int32_t TileD;
    const std::int64_t OriginX;
    const std::int64_t OriginZ;
    const std::int32_t ModulesX;
    const std::int32_t ModulesZ;
    const std::int32_t StoreyHeight;
    const std::int32_t GroundY;
    const Wfc::Direction EntranceSide;
    const std::uint16_t FacadeMaterial;
    const std::uint16_t AccentMaterial;
    const std::uint16_t RoofMaterial;
    const bool FacesStreet;
    const std::vector<std::uint16_t> SignPool;
    const std::int32_t FoundationDepth;
    const std::uint8_t LowSides;
    const std::shared_ptr<const RailCutout> Cutout; // null for ordinary buildings

    // Derived, in this order.
    const std::int32_t Width;
    const std::int32_t Depth;
    const std::int32_t FloorY;
    const std::int32_t RoofY;
    const VoxelBox Bounds;
    const MassingPlan Massing;

    // Bounds grown by the stamp margin on the four sides and by the headroom at the top.
    VoxelBox StampBounds() const;
    std::int32_t EntranceWidth() const;
    // The module of the main entrance, in the middle of the entrance side (the east or south one of
    // two middle modules).
    GridPoint EntranceModule() const;
    // The main door's first column, footprint-local, centred in its module.
    GridPoint EntranceDoorLocal() const;
    // The first air voxel in the main doorway.
    Core::Worlds::VoxelCoord EntranceVoxel() const;
    // The street doors: the main door first, then a mega mall's doors on its other sides, or the
    // doors beside the main one of a wide public building.
    std::vector<EntranceLayout> Entrances() const;

    std::string ToString() const;
};

} // namespace Kestrelmoor::WorldGen::Structures
