#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "worldgen/structures/BuildingArchetype.hpp"
#include "worldgen/structures/GridPoint.hpp"
#include "worldgen/structures/MassingPlan.hpp"

namespace Kestrelmoor::WorldGen::Structures {

class BuildingPlacement;

// Decides a building's three-dimensional shape before any voxel is placed: the footprint programme
// (courtyard, wing, twin split), offset stacks, a podium, terrace setbacks, a drum, chamfer, style
// bands, taper and twist, and for arcologies and landmarks their own massing. A pure function of the
// placement: integer arithmetic, every draw derived from its seed.
class MassingPlanner {
public:
    // Per-mille chances of the programmes for an archetype and style.
    struct Pack {
        std::int32_t Courtyard = 0;
        std::int32_t Wing = 0;
        std::int32_t Twin = 0;
        std::int32_t Podium = 0;
        std::int32_t Terrace = 0;
        std::int32_t Drum = 0;
        std::int32_t Chamfer = 0;
        std::int32_t Taper = 0;
        std::int32_t Twist = 0;
        std::int32_t Band = 0;
        std::int32_t Gardens = 0;

        friend bool operator==(const Pack&, const Pack&) = default;
    };

    // The volumes and flags a plan is finished from; setbacks default to none.
    struct Shape {
        std::vector<MassingVolume> Volumes;
        std::int32_t MainVolume = 0;
        ModuleMask Courtyard;
        std::vector<BridgeLayout> Bridges;
        std::vector<CoreLayout> Cores;
        std::int32_t Setback1 = MassingPlan::NoSetback;
        std::int32_t Setback2 = MassingPlan::NoSetback;
        std::int32_t Setback3 = MassingPlan::NoSetback;
        std::int32_t Setback4 = MassingPlan::NoSetback;
        std::uint8_t CrownDrum = 0;
        bool LobbyPathXFirst = false;
        bool SetbackGardens = false;
    };

    // The materials style bands are drawn from: plaster_cream, plaster_white, brick_yellow,
    // concrete, plaster_blue.
    static const std::array<std::uint16_t, 5> BandPalette;

    // The massing of a placement; reads every field but Massing. Called by the placement's constructor.
    static MassingPlan Plan(const BuildingPlacement& placement);

    static Pack PackFor(BuildingArchetype archetype, std::int32_t style);
    static std::int32_t SetbackCapacity(std::int32_t storeys, std::int32_t modulesX, std::int32_t modulesZ);
    // Storeys of segment i of an offset stack of n storeys in g segments: the first n mod g get one more.
    static std::int32_t StackSegmentStoreys(std::int32_t n, std::int32_t g, std::int32_t i);
    // The first palette entry from draw mod 5 on that differs from both the facade and avoid.
    static std::uint16_t BandMaterial(std::uint16_t facade, std::uint16_t avoid, std::uint64_t draw);
    // The L-shaped lobby path from the entrance module to the core module, both ends included: Z
    // first (down the entrance column, then along the core row) or X first.
    static ModuleMask LobbyPathMask(std::int32_t ex, std::int32_t ez, std::int32_t cx, std::int32_t cz, bool xFirst);
    // The modules of the mask with more than half their columns inside the volume's plain outline.
    static ModuleMask KeepMajorityModules(const MassingVolume& volume, const ModuleMask& mask);
    // The four corner columns of module (cx, cz) lie inside the volume's plain outline.
    static bool CoreModuleFullyInside(const MassingVolume& volume, std::int32_t cx, std::int32_t cz);
    // A tapered or twisted volume keeps the core module on every storey and more than half of
    // every module of the mask on its last storey.
    static bool ProfileKeepsCoreAndPlates(const MassingVolume& volume, const ModuleMask& mask, std::int32_t cx,
                                          std::int32_t cz, std::int32_t n);

    // One volume over the mask, without courtyard, bridges or extra cores.
    static MassingPlan Identity(const BuildingPlacement& placement, const ModuleMask& mask, std::int32_t setback1,
                                std::int32_t setback2);
    // Adds the roof and facade sockets to a shape.
    static MassingPlan Finish(const BuildingPlacement& placement, Shape shape);

    // Arcologies: a plinth with one or two slender towers joined by sky bridges and a small court,
    // or, when tall enough, a monument of plinth, shaft and drum.
    static MassingPlan PlanArcology(const BuildingPlacement& placement, const ModuleMask& full, GridPoint core,
                                    GridPoint entrance);
    static std::optional<MassingPlan> TryPlanArcologyMonument(const BuildingPlacement& placement,
                                                              const ModuleMask& full, GridPoint core);
    // The candidate atrium well of the grid exists and lies wholly in the mask.
    static bool DrumKeepsWellBand(const ModuleMask& mask, std::int32_t modulesX, std::int32_t modulesZ);
    // Landmarks: a two-storey plinth, a drum over the footprint and a 3 x 3 lantern.
    static MassingPlan PlanLandmark(const BuildingPlacement& placement, const ModuleMask& full, GridPoint core);
};

} // namespace Kestrelmoor::WorldGen::Structures
