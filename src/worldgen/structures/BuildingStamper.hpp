#pragma once

#include <cstdint>
#include <vector>

#include "worldgen/structures/BuildingGeometry.hpp"
#include "worldgen/structures/BuildingInteriorPlan.hpp"
#include "worldgen/structures/BuildingModel.hpp"
#include "worldgen/structures/BuildingPlacement.hpp"
#include "worldgen/structures/FacadeSocket.hpp"
#include "worldgen/structures/MassingVolume.hpp"
#include "worldgen/structures/ModuleMask.hpp"
#include "worldgen/structures/ModuleRect.hpp"
#include "worldgen/structures/RailCutout.hpp"
#include "worldgen/structures/StoreyPlan.hpp"
#include "worldgen/wfc/Direction.hpp"

namespace Kestrelmoor::WorldGen::Structures {

// Turns one planned building into its voxel model: a fixed sequence of steps, each writing
// material ids into the model, later steps overwriting earlier ones. The order, every dimension,
// material and draw are the definition of a building, so two machines build the same voxels.
// Stateless; every call builds a new model from immutable inputs and may run on any thread.
//
// Positions are building-local: x from 0 (the footprint's west edge, world OriginX) to Width - 1,
// z from 0 (north edge, OriginZ) to Depth - 1; y is the world height.
class BuildingStamper {
public:
    // One module mask per storey plus an empty one above the top storey.
    using StoreyMasks = std::vector<ModuleMask>;

    // The model being built and what every step reads: the placement, the storey masks, the trim
    // and inner-wall materials, and the footprint columns built on each storey.
    class Canvas {
    public:
        Canvas(const BuildingPlacement& placement, bool ruined);
        // With given storey masks (Storeys + 1 of them, else an argument error naming "masks"):
        // columns count as built where the massing plan's voxel test holds under these masks.
        Canvas(const BuildingPlacement& placement, bool ruined, StoreyMasks masks);

        const BuildingPlacement& Placement;
        StoreyMasks Masks;
        std::uint16_t Trim = 0;
        std::uint16_t InnerWall = 0;
        BuildingModel Model;

        // Inside for this building, from the per-storey table built once.
        bool Inside(std::int32_t s, std::int32_t x, std::int32_t z) const
        {
            if (s < 0 || s >= static_cast<std::int32_t>(m_inside.size()) || x < 0 || z < 0 || x >= Placement.Width ||
                z >= Placement.Depth)
                return false;
            return m_inside[static_cast<std::size_t>(s)][static_cast<std::size_t>(x + Placement.Width * z)] != 0;
        }
        // A write outside the model's box is an index error that aborts the stamp.
        void Set(std::int32_t x, std::int32_t y, std::int32_t z, std::uint16_t material)
        {
            const std::int64_t wx = Placement.OriginX + x, wz = Placement.OriginZ + z;
            if (!Model.Bounds.Contains(wx, y, wz)) [[unlikely]]
                ThrowOutsideModel();
            Model.Voxels[Model.IndexOf(wx, y, wz)] = material;
        }
        // 0 outside the model's box.
        std::uint16_t Get(std::int32_t x, std::int32_t y, std::int32_t z) const
        {
            return Model.GetWorld(Placement.OriginX + x, y, Placement.OriginZ + z);
        }
        // The floor of storey s: FloorY + s * StoreyHeight.
        std::int32_t Y0(std::int32_t s) const { return Placement.FloorY + s * Placement.StoreyHeight; }

    private:
        [[noreturn]] static void ThrowOutsideModel();

        std::vector<std::vector<std::uint8_t>> m_inside;
    };

    static BuildingModel Stamp(const BuildingPlacement& placement, const BuildingInteriorPlan& interior, bool ruined,
                               std::int32_t danger);

    // The storey masks of the placement's massing plan.
    static StoreyMasks BuildMasks(const BuildingPlacement& placement);
    static bool Inside(const BuildingPlacement& placement, const StoreyMasks& masks, std::int32_t s, std::int64_t x,
                       std::int64_t z);
    static std::int32_t RoomIdAt(const StoreyPlan& plan, std::int32_t x, std::int32_t z, std::int32_t cell);
    static bool IsRoomBorder(const StoreyPlan& plan, std::int32_t room, std::int32_t x, std::int32_t z,
                             std::int32_t cell);
    static bool IsCurtainStorey(const BuildingPlacement& placement, std::int32_t s);
    static bool IsMansardStorey(const BuildingPlacement& placement, std::int32_t s);
    // An arcology with a drum volume.
    static bool IsMonumentArcology(const BuildingPlacement& placement);
    // One voxel of a face: along Z at x = a, voxel (a, y, c); else along X at z = b, voxel (c, y, b).
    static void SetFacade(Canvas& canvas, bool alongZ, std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t y,
                          std::uint16_t material);

    // The frame.
    static void StampPad(Canvas& canvas);
    static void StampFloorSlab(Canvas& canvas, const StoreyPlan& plan, std::int32_t y);
    static void StampExteriorWalls(Canvas& canvas, const StoreyPlan& plan, std::int32_t y0, std::int32_t h,
                                   std::uint16_t trim);
    static void PunchWindow(Canvas& canvas, std::int32_t s, std::int32_t from, std::int32_t to, std::int32_t sill,
                            std::int32_t head, bool alongX, std::int32_t fixed, bool framed);
    static void StampInteriorWalls(Canvas& canvas, const StoreyPlan& plan, std::int32_t y0, std::int32_t h,
                                   std::uint16_t material);
    static void StampDoors(Canvas& canvas, const StoreyPlan& plan, std::int32_t y0);
    static void StampStyleDressing(Canvas& canvas);
    static void ApplyErosion(Canvas& canvas, std::int32_t danger);

    // Stairs, lifts, escalators and the ways onto roofs.
    static void StampStairs(Canvas& canvas, std::int32_t mx, std::int32_t mz, std::int32_t first, std::int32_t end);
    static void StampStairSpan(Canvas& canvas, std::int32_t mx, std::int32_t mz, Wfc::Direction face, std::int32_t s,
                               bool last);
    static void StampLift(Canvas& canvas);
    static void StampMallEscalators(Canvas& canvas);
    static void StampRoofAccess(Canvas& canvas);
    static void StampHeadhouse(Canvas& canvas, std::int32_t mx, std::int32_t mz, std::int32_t first, std::int32_t end);
    static void StampTerraceDoor(Canvas& canvas, std::int32_t s, const ModuleMask& terrace);
    static void CutTerraceDoor(Canvas& canvas, std::int32_t mx, std::int32_t mz, Wfc::Direction face, std::int32_t y);

    // Roofs, terraces, gardens and crowns.
    static void StampRoof(Canvas& canvas, std::uint16_t trim);
    static void StampPitchedRoof(Canvas& canvas);
    static void StampRoofPrograms(Canvas& canvas, const BuildingInteriorPlan& interior);
    static void StampRoofClutter(Canvas& canvas, std::int32_t x0, std::int32_t x1, std::int32_t z0, std::int32_t z1,
                                 std::int32_t y, std::uint64_t draw);
    static std::uint16_t HelipadCell(std::int32_t u, std::int32_t v);
    static void StampAtriumSkylights(Canvas& canvas, const BuildingInteriorPlan& interior);
    static void StampSetbackTerraces(Canvas& canvas);
    static void StampTerrace(Canvas& canvas, std::int32_t s, const ModuleMask& terrace, std::int32_t y);
    static void StampGardenTree(Canvas& canvas, std::int32_t x, std::int32_t y, std::int32_t z);
    static void StampGardenBench(Canvas& canvas, std::int32_t x, std::int32_t y, std::int32_t z);
    static void StampGardenPool(Canvas& canvas, std::int32_t x, std::int32_t y, std::int32_t z);
    static void StampPlantedRoof(Canvas& canvas, const ModuleMask& mask, std::int32_t y);
    static void StampOverhangUndersides(Canvas& canvas);
    static void StampDecoCrown(Canvas& canvas, const ModuleMask& mask, std::int32_t r);
    static void StampDrumCrown(Canvas& canvas, std::int32_t x0, std::int32_t z0, std::int32_t x1, std::int32_t z1,
                               std::int32_t r);
    static bool InsideDisc(std::int32_t shape, std::int32_t u, std::int32_t v, std::int32_t m);
    static void StampMansardSkirt(Canvas& canvas);
    static void StampSkirtRing(Canvas& canvas, std::int32_t d, std::int32_t ya, std::int32_t yb);

    // Entrances, docks, signage, guide paths, courtyards, furniture and street dressing.
    using Entrance = BuildingPlacement::EntranceLayout;
    static void StampEntrances(Canvas& canvas);
    static void StampDoorway(Canvas& canvas, const Entrance& doorway);
    static void StampEntranceElaboration(Canvas& canvas, Wfc::Direction side, std::int32_t x, std::int32_t z,
                                         std::int32_t first, std::int32_t width, std::int32_t elaboration);
    static void StampLoadingDocks(Canvas& canvas, const BuildingInteriorPlan& interior);
    static void StampCivicSignBand(Canvas& canvas);
    static void StampCoreSignage(Canvas& canvas, const BuildingInteriorPlan& interior);
    static void StampGuidePath(Canvas& canvas);
    static void StampGuideSegment(Canvas& canvas, std::int32_t y, std::int32_t ax, std::int32_t az, std::int32_t bx,
                                  std::int32_t bz);
    static void SetGuide(Canvas& canvas, std::int32_t x, std::int32_t y, std::int32_t z);
    static void StampCourtyard(Canvas& canvas);
    // The same for a given courtyard and facade sockets.
    static void StampCourtyard(Canvas& canvas, const ModuleMask& court, const std::vector<FacadeSocket>& sockets);
    static void StampProps(Canvas& canvas, const BuildingInteriorPlan& interior);
    static void StampFireEscape(Canvas& canvas);
    static void StampStreetDressing(Canvas& canvas, const BuildingInteriorPlan& interior);

    // Arcology features.
    static void StampArcologyFeatures(Canvas& canvas);
    // The same for given volumes and facade sockets.
    static void StampArcologyFeatures(Canvas& canvas, const std::vector<MassingVolume>& volumes,
                                      const std::vector<FacadeSocket>& sockets);
    static void StampArcologyGrandStair(Canvas& canvas, const ModuleRect& well);
    static void StampArcologyWaterfall(Canvas& canvas, const ModuleRect& well);
    static void StampArcologyCrown(Canvas& canvas);
    // The crown over a given drum volume.
    static void StampArcologyCrown(Canvas& canvas, const MassingVolume& drum);
    // floor(sqrt(x)); 0 for x <= 0.
    static std::int64_t Isqrt(std::int64_t x);

    // The station hall of a rail line through the building.
    static void StampRailCutout(Canvas& canvas, const RailCutout& cutout);

private:
    // The plan of storey s; a plan list shorter than the building is an index error.
    static const StoreyPlan& PlanOf(const BuildingInteriorPlan& interior, std::int32_t s);
};

} // namespace Kestrelmoor::WorldGen::Structures
