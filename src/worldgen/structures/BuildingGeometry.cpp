/*
 * Works out building geometry with integer arithmetic: how many modules a parcel gets, where the
 * stair core stands and which way it opens, how wide the entrance is, and which materials a seed
 * picks. The core rules build on one another: CorePosition places the main core, CoreMouthFace
 * turns it by the storey masks, bridges and lobby path, and LiftServedStoreys follows the module
 * before that mouth upward. The site rules sample the ground around the footprint and reduce it to
 * a platform or a slope span.
 */
#include "worldgen/structures/BuildingGeometry.hpp"

#include <algorithm>
#include <array>
#include <span>

#include "core/Determinism/SeedDerivation.hpp"
#include "core/RecordText.hpp"
#include "core/Voxels/MaterialIds.hpp"
#include "worldgen/outdoor/OutdoorWorld.hpp"
#include "worldgen/structures/AtriumTowers.hpp"
#include "worldgen/structures/BuildingPlacement.hpp"
#include "worldgen/structures/MegaSites.hpp"
#include "worldgen/structures/ModuleMask.hpp"
#include "worldgen/structures/RoomPlanner.hpp"

namespace Kestrelmoor::WorldGen::Structures {

namespace {

using Core::Determinism::SeedDerivation;
using Wfc::Direction;
using A = BuildingArchetype;
using R = RoomType;
using F = BuildingGeometry::FloorFinish;
namespace Ids = Core::Voxels::MaterialIds;

// Each finish is Main, Alt, Pattern. With pattern 0 the Alt material forms only the border, so
// equal materials give a plain floor. FloorFinishOf picks by remainder over the pool size, so
// reordering, adding or removing an entry changes the floors that existing seeds give.
constexpr std::array<F, 10> HomeFloors{{{Ids::WoodFloor, Ids::ParquetDark, 2},
                                        {Ids::ParquetLight, Ids::WoodFloor, 2},
                                        {Ids::ParquetDark, Ids::ParquetDark, 0},
                                        {Ids::WoodFloor, Ids::ParquetDark, 0},
                                        {Ids::ParquetLight, Ids::ParquetDark, 0},
                                        {Ids::CarpetGreen, Ids::WoodFloor, 0},
                                        {Ids::CarpetCream, Ids::ParquetDark, 0},
                                        {Ids::CarpetPlum, Ids::ParquetDark, 0},
                                        {Ids::CarpetBlue, Ids::ParquetDark, 0},
                                        {Ids::CarpetRed, Ids::ParquetDark, 0}}};
constexpr std::array<F, 6> KitchenFloors{{{Ids::LinoCream, Ids::LinoSage, 1},
                                          {Ids::LinoCream, Ids::TileTerracotta, 0},
                                          {Ids::TileTerracotta, Ids::TileSand, 1},
                                          {Ids::TileSand, Ids::TileTerracotta, 0},
                                          {Ids::LinoSage, Ids::LinoCream, 2},
                                          {Ids::TileCheckerA, Ids::TileCheckerB, 1}}};
constexpr std::array<F, 5> BathroomFloors{{{Ids::TileCheckerA, Ids::TileCheckerB, 1},
                                           {Ids::TileBlue, Ids::TileCheckerA, 1},
                                           {Ids::TileSand, Ids::TileTerracotta, 1},
                                           {Ids::TileCheckerA, Ids::TileBlue, 2},
                                           {Ids::TileBlue, Ids::TileCheckerA, 2}}};
constexpr std::array<F, 5> LobbyFloors{{{Ids::TileCheckerA, Ids::TileCheckerB, 1},
                                        {Ids::TileTerracotta, Ids::TileSand, 1},
                                        {Ids::ConcretePolished, Ids::Stone, 2},
                                        {Ids::TileSand, Ids::TileTerracotta, 2},
                                        {Ids::WoodFloor, Ids::ParquetDark, 2}}};
constexpr std::array<F, 6> CorridorFloors{{{Ids::CarpetCream, Ids::ParquetDark, 0},
                                           {Ids::CarpetBlue, Ids::ParquetDark, 0},
                                           {Ids::CarpetGreen, Ids::ParquetDark, 0},
                                           {Ids::LinoCream, Ids::LinoSage, 2},
                                           {Ids::ConcretePolished, Ids::Stone, 0},
                                           {Ids::TileCheckerA, Ids::TileCheckerB, 1}}};
constexpr std::array<F, 5> ShopFloors{{{Ids::WoodFloor, Ids::ParquetDark, 2},
                                       {Ids::ConcretePolished, Ids::Stone, 0},
                                       {Ids::LinoCream, Ids::LinoSage, 1},
                                       {Ids::TileSand, Ids::TileTerracotta, 2},
                                       {Ids::TileCheckerA, Ids::TileCheckerB, 1}}};
constexpr std::array<F, 5> OfficeFloors{{{Ids::CarpetBlue, Ids::Stone, 0},
                                         {Ids::CarpetGreen, Ids::ParquetDark, 0},
                                         {Ids::CarpetCream, Ids::ParquetDark, 0},
                                         {Ids::ConcretePolished, Ids::Stone, 0},
                                         {Ids::LinoSage, Ids::LinoCream, 2}}};
constexpr std::array<F, 4> HallFloors{{{Ids::CarpetRed, Ids::ParquetDark, 0},
                                       {Ids::WoodFloor, Ids::ParquetDark, 2},
                                       {Ids::ParquetLight, Ids::WoodFloor, 2},
                                       {Ids::CarpetPlum, Ids::ParquetDark, 0}}};
constexpr std::array<F, 4> ClassroomFloors{{{Ids::LinoCream, Ids::LinoSage, 0},
                                            {Ids::WoodFloor, Ids::ParquetDark, 0},
                                            {Ids::LinoSage, Ids::LinoCream, 2},
                                            {Ids::ParquetLight, Ids::WoodFloor, 2}}};
constexpr std::array<F, 3> StacksFloors{{{Ids::WoodFloor, Ids::ParquetDark, 0},
                                         {Ids::ParquetDark, Ids::ParquetDark, 0},
                                         {Ids::CarpetGreen, Ids::WoodFloor, 0}}};
constexpr std::array<F, 4> ReadingFloors{{{Ids::CarpetBlue, Ids::ParquetDark, 0},
                                          {Ids::CarpetGreen, Ids::ParquetDark, 0},
                                          {Ids::ParquetLight, Ids::WoodFloor, 2},
                                          {Ids::CarpetCream, Ids::ParquetDark, 0}}};
constexpr std::array<F, 2> StockFloors{{{Ids::Stone, Ids::Stone, 0}, {Ids::ConcretePolished, Ids::Stone, 0}}};
constexpr std::array<F, 4> ExecutiveFloors{{{Ids::ParquetDark, Ids::WoodFloor, 2},
                                            {Ids::CarpetPlum, Ids::ParquetDark, 0},
                                            {Ids::CarpetRed, Ids::ParquetDark, 0},
                                            {Ids::WoodFloor, Ids::ParquetDark, 2}}};
constexpr std::array<F, 1> GardenFloors{{{Ids::Grass, Ids::Stone, 0}}};
constexpr std::array<F, 3> SkyLobbyFloors{{{Ids::ConcretePolished, Ids::Stone, 0},
                                           {Ids::WoodFloor, Ids::ParquetDark, 2},
                                           {Ids::TileSand, Ids::TileTerracotta, 2}}};

// The spans point into the constant tables above, so they stay valid after the return. Room types
// without a pool, such as Core, Lift and Void, give an empty span, which FloorFinishOf must test
// before it divides by the size.
std::span<const F> PoolOf(RoomType type)
{
    switch (type) {
    case R::Living:
    case R::Bedroom:
    case R::Flat:
    case R::Studio: return HomeFloors;
    case R::Kitchen:
    case R::BreakRoom: return KitchenFloors;
    case R::Bathroom: return BathroomFloors;
    case R::Lobby:
    case R::Atrium:
    case R::FoodCourt: return LobbyFloors;
    case R::Corridor: return CorridorFloors;
    case R::Shopfront:
    case R::ShopUnit: return ShopFloors;
    case R::Office:
    case R::OpenPlanOffice:
    case R::MeetingRoom: return OfficeFloors;
    case R::Hall: return HallFloors;
    case R::Classroom: return ClassroomFloors;
    case R::Stacks: return StacksFloors;
    case R::ReadingRoom: return ReadingFloors;
    case R::StockRoom:
    case R::PlantFloor: return StockFloors;
    case R::ExecutiveSuite:
    case R::Boardroom:
    case R::Reception: return ExecutiveFloors;
    case R::GardenFloor: return GardenFloors;
    case R::SkyLobby: return SkyLobbyFloors;
    default: return {};
    }
}

// Repeated entries act as weights: of ten remainders four give white, two give cream, and mint,
// blue, pink and sandstone get one each. Seed 14 leaves 4 and so gives cream.
constexpr std::array<std::uint16_t, 10> InteriorWalls{
    Ids::PlasterWhite, Ids::PlasterWhite, Ids::PlasterWhite, Ids::PlasterWhite, Ids::PlasterCream,
    Ids::PlasterCream, Ids::PlasterMint,  Ids::PlasterBlue,  Ids::PlasterPink,  Ids::Sandstone};

constexpr std::int32_t Dir(Direction d)
{
    return static_cast<std::int32_t>(d);
}

// The mask wraps a face number into 0 to 3, so a neighbouring face can be reached by adding 1 or 3
// without a range check.
constexpr Direction DirOf(std::int32_t i)
{
    return static_cast<Direction>(i & 3);
}

// The eight ground probes of a site, in the order mid-north, mid-east, mid-south, mid-west,
// north-west, north-east, south-west, south-east: two voxels outside the north and west edges,
// one outside the east and south edges.
std::array<std::int32_t, 8> ProbeHeights(const Tiers::IZoneQuery& zones, std::int64_t x0, std::int64_t z0,
                                         std::int32_t width, std::int32_t depth)
{
    const std::int64_t w = width, d = depth;
    // Sums are taken in 64 bits because the origin is a world coordinate. For a site 48 wide and
    // 24 deep at (0, 0), mid-north is (24, -2) and mid-east is (49, 12).
    const std::array<std::array<std::int64_t, 2>, 8> probes{{{x0 + w / 2, z0 - 2},
                                                             {x0 + w + 1, z0 + d / 2},
                                                             {x0 + w / 2, z0 + d + 1},
                                                             {x0 - 2, z0 + d / 2},
                                                             {x0 - 2, z0 - 2},
                                                             {x0 + w + 1, z0 - 2},
                                                             {x0 - 2, z0 + d + 1},
                                                             {x0 + w + 1, z0 + d + 1}}};
    std::array<std::int32_t, 8> heights{};
    // Only the outdoor world can be sampled for ground. With any other zone source the heights
    // stay 0, so the site counts as flat.
    const auto* outdoor = dynamic_cast<const Outdoor::OutdoorWorld*>(&zones);
    if (outdoor == nullptr)
        return heights;
    for (std::size_t i = 0; i < probes.size(); ++i)
        heights[i] = outdoor->SampleColumn(probes[i][0], probes[i][1]).Ground;
    return heights;
}

} // namespace

// The shift and the mask also work for negative coordinates, so the pattern runs on across zero
// without a seam. With pattern 2, the voxel (3, 0) lies in block (1, 0), whose parities differ,
// and gets Alt; (3, 2) lies in block (1, 1) and gets Main. The border flag counts only outside
// patterns 1 and 2.
std::uint16_t BuildingGeometry::FloorFinish::At(std::int32_t x, std::int32_t z, bool border) const
{
    switch (Pattern) {
    case 1: return ((x + z) & 1) != 0 ? Alt : Main;
    case 2: return ((x >> 1) & 1) != ((z >> 1) & 1) ? Alt : Main;
    default: return border ? Alt : Main;
    }
}

std::string BuildingGeometry::FloorFinish::ToString() const
{
    return Core::RecordText("FloorFinish").Field("Main", Main).Field("Alt", Alt).Field("Pattern", Pattern).Str();
}

// Corner shops are public but corner pubs are not, so a pub keeps the narrow entrance and never
// asks for several street doors. A new archetype counts as private until it is listed here.
bool BuildingGeometry::IsPublicArchetype(BuildingArchetype archetype)
{
    switch (archetype) {
    case A::Shop:
    case A::Mall:
    case A::CivicHall:
    case A::Station:
    case A::Pavilion:
    case A::School:
    case A::Library:
    case A::Arcology:
    case A::Landmark:
    case A::CornerShop: return true;
    default: return false;
    }
}

// Malls, arcologies and landmarks get level 2 at any size; other public buildings earn it by area.
// A 5 by 4 library has 20 modules and gets 1, an 8 by 5 one has 40 and gets 2.
std::int32_t BuildingGeometry::EntranceElaborationOf(BuildingArchetype archetype, std::int32_t modulesX,
                                                     std::int32_t modulesZ)
{
    if (!IsPublicArchetype(archetype))
        return 0;
    const std::int64_t area = static_cast<std::int64_t>(modulesX) * modulesZ;
    if (archetype == A::Mall || archetype == A::Arcology || archetype == A::Landmark || area >= 40)
        return 2;
    return area >= 20 ? 1 : 0;
}

// Levels 0 and 1 share the width of 8; only level 2 widens the door to 10.
std::int32_t BuildingGeometry::EntranceWidthOf(BuildingArchetype archetype, std::int32_t modulesX,
                                               std::int32_t modulesZ)
{
    if (!IsPublicArchetype(archetype))
        return 5;
    return EntranceElaborationOf(archetype, modulesX, modulesZ) == 2 ? 10 : 8;
}

bool BuildingGeometry::WantsMultipleStreetDoors(BuildingArchetype archetype, std::int32_t modulesX,
                                                std::int32_t modulesZ)
{
    return IsPublicArchetype(archetype) && (modulesX >= 5 || modulesZ >= 5);
}

// The result counts modules, not voxels. An axis of two tiles often gives 5 modules where one tile
// gives 2, and larger parcels follow 2 * tiles + 1. The large test looks at both axes together, so
// a 3 by 1 apartment tower becomes 7 by 3, although a single tile alone would give 2.
GridPoint BuildingGeometry::ModuleGrid(BuildingArchetype archetype, std::int32_t tileW, std::int32_t tileD)
{
    const bool large = tileW >= 3 || tileD >= 3;
    const auto twoOrFive = [](std::int32_t tiles) { return tiles == 2 ? 5 : 2; };
    switch (archetype) {
    case A::ApartmentTower:
        if (large)
            return {2 * tileW + 1, 2 * tileD + 1};
        return {twoOrFive(tileW), twoOrFive(tileD)};
    case A::School:
    case A::Library: return {twoOrFive(tileW), twoOrFive(tileD)};
    case A::Mall:
    case A::Landmark:
        if (large)
            return {2 * tileW + 1, 2 * tileD + 1};
        return {5, 5};
    case A::Arcology: return {2 * tileW + 1, 2 * tileD + 1};
    case A::Warehouse:
        // Large warehouses take two modules a tile with none added: 3 by 1 tiles give 6 by 2.
        if (large)
            return {2 * tileW, 2 * tileD};
        if (tileW == 2 && tileD == 1)
            return {5, 2};
        if (tileW == 1 && tileD == 2)
            return {2, 5};
        return {2, 2};
    case A::TerraceRow: return {tileW >= 2 ? 5 : 4, 2};
    default: return {2, 2};
    }
}

// About 40 percent of seeds make a large mall grand, and the choice is derived from the seed, so
// it repeats. Each axis is then judged alone: a grand mall of 4 by 3 tiles gets 10 by 7 modules,
// where the unseeded rule gives 9 by 7. For the other archetypes both overloads agree, but for
// malls a caller that drops the seed can get a different grid.
GridPoint BuildingGeometry::ModuleGrid(BuildingArchetype archetype, std::int32_t tileW, std::int32_t tileD,
                                       std::uint64_t seed)
{
    GridPoint grid = ModuleGrid(archetype, tileW, tileD);
    const bool grand =
        archetype == A::Mall && (tileW >= 3 || tileD >= 3) && SeedDerivation::Derive(seed, "grandmall", 0) % 1000 < 400;
    if (grand) {
        if (tileW >= 4)
            grid.X = 2 * tileW + 2;
        if (tileD >= 4)
            grid.Z = 2 * tileD + 2;
    }
    return grid;
}

// Height and width both limit the count, and the smaller limit wins. A style 1 tower of 30 storeys
// may have two setbacks by height, but on 5 by 7 modules the width allows (5 - 2) / 2 = 1, so it
// gets one.
std::int32_t BuildingGeometry::SetbackCount(std::int32_t style, std::int32_t storeys, std::int32_t modulesX,
                                            std::int32_t modulesZ)
{
    if (style != 1)
        return 0;
    const std::int32_t allowed = storeys >= 28 ? 2 : storeys >= 20 ? 1 : 0;
    return std::min(std::max(0, (std::min(modulesX, modulesZ) - 2) / 2), allowed);
}

// From four modules of width on, the core stands one module west of the middle; narrower buildings
// keep it in column 0. A 7 by 5 grid gives (2, 2), a 2 by 2 grid gives (0, 0).
GridPoint BuildingGeometry::CorePosition(std::int32_t modulesX, std::int32_t modulesZ)
{
    return {modulesX / 2 >= 2 ? modulesX / 2 - 1 : 0, std::max(0, (modulesZ - 1) / 2)};
}

// The main core is tested by its computed position first, so it is recognised even when the
// massing lists no cores.
bool BuildingGeometry::IsCoreModule(const BuildingPlacement& placement, std::int32_t x, std::int32_t z)
{
    if (CorePosition(placement.ModulesX, placement.ModulesZ) == GridPoint{x, z})
        return true;
    return std::any_of(placement.Massing.Cores.begin(), placement.Massing.Cores.end(),
                       [&](const CoreLayout& core) { return core.ModX == x && core.ModZ == z; });
}

// Counts for each face the storeys in which the neighbouring module exists, then decides in a
// fixed order: away from a bridge, toward the lobby path, and last by the highest count. The first
// two steps accept only a face that is served on every storey of the range, since a stair needs
// floor before its mouth on each of them.
Wfc::Direction BuildingGeometry::CoreMouthFace(const BuildingPlacement& placement, std::int32_t coreX,
                                               std::int32_t coreZ, std::int32_t storeyFrom, std::int32_t storeyTo)
{
    const MassingPlan& plan = placement.Massing;
    const bool megaMall = MegaSites::IsMegaMall(placement);
    std::array<std::int32_t, 4> service{};
    for (std::int32_t f = 0; f < 4; ++f) {
        const GridPoint step = FaceDelta(DirOf(f));
        const std::int32_t x = coreX + step.X, z = coreZ + step.Z;
        if (x < 0 || z < 0 || x >= placement.ModulesX || z >= placement.ModulesZ || x >= ModuleMask::Side ||
            z >= ModuleMask::Side || IsCoreModule(placement, x, z) ||
            (megaMall && MegaSites::MallAtriumContains(placement, x, z)) ||
            AtriumTowers::MonumentWellContains(placement, x, z)) {
            // -1 marks a face that cannot be used at all: off the grid, another core, or an open
            // well. It ranks below 0, so a usable face with no served storey still beats it.
            service[static_cast<std::size_t>(f)] = -1;
            continue;
        }
        std::int32_t count = 0;
        for (std::int32_t s = storeyFrom; s < storeyTo; ++s)
            count += plan.StoreyMask(s).Get(x, z) ? 1 : 0;
        service[static_cast<std::size_t>(f)] = count;
    }
    // The floor of 1 matters for an empty storey range: each count is then at most 0, and without
    // it every usable face would pass as fully served.
    const std::int32_t full = std::max(storeyTo - storeyFrom, 1);
    const auto served = [&](std::int32_t f) { return service[static_cast<std::size_t>(f & 3)] == full; };

    // A stair never opens onto a sky bridge: it turns to a side, else away.
    for (const MassingVolume& volume : plan.Volumes) {
        if (volume.Role != MassingVolume::RoleBridge)
            continue;
        for (std::int32_t f = 0; f < 4; ++f) {
            const GridPoint step = FaceDelta(DirOf(f));
            if (!volume.Mask.Get(coreX + step.X, coreZ + step.Z))
                continue;
            // The two sides are tried lower face number first, the face opposite the bridge last.
            // For a bridge to the east that is north, south, then west. If none is served, the
            // search goes on with the next face or bridge.
            const std::int32_t sideA = std::min((f + 1) & 3, (f + 3) & 3), sideB = std::max((f + 1) & 3, (f + 3) & 3);
            for (std::int32_t candidate : {sideA, sideB, (f + 2) & 3})
                if (served(candidate))
                    return DirOf(candidate);
        }
    }

    // The main core opens toward the lobby path that reaches it from the entrance.
    const GridPoint core = CorePosition(placement.ModulesX, placement.ModulesZ);
    // Only the main core takes the lobby path into account; further cores go straight to the best
    // count.
    if (core == GridPoint{coreX, coreZ}) {
        const GridPoint entrance = placement.EntranceModule();
        const GridPoint approach =
            RoomPlanner::CoreApproach(entrance.X, entrance.Z, coreX, coreZ, plan.LobbyPathXFirst);
        for (std::int32_t f = 0; f < 4; ++f) {
            const GridPoint step = FaceDelta(DirOf(f));
            if (GridPoint{coreX + step.X, coreZ + step.Z} == approach && served(f))
                return DirOf(f);
        }
    }

    // Otherwise the best served side; ties go to the lower face number.
    std::int32_t best = 0;
    // The strict comparison keeps the lower face on a tie: counts of -1, 3, 5, 5 give South. If
    // all four faces are blocked, the result is North.
    for (std::int32_t f = 1; f < 4; ++f)
        if (service[static_cast<std::size_t>(f)] > service[static_cast<std::size_t>(best)])
            best = f;
    return DirOf(best);
}

// Z grows toward the south, so North is the negative step.
GridPoint BuildingGeometry::FaceDelta(Wfc::Direction face)
{
    switch (face) {
    case Direction::North: return {0, -1};
    case Direction::East: return {1, 0};
    case Direction::South: return {0, 1};
    default: return {-1, 0};
    }
}

// Depth a runs inward from the mouth, while b keeps following rising x or z and is not mirrored
// for opposite faces. For a south mouth, (3, 18) becomes x 18, z 21. East and South subtract from
// the full module size, so depth 0 lands on 24, the module's far edge.
GridPoint BuildingGeometry::CoreLocal(Wfc::Direction face, std::int32_t a, std::int32_t b)
{
    switch (face) {
    case Direction::North: return {b, a};
    case Direction::East: return {ModuleSize - a, b};
    case Direction::West: return {a, b};
    default: return {b, ModuleSize - a};
    }
}

// The mouth wall and the wall behind it share one wide slot. On the side walls the slot stays
// close to the mouth: offsets 19 to 23 for an east or south mouth and 1 to 5 for the others both
// lie at depth 1 to 5 in the core frame.
BuildingGeometry::DoorSlot BuildingGeometry::CoreDoorSlot(Wfc::Direction face, Wfc::Direction side)
{
    if (side == face || side == Wfc::Opposite(face))
        return {7, 8};
    if (face == Direction::East || face == Direction::South)
        return {19, 5};
    return {1, 5};
}

// Counts upward from storey 0 and stops at the first storey without the module before the mouth,
// so floors above a gap are not counted. If that module exists on storeys 0 to 7 of 12, the answer
// is 8. Buildings of up to three storeys, and those with a single reachable floor, give 0. Ruin is
// not considered here; HasLiftShaft adds that test.
std::int32_t BuildingGeometry::LiftServedStoreys(const BuildingPlacement& placement)
{
    if (placement.Storeys <= 3)
        return 0;
    const GridPoint core = CorePosition(placement.ModulesX, placement.ModulesZ);
    const GridPoint step = FaceDelta(CoreMouthFace(placement, core.X, core.Z, 0, placement.Storeys));
    const std::int32_t x = core.X + step.X, z = core.Z + step.Z;
    std::int32_t count = 0;
    // The bounds are tested before the mask is read, because the step from the core may leave the
    // grid.
    while (count < placement.Storeys && x >= 0 && z >= 0 && x < ModuleMask::Side && z < ModuleMask::Side &&
           placement.Massing.StoreyMask(count).Get(x, z))
        ++count;
    return count > 1 ? count : 0;
}

bool BuildingGeometry::HasLiftShaft(const BuildingPlacement& placement)
{
    return !placement.Ruined && LiftServedStoreys(placement) > 1;
}

// The points run from the upper floor to the lower one, so their order is the walking order. For n
// = 20 the line starts at height 21, goes down the lane at b 18 from depth 6, height 20, to depth
// 14, height 12, crosses the landing at height 11, and returns in the lane at b 6 to end at height
// 1. A rise above 21 would put the first step at depth 5 or nearer the mouth, over the top
// landing's points.
std::vector<BuildingGeometry::CorePoint> BuildingGeometry::CoreDescentLine(std::int32_t n)
{
    const std::int32_t h = n / 2;
    std::vector<CorePoint> line{{3, 18, n + 1}, {5, 18, n + 1}};
    for (std::int32_t k = h - 1; k >= 1; --k)
        line.push_back({15 - k, 18, h + k + 1});
    line.push_back({18, 18, h + 1});
    line.push_back({18, 12, h + 1});
    line.push_back({18, 6, h + 1});
    // The lower flight walks back toward the mouth, losing one voxel of height for each voxel of
    // depth.
    for (std::int32_t m = h; m >= 2; --m)
        line.push_back({m + 4, 6, m});
    line.push_back({3, 6, 1});
    line.push_back({3, 11, 1});
    return line;
}

// Style 0 leaves the seed as it is; other styles flip its bits, so the same seed can give another
// floor. The product wraps modulo 2^64, which is well defined for unsigned values. Style 0 with
// seed 23 in a bathroom gives 23 % 5 = 3, the checker and blue tiles in pattern 2.
BuildingGeometry::FloorFinish BuildingGeometry::FloorFinishOf(RoomType roomType, std::uint8_t style, std::uint64_t seed)
{
    const std::span<const F> pool = PoolOf(roomType);
    if (pool.empty())
        return {Ids::Stone, Ids::Stone, 0};
    const std::uint64_t mixed = seed ^ (static_cast<std::uint64_t>(style) * 0x9E3779B97F4A7C15ull);
    return pool[static_cast<std::size_t>(mixed % pool.size())];
}

std::uint16_t BuildingGeometry::InteriorWallOf(std::uint64_t seed)
{
    return InteriorWalls[static_cast<std::size_t>(seed % InteriorWalls.size())];
}

// The list names the exceptions, so a newly added room type counts as habitable until it is put
// here.
bool BuildingGeometry::IsHabitable(RoomType roomType)
{
    switch (roomType) {
    case R::None:
    case R::Core:
    case R::Lift:
    case R::StockRoom:
    case R::Void:
    case R::AtriumVoid: return false;
    default: return true;
    }
}

std::vector<std::uint16_t> BuildingGeometry::AccentPalette()
{
    return {Ids::PlasterWhite, Ids::PlasterPink, Ids::PlasterBlue, Ids::PlasterMint, Ids::BrickRed, Ids::BrickYellow};
}

std::vector<std::uint16_t> BuildingGeometry::AwningPalette()
{
    return {Ids::AwningRed, Ids::AwningBlue, Ids::AwningGreen, Ids::AwningYellow};
}

BuildingGeometry::Site BuildingGeometry::SitePlatform(const Tiers::IZoneQuery& zones, std::int64_t originX,
                                                      std::int64_t originZ, std::int32_t width, std::int32_t depth,
                                                      Wfc::Direction entranceSide)
{
    const std::array<std::int32_t, 8> heights = ProbeHeights(zones, originX, originZ, width, depth);
    return PlatformFromProbes(heights, entranceSide);
}

// The entrance side sets the platform height, so the door meets the ground there. With an entrance
// to the north and heights 10, 4, 10, 9, 10, 3, 10, 10, the ground is 10, the lowest probe 3 and
// the foundation 7 deep; only East lies 5 or more below, so LowSides is 2.
BuildingGeometry::Site BuildingGeometry::PlatformFromProbes(std::span<const std::int32_t, 8> heights,
                                                            Wfc::Direction entranceSide)
{
    // The mid-point probes are the first four, in direction order.
    const std::int32_t groundY = heights[static_cast<std::size_t>(Dir(entranceSide) & 3)];
    std::int64_t lowest = groundY;
    std::uint8_t lowSides = 0;
    for (std::size_t i = 0; i < heights.size(); ++i) {
        lowest = std::min<std::int64_t>(lowest, heights[i]);
        // The corner probes can deepen the foundation but set no side bit, since only the first
        // four stand for a side.
        if (i < 4 && static_cast<std::int64_t>(heights[i]) <= static_cast<std::int64_t>(groundY) - 5)
            lowSides = static_cast<std::uint8_t>(lowSides | (1u << i));
    }
    // Drops under 3 need no foundation and deeper ones stop at 48. Ground above the platform never
    // counts, because the lowest height starts at the platform's own.
    const std::int64_t drop = std::clamp<std::int64_t>(groundY - lowest, 0, 48);
    return {groundY, drop < 3 ? 0 : static_cast<std::int32_t>(drop), lowSides};
}

// Measures from the lowest to the highest probe, so unlike the foundation depth it also counts
// ground rising above the entrance, and it has no upper cap.
std::int32_t BuildingGeometry::SurveySlopeSpan(const Tiers::IZoneQuery& zones, std::int64_t originX,
                                               std::int64_t originZ, std::int32_t width, std::int32_t depth)
{
    const std::array<std::int32_t, 8> heights = ProbeHeights(zones, originX, originZ, width, depth);
    const auto [low, high] = std::minmax_element(heights.begin(), heights.end());
    return static_cast<std::int32_t>(static_cast<std::int64_t>(*high) - *low);
}

} // namespace Kestrelmoor::WorldGen::Structures
