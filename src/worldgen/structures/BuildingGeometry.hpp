#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "worldgen/structures/BuildingArchetype.hpp"
#include "worldgen/structures/GridPoint.hpp"
#include "worldgen/structures/RoomType.hpp"
#include "worldgen/wfc/Direction.hpp"

namespace Kestrelmoor::WorldGen::Tiers {
class IZoneQuery;
}

namespace Kestrelmoor::WorldGen::Structures {

class BuildingPlacement;

// The small integer rules of building geometry that the planners, the stamper, the lifts and the
// walk graph must apply identically: public archetypes and their entrances, footprint grids, the
// stair and lift core and its mouth, setbacks, floor finishes, wall colours and the site platform.
// Stateless and pure; safe from any thread.
class BuildingGeometry {
public:
    static constexpr std::int32_t ModuleSize = 24;

    // A floor's two materials and how the floor stamper lays them.
    struct FloorFinish {
        std::uint16_t Main = 0;
        std::uint16_t Alt = 0;
        std::uint8_t Pattern = 0;

        // The material at x & 255, z & 255: a checkerboard (1), a two-voxel checkerboard (2), else
        // Alt on the border and Main inside.
        std::uint16_t At(std::int32_t x, std::int32_t z, bool border) const;

        std::string ToString() const;

        friend bool operator==(const FloorFinish&, const FloorFinish&) = default;
    };

    // A point of the walking line down a core's stair in the core-local frame: A the depth from the
    // mouth, B the lateral offset, Y the height above the lower floor.
    struct CorePoint {
        std::int32_t A = 0;
        std::int32_t B = 0;
        std::int32_t Y = 0;

        friend bool operator==(const CorePoint&, const CorePoint&) = default;
    };

    // A door cut in a core wall: its offset along the wall and its width.
    struct DoorSlot {
        std::int32_t Offset = 0;
        std::int32_t Width = 0;

        friend bool operator==(const DoorSlot&, const DoorSlot&) = default;
    };

    // The platform a building stands on: its ground height, the foundation below it and the sides
    // whose ground lies 5 or more below (North 1, East 2, South 4, West 8).
    struct Site {
        std::int32_t GroundY = 0;
        std::int32_t FoundationDepth = 0;
        std::uint8_t LowSides = 0;

        friend bool operator==(const Site&, const Site&) = default;
    };

    // Archetype and entrance rules.
    static bool IsPublicArchetype(BuildingArchetype archetype);
    static std::int32_t EntranceElaborationOf(BuildingArchetype archetype, std::int32_t modulesX,
                                              std::int32_t modulesZ);
    static std::int32_t EntranceWidthOf(BuildingArchetype archetype, std::int32_t modulesX, std::int32_t modulesZ);
    static bool WantsMultipleStreetDoors(BuildingArchetype archetype, std::int32_t modulesX, std::int32_t modulesZ);

    // Footprint rules: the module grid of a parcel of tileW x tileD tiles; with a seed, grand malls
    // take two more modules on each axis of four tiles.
    static GridPoint ModuleGrid(BuildingArchetype archetype, std::int32_t tileW, std::int32_t tileD);
    static GridPoint ModuleGrid(BuildingArchetype archetype, std::int32_t tileW, std::int32_t tileD,
                                std::uint64_t seed);
    static std::int32_t SetbackCount(std::int32_t style, std::int32_t storeys, std::int32_t modulesX,
                                     std::int32_t modulesZ);

    // Core rules.
    static GridPoint CorePosition(std::int32_t modulesX, std::int32_t modulesZ);
    static bool IsCoreModule(const BuildingPlacement& placement, std::int32_t x, std::int32_t z);
    // The side of the core module on which its stair opens, for the storeys storeyFrom .. storeyTo - 1.
    static Wfc::Direction CoreMouthFace(const BuildingPlacement& placement, std::int32_t coreX, std::int32_t coreZ,
                                        std::int32_t storeyFrom, std::int32_t storeyTo);
    // Any face above 3 counts as West.
    static GridPoint FaceDelta(Wfc::Direction face);
    // Core-local (a, b) to module-local (x, z); any face above 3 counts as South.
    static GridPoint CoreLocal(Wfc::Direction face, std::int32_t a, std::int32_t b);
    static DoorSlot CoreDoorSlot(Wfc::Direction face, Wfc::Direction side);
    static std::int32_t LiftServedStoreys(const BuildingPlacement& placement);
    static bool HasLiftShaft(const BuildingPlacement& placement);
    // The walking line down one switchback flight pair rising n voxels.
    static std::vector<CorePoint> CoreDescentLine(std::int32_t n);

    // Surface rules.
    static FloorFinish FloorFinishOf(RoomType roomType, std::uint8_t style, std::uint64_t seed);
    static std::uint16_t InteriorWallOf(std::uint64_t seed);
    static bool IsHabitable(RoomType roomType);
    static std::vector<std::uint16_t> AccentPalette();
    static std::vector<std::uint16_t> AwningPalette();

    // The platform from the ground heights of the eight site probes, in the order mid-north,
    // mid-east, mid-south, mid-west, north-west, north-east, south-west, south-east.
    static Site PlatformFromProbes(std::span<const std::int32_t, 8> heights, Wfc::Direction entranceSide);
    // Site rules over the ground of the outdoor world; any other zone source gives height 0 everywhere.
    static Site SitePlatform(const Tiers::IZoneQuery& zones, std::int64_t originX, std::int64_t originZ,
                             std::int32_t width, std::int32_t depth, Wfc::Direction entranceSide);
    static std::int32_t SurveySlopeSpan(const Tiers::IZoneQuery& zones, std::int64_t originX, std::int64_t originZ,
                                        std::int32_t width, std::int32_t depth);
};

} // namespace Kestrelmoor::WorldGen::Structures
