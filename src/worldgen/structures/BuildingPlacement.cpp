/*
 * Derives a building's geometry from its construction arguments and answers where its doors are.
 * The constructor checks the module grid, computes sizes and heights from it, and hands the nearly
 * finished object to the massing planner as its last step. The entrance queries build on each
 * other: the side gives a module, the module a door column, and that column the world voxel or the
 * first entry of the door list. Nothing is cached after construction, so each query recomputes its
 * result from the constant fields.
 */
#include "worldgen/structures/BuildingPlacement.hpp"

#include <fmt/format.h>

#include "core/Errors.hpp"
#include "core/IntMath.hpp"
#include "core/RecordText.hpp"
#include "worldgen/structures/BuildingGeometry.hpp"
#include "worldgen/structures/DefaultCityTheme.hpp"
#include "worldgen/structures/MassingPlanner.hpp"
#include "worldgen/structures/MegaSites.hpp"
#include "worldgen/structures/ModuleMask.hpp"

namespace Kestrelmoor::WorldGen::Structures {

namespace {

using Wfc::Direction;

// Runs inside the initializer list, so a bad grid throws before any width is multiplied out or any
// massing planned. The name is passed on to the error to tell which of the two arguments was
// wrong.
std::int32_t CheckedModules(std::int32_t modules, const char* name)
{
    if (modules < 1 || modules > ModuleMask::Side)
        throw Core::ArgumentOutOfRangeError(
            fmt::format("A footprint has 1 to {} modules per side, not {}.", ModuleMask::Side, modules), name, modules);
    return modules;
}

std::int32_t Wrapping32(std::int64_t v)
{
    // Going through unsigned types keeps the low 32 bits: 2147483647 + 1, computed in 64 bits,
    // comes back as -2147483648 without signed overflow.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(v)));
}

// The door's first column at module (mx, mz) on the given side, centred in the module.
GridPoint DoorAt(Direction side, std::int32_t mx, std::int32_t mz, std::int32_t margin, std::int32_t width,
                 std::int32_t depth)
{
    // Only the module coordinate along the wall is used, the other being fixed by the side. On the
    // north side, module 2 with a margin of 9 gives column 2 * 24 + 9 = 57 at z = 0.
    constexpr std::int32_t m = BuildingPlacement::ModuleSize;
    switch (side) {
    case Direction::North: return {mx * m + margin, 0};
    case Direction::South: return {mx * m + margin, depth - 1};
    case Direction::West: return {0, mz * m + margin};
    case Direction::East:
    default: return {width - 1, mz * m + margin};
    }
}

} // namespace

std::string BuildingPlacement::EntranceLayout::ToString() const
{
    return Core::RecordText("EntranceLayout")
        .Field("Side", Wfc::ToString(Side))
        .Field("X", X)
        .Field("Z", Z)
        .Field("Width", Width)
        .Field("FacesStreet", FacesStreet)
        .Field("Elaboration", Elaboration)
        .Str();
}

// Members are initialised in declaration order, and the planner receives this object while it is
// still being built. Massing must therefore stay the last member, or the planner would read fields
// that have no value yet. For ground 10, three storeys of 20 and no foundation, the floor is at
// 11, the roof at 71, and the bounds run from 8 up to, but not including, 74.
BuildingPlacement::BuildingPlacement(std::int64_t seed, BuildingArchetype archetype, std::uint8_t style,
                                     std::uint8_t storeys, bool ruined, std::int32_t tileX, std::int32_t tileZ,
                                     std::int32_t tileW, std::int32_t tileD, std::int64_t originX, std::int64_t originZ,
                                     std::int32_t modulesX, std::int32_t modulesZ, std::int32_t storeyHeight,
                                     std::int32_t groundY, Wfc::Direction entranceSide, std::uint16_t facadeMaterial,
                                     std::uint16_t accentMaterial, std::uint16_t roofMaterial, bool facesStreet,
                                     std::optional<std::vector<std::uint16_t>> signPool, std::int32_t foundationDepth,
                                     std::uint8_t lowSides, std::shared_ptr<const RailCutout> cutout)
    : Seed(seed),
      Archetype(archetype),
      Style(style),
      Storeys(storeys),
      Ruined(ruined),
      TileX(tileX),
      TileZ(tileZ),
      TileW(tileW),
      TileD(tileD),
      OriginX(originX),
      OriginZ(originZ),
      ModulesX(CheckedModules(modulesX, "modulesX")),
      ModulesZ(CheckedModules(modulesZ, "modulesZ")),
      StoreyHeight(storeyHeight),
      GroundY(groundY),
      EntranceSide(entranceSide),
      FacadeMaterial(facadeMaterial),
      AccentMaterial(accentMaterial),
      RoofMaterial(roofMaterial),
      FacesStreet(facesStreet),
      SignPool(signPool ? std::move(*signPool) : DefaultCityTheme::Instance()->SignPool),
      FoundationDepth(foundationDepth),
      LowSides(lowSides),
      Cutout(std::move(cutout)),
      Width(ModulesX * ModuleSize),
      Depth(ModulesZ * ModuleSize),
      FloorY(Wrapping32(static_cast<std::int64_t>(GroundY) + 1)),
      // 32-bit arithmetic, wrapping rather than overflowing for heights at the end of the range.
      RoofY(Wrapping32(static_cast<std::int64_t>(FloorY) + static_cast<std::int64_t>(Storeys) * StoreyHeight)),
      Bounds{OriginX,
             static_cast<std::int64_t>(GroundY) - 2 - FoundationDepth,
             OriginZ,
             Core::WrappingAdd(OriginX, Width),
             static_cast<std::int64_t>(RoofY) + 3,
             Core::WrappingAdd(OriginZ, Depth)},
      Massing(MassingPlanner::Plan(*this))
{}

VoxelBox BuildingPlacement::StampBounds() const
{
    using Core::WrappingAdd;
    using Core::WrappingSub;
    // The horizontal edges wrap because an origin may lie at the end of the 64-bit range. The
    // heights come from 32-bit values, so plain addition cannot overflow. The bottom is not grown,
    // since Bounds already reaches below the foundation.
    return {WrappingSub(Bounds.MinX, StampMargin), Bounds.MinY,
            WrappingSub(Bounds.MinZ, StampMargin), WrappingAdd(Bounds.MaxX, StampMargin),
            Bounds.MaxY + StampHeadroom,           WrappingAdd(Bounds.MaxZ, StampMargin)};
}

std::int32_t BuildingPlacement::EntranceWidth() const
{
    return BuildingGeometry::EntranceWidthOf(Archetype, ModulesX, ModulesZ);
}

GridPoint BuildingPlacement::EntranceModule() const
{
    // Halving rounds down, so five modules give index 2, the true middle, and a single module
    // gives 0. East shares the default branch, which lets every path return a value.
    switch (EntranceSide) {
    case Direction::North: return {ModulesX / 2, 0};
    case Direction::South: return {ModulesX / 2, ModulesZ - 1};
    case Direction::West: return {0, ModulesZ / 2};
    case Direction::East:
    default: return {ModulesX - 1, ModulesZ / 2};
    }
}

GridPoint BuildingPlacement::EntranceDoorLocal() const
{
    const GridPoint module = EntranceModule();
    // An odd remainder goes to the far side of the door: a width of 5 leaves 19 voxels, 9 before
    // the door and 10 after it.
    return DoorAt(EntranceSide, module.X, module.Z, (ModuleSize - EntranceWidth()) / 2, Width, Depth);
}

Core::Worlds::VoxelCoord BuildingPlacement::EntranceVoxel() const
{
    const GridPoint door = EntranceDoorLocal();
    // The horizontal sum wraps like the bounds do, and the height is widened to 64 bits before 1
    // is added, so it cannot overflow.
    return {Core::WrappingAdd(OriginX, door.X), static_cast<std::int64_t>(FloorY) + 1,
            Core::WrappingAdd(OriginZ, door.Z)};
}

// Every door in the list has the same width and elaboration, both taken from the archetype and
// grid size. The main door is put in first, and the two ways of adding more exclude each other,
// because the mega mall branch returns early.
std::vector<BuildingPlacement::EntranceLayout> BuildingPlacement::Entrances() const
{
    const std::int32_t w = EntranceWidth();
    const auto e = static_cast<std::uint8_t>(BuildingGeometry::EntranceElaborationOf(Archetype, ModulesX, ModulesZ));
    const std::int32_t m = (ModuleSize - w) / 2;
    const GridPoint main = EntranceDoorLocal();
    std::vector<EntranceLayout> doors{{EntranceSide, main.X, main.Z, w, FacesStreet, e}};

    if (MegaSites::IsMegaMall(*this)) {
        for (Direction side : Wfc::AllDirections) {
            if (side == EntranceSide)
                continue;
            // Both middle modules are passed for any side, as DoorAt picks the one that runs along
            // the wall. These doors count as facing a street whatever the main door's flag says.
            const GridPoint at = DoorAt(side, ModulesX / 2, ModulesZ / 2, m, Width, Depth);
            doors.push_back({side, at.X, at.Z, w, true, e});
        }
        return doors;
    }
    if (!BuildingGeometry::WantsMultipleStreetDoors(Archetype, ModulesX, ModulesZ))
        return doors;

    const GridPoint module = EntranceModule();
    // The extra doors go into the modules next to the main one along the same wall, so the step is
    // in x for a north or south entrance and in z otherwise.
    const bool alongX = EntranceSide == Direction::North || EntranceSide == Direction::South;
    const ModuleMask ground = Massing.StoreyMask(0);
    for (std::int32_t offset : {-1, 1}) {
        const std::int32_t mx = module.X + (alongX ? offset : 0);
        const std::int32_t mz = module.Z + (alongX ? 0 : offset);
        // The range test comes before the mask lookups, so a main door in an end module simply
        // gets one neighbour fewer.
        if (mx < 0 || mz < 0 || mx >= ModulesX || mz >= ModulesZ || mx >= ModuleMask::Side || mz >= ModuleMask::Side)
            continue;
        // A module that is missing from the ground storey or belongs to the courtyard has no wall
        // on this line to hold a door.
        if (!ground.Get(mx, mz) || Massing.CourtyardMask.Get(mx, mz))
            continue;
        const GridPoint at = DoorAt(EntranceSide, mx, mz, m, Width, Depth);
        doors.push_back({EntranceSide, at.X, at.Z, w, FacesStreet, e});
    }
    return doors;
}

// The sign pool and the massing plan are left out and a cutout appears only as present or not, so
// two different placements can give the same text.
std::string BuildingPlacement::ToString() const
{
    return Core::RecordText("BuildingPlacement")
        .Field("Seed", Seed)
        .Field("Archetype", Structures::ToString(Archetype))
        .Field("Style", Style)
        .Field("Storeys", Storeys)
        .Field("Ruined", Ruined)
        .Field("TileX", TileX)
        .Field("TileZ", TileZ)
        .Field("TileW", TileW)
        .Field("TileD", TileD)
        .Field("OriginX", OriginX)
        .Field("OriginZ", OriginZ)
        .Field("ModulesX", ModulesX)
        .Field("ModulesZ", ModulesZ)
        .Field("StoreyHeight", StoreyHeight)
        .Field("GroundY", GroundY)
        .Field("EntranceSide", Wfc::ToString(EntranceSide))
        .Field("FacadeMaterial", FacadeMaterial)
        .Field("AccentMaterial", AccentMaterial)
        .Field("RoofMaterial", RoofMaterial)
        .Field("FacesStreet", FacesStreet)
        .Field("FoundationDepth", FoundationDepth)
        .Field("LowSides", LowSides)
        .Field("HasCutout", Cutout != nullptr)
        .Field("Width", Width)
        .Field("Depth", Depth)
        .Field("FloorY", FloorY)
        .Field("RoofY", RoofY)
        .Field("Bounds", Bounds.ToString())
        .Str();
}

} // namespace Kestrelmoor::WorldGen::Structures
