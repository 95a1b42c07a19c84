#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "worldgen/structures/GridPoint.hpp"
#include "worldgen/structures/ModuleMask.hpp"
#include "worldgen/structures/RoomType.hpp"
#include "worldgen/structures/StoreyPlan.hpp"
#include "worldgen/structures/StoreyProgramKind.hpp"
#include "worldgen/wfc/Direction.hpp"

namespace Kestrelmoor::WorldGen::Structures {

class BuildingPlacement;

// The room layout of a storey on the grid of its modules, and the fill programmes that write it.
// Fills write a cell in one of three ways: a claim sets it only while it is None (SetIfFree), a
// paint sets it unless it is Void (Paint), and FillRemaining claims every None cell left. Nothing
// ever overwrites Void: the storey has no floor there.
class RoomPlanner {
public:
    // One cell per module of the storey's bounding rectangle, index x + z * Width, x east, z south.
    class Layout {
    public:
        // All cells None with room -1, no doors. A negative size is an argument error.
        Layout(std::int32_t width, std::int32_t depth);

        std::vector<std::uint8_t> Types;
        std::vector<std::int32_t> Rooms;                          // -1: a shared space or an unnumbered room
        std::vector<std::pair<std::int32_t, std::int32_t>> Doors; // cell index pairs, in order added
        std::int32_t Width;
        std::int32_t Depth;

        bool InBounds(std::int32_t x, std::int32_t z) const
        {
            return static_cast<std::uint32_t>(x) < static_cast<std::uint32_t>(Width) &&
                   static_cast<std::uint32_t>(z) < static_cast<std::uint32_t>(Depth);
        }
        std::int32_t Index(std::int32_t x, std::int32_t z) const { return x + z * Width; }
        // The caller keeps the cell in bounds.
        RoomType TypeAt(std::int32_t x, std::int32_t z) const
        {
            return static_cast<RoomType>(Types[static_cast<std::size_t>(Index(x, z))]);
        }
        std::int32_t RoomAt(std::int32_t x, std::int32_t z) const
        {
            return Rooms[static_cast<std::size_t>(Index(x, z))];
        }
        // The caller keeps the cell in bounds.
        bool IsFree(std::int32_t x, std::int32_t z) const { return TypeAt(x, z) == RoomType::None; }

        // Claims the cell when it is in bounds and None.
        void SetIfFree(std::int32_t x, std::int32_t z, RoomType type, std::int32_t room);
        // Writes the cell whatever it holds, unless it is Void or out of bounds.
        void Paint(std::int32_t x, std::int32_t z, RoomType type, std::int32_t room);
        // Every None cell becomes type with room -1.
        void FillRemaining(RoomType type);

        // Appends the door when both cells are in bounds; adjacency and repeats are not checked.
        void Door(std::int32_t x1, std::int32_t z1, std::int32_t x2, std::int32_t z2);
        // A door to the first neighbour (north, east, south, west) that is a lobby, corridor or atrium.
        void DoorToCirculation(std::int32_t x, std::int32_t z);
        // Exactly one door out of the core when any neighbour is assigned: to the preferred cell when
        // it touches the core and is neither None nor Core, else to the first shared living space or
        // circulation, else to the first assigned non-core neighbour.
        void DoorFromCore(std::int32_t coreX, std::int32_t coreZ, std::int32_t preferredX, std::int32_t preferredZ);
        // The None cells 4-connected to the start, breadth first, the start always first (alone when
        // it is not None).
        std::vector<GridPoint> CollectFreeRegion(std::int32_t x, std::int32_t z) const;

        // The text form: a line of type letters per row, then a line of room numbers per row ("."
        // for -1), then the doors as cell pairs in the order they were added.
        std::string ToString() const;
        // The letter of a type in the text form.
        static char TypeLetter(RoomType type);
    };

    // The service rooms a penthouse storey has handed out; both halves share one.
    struct PenthouseNeeds {
        bool Bedroom = false;
        bool Bathroom = false;
        bool Kitchen = false;
    };

    // The module beside the core through which the L-shaped lobby path from the entrance module
    // arrives: its last leg runs along X when the path goes Z first (xFirst false), along Z when it
    // goes X first. (-1, -1) when the entrance is the core module.
    static GridPoint CoreApproach(std::int32_t ex, std::int32_t ez, std::int32_t cx, std::int32_t cz, bool xFirst);

    // Circulation around the core.
    // The ground-storey path from the entrance module to the core, around the core cell itself.
    static void CarveLobbyToCore(Layout& layout, const BuildingPlacement& placement, std::int32_t coreX,
                                 std::int32_t coreZ);
    // The cell the stair opens onto becomes a corridor unless it already is circulation, a core or Void.
    static void CarveMouthCirculation(Layout& layout, const BuildingPlacement& placement, std::int32_t coreModuleX,
                                      std::int32_t coreModuleZ, std::int32_t firstStorey, std::int32_t endStorey,
                                      std::int32_t minX, std::int32_t minZ);

    // Flats and tower storeys; h is the storey's layout seed.
    static void FillTowerFlats(Layout& layout, std::int32_t coreX, std::int32_t coreZ, std::uint64_t h);
    static void FillFlatBand(Layout& layout, std::int32_t crossX, std::int32_t corridorZ, std::int32_t dir,
                             std::int32_t& counter, std::uint64_t h);
    static void FillFlatSubBand(Layout& layout, std::span<const std::int32_t> rows, std::int32_t corridorZ,
                                bool crossCorridor, std::int32_t& counter, std::uint64_t h, std::int32_t crossX);
    static void PlaceFlat(Layout& layout, std::int32_t x0, std::int32_t width, std::span<const std::int32_t> rows,
                          std::int32_t corridorZ, std::int32_t room, bool bitA, bool bitB);
    static void FillTowerGround(Layout& layout, const BuildingPlacement& placement, std::int32_t coreX,
                                std::int32_t coreZ);
    static void FillPerimeterShops(Layout& layout, std::int32_t& counter);
    static void FillPenthouse(Layout& layout, std::int32_t coreX, std::int32_t coreZ);
    static void FillPenthouseBand(Layout& layout, std::int32_t coreX, std::int32_t corridorZ, std::int32_t dir,
                                  std::int32_t& counter, PenthouseNeeds& needs);
    // Service rooms (RoomType values, 0 for none) for the columns start .. start + length - 1.
    static void AssignServiceRun(std::span<std::uint8_t> services, std::int32_t start, std::int32_t length,
                                 bool singleRow, PenthouseNeeds& needs);

    // Houses, pubs, terraces and shops.
    // Modules between the cell and the layout edge on that side; 0 on the street front.
    static std::int32_t DistanceFromSide(Wfc::Direction side, std::int32_t x, std::int32_t z, std::int32_t width,
                                         std::int32_t depth);
    // Claims the first free corner from corners[start mod n] on.
    static void PlaceInCorner(Layout& layout, std::span<const GridPoint> corners, std::int32_t start, RoomType type,
                              std::int32_t room);
    static void FillHouseGround(Layout& layout, const BuildingPlacement& placement, bool hasCore, std::uint64_t h);
    static void FillHouseUpper(Layout& layout, std::uint64_t h);
    static void FillPubGround(Layout& layout, const BuildingPlacement& placement);
    static void FillTerraceGround(Layout& layout, const BuildingPlacement& placement, std::uint64_t h);
    static void FillTerraceUpper(Layout& layout, const BuildingPlacement& placement);
    // Shop fronts in the two rows at the street; without stock the whole storey is shop floor.
    static void FillShop(Layout& layout, const BuildingPlacement& placement, bool withStock);

    // Offices, atria, gardens, sky lobbies and arcology podiums; h is the storey's layout seed.
    static void FillOfficeFloor(Layout& layout, const BuildingPlacement& placement, StoreyProgramKind programme,
                                bool hasCore, std::int32_t coreX, std::int32_t coreZ);
    static void FillOpenPlanOffice(Layout& layout, const BuildingPlacement& placement);
    static void FillSegregatedOffice(Layout& layout);
    static void FillExecutiveOffice(Layout& layout, const BuildingPlacement& placement, bool hasCore,
                                    std::int32_t coreX, std::int32_t coreZ);
    static void FillAtriumStorey(Layout& layout, std::int32_t wellX, std::int32_t wellZ, std::int32_t wellW,
                                 std::int32_t wellD, std::int32_t coreZ, bool court, std::uint64_t h, bool arcology);
    static void FillGardenStorey(Layout& layout, std::int32_t coreZ);
    static void FillSkyLobbyStorey(Layout& layout, std::int32_t coreZ);
    // The first storey above the arcology's podium; 0 without a podium volume.
    static std::int32_t ArcologyPodiumTop(const BuildingPlacement& placement);
    static void FillArcologyPodium(Layout& layout, std::uint64_t h);

    // Malls, schools, libraries, warehouses and civic halls.
    static void FillMall(Layout& layout, const BuildingPlacement& placement, bool ground);
    static void FillMegaMall(Layout& layout, const BuildingPlacement& placement, bool ground);
    static void FillSchool(Layout& layout, const BuildingPlacement& placement, bool ground);
    static void FillLibrary(Layout& layout, const BuildingPlacement& placement, bool ground);
    static void FillWarehouse(Layout& layout, const BuildingPlacement& placement);
    static void FillCivicGround(Layout& layout, const BuildingPlacement& placement);

    // Rooms and doors. Finalize turns a filled layout into the storey's plan over the whole footprint:
    // core doors, rooms flooded from cells of equal type and number, wall doors, and the further
    // doors that make every room reachable from the entry room. coreX, coreZ are layout
    // coordinates; minX, minZ place the layout on the footprint (modules).
    static StoreyPlan Finalize(const BuildingPlacement& placement, Layout& layout, std::int32_t storey, bool ground,
                               bool hasCore, std::int32_t coreX, std::int32_t coreZ, std::int32_t minX,
                               std::int32_t minZ, StoreyProgramKind programme);
    static std::vector<DoorLayout> BuildDoors(const BuildingPlacement& placement, const Layout& layout,
                                              std::span<const std::int32_t> roomOf, std::span<const RoomInfo> rooms,
                                              std::int32_t width, std::int32_t depth, std::int32_t entryRoom,
                                              std::int32_t minX, std::int32_t minZ, bool ground);
    // One room per 4-connected group of room cells: the entry room first, then for every other group
    // in order of discovery its first core room, else its first room.
    static std::vector<std::int32_t> ComponentRoots(std::span<const std::int32_t> roomOf,
                                                    std::span<const RoomInfo> rooms, std::int32_t width,
                                                    std::int32_t depth, std::int32_t entryRoom);

    // Storey planning: one plan per storey, ground first, a pure function of the placement. Storeys
    // of equal flavour, ground flag, programme and mask share one plan within a call.
    static std::vector<StoreyPlan> Plan(const BuildingPlacement& placement);
    static StoreyPlan PlanBand(const BuildingPlacement& placement, std::int32_t storey, const ModuleMask& mask,
                               bool ground, StoreyProgramKind programme, std::int32_t flavour);
};

} // namespace Kestrelmoor::WorldGen::Structures
