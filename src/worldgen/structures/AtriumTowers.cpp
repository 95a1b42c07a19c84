/*
 * Finds the rectangle of modules that a tower keeps open as a vertical well next to its stair
 * core. CandidateWell derives a rectangle from the grid size alone; TryGetWell filters placements,
 * moves that rectangle off the stair mouth and checks it against the storey masks.
 * MonumentWellContains tests a module against the unadjusted candidate, so its answer can differ
 * from the rectangle TryGetWell returns.
 */
#include "worldgen/structures/AtriumTowers.hpp"

#include <algorithm>

#include "core/Determinism/SeedDerivation.hpp"
#include "worldgen/structures/BuildingGeometry.hpp"
#include "worldgen/structures/BuildingPlacement.hpp"
#include "worldgen/structures/BuildingSwitches.hpp"

namespace Kestrelmoor::WorldGen::Structures {

namespace {

bool HasDrum(const MassingPlan& plan)
{
    return std::any_of(plan.Volumes.begin(), plan.Volumes.end(),
                       [](const MassingVolume& v) { return v.Role == MassingVolume::RoleDrum; });
}

// Half-open on both axes: the module at X + W or Z + D is outside.
bool InRect(const ModuleRect& r, std::int32_t x, std::int32_t z)
{
    return x >= r.X && x < r.X + r.W && z >= r.Z && z < r.Z + r.D;
}

} // namespace

AtriumTowers::Well AtriumTowers::CandidateWell(std::int32_t modulesX, std::int32_t modulesZ)
{
    const GridPoint core = BuildingGeometry::CorePosition(modulesX, modulesZ);
    const std::int32_t x = core.X + 1;
    // Up to three modules wide, leaving the last column outside the well. With the core at (3, 3)
    // in an 8 x 8 grid, x = 4, w = 3, d = 3 and z = 2, so the well covers columns 4 to 6 and rows
    // 2 to 4.
    const std::int32_t w = std::min(modulesX - x - 1, 3);
    const std::int32_t d = modulesZ < 4 ? 1 : std::min(modulesZ - 3, 3);
    // min(max(..)) rather than std::clamp: the bounds cross for grids under 4 deep, which then fail.
    const std::int32_t z = std::min(std::max(core.Z - d / 2, 1), modulesZ - d - 1);
    if (w > 0 && z > 0 && z + d <= modulesZ - 1)
        return {true, {x, z, w, d}};
    return {};
}

AtriumTowers::Well AtriumTowers::TryGetWell(const BuildingPlacement& placement)
{
    using A = BuildingArchetype;
    const MassingPlan& plan = placement.Massing;
    const A archetype = placement.Archetype;
    if (!EnableSpectaclePrograms || placement.Ruined)
        return {};
    if (archetype != A::ApartmentTower && archetype != A::Shop && archetype != A::CivicHall &&
        archetype != A::Arcology)
        return {};
    if (placement.Storeys < 6 || std::min(placement.ModulesX, placement.ModulesZ) < 4 ||
        !plan.CourtyardMask.IsEmpty() || !plan.Cores.empty())
        return {};
    // Two zero bits of a value derived from the seed select one placement in four, the same ones
    // on every call. Arcologies skip the draw.
    if (archetype != A::Arcology &&
        (Core::Determinism::SeedDerivation::Derive(static_cast<std::uint64_t>(placement.Seed), "atriumtower", 0) &
         3) != 0)
        return {};
    Well well = CandidateWell(placement.ModulesX, placement.ModulesZ);
    if (!well.Found)
        return {};

    // The cell in front of the stair mouth stays clear: the well starts behind it.
    const GridPoint core = BuildingGeometry::CorePosition(placement.ModulesX, placement.ModulesZ);
    const GridPoint step =
        BuildingGeometry::FaceDelta(BuildingGeometry::CoreMouthFace(placement, core.X, core.Z, 0, placement.Storeys));
    const GridPoint mouth{core.X + step.X, core.Z + step.Z};
    ModuleRect& r = well.Rect;
    if (InRect(r, mouth.X, mouth.Z)) {
        r.Z = mouth.Z + 1;
        // Shortens the well so that the last row stays outside it. In a grid 8 deep, a mouth at Z
        // 5 moves a well of depth 3 to row 6 and cuts it to depth 1; a mouth at Z 6 leaves no
        // depth and no well.
        if (r.Z + r.D > placement.ModulesZ - 1)
            r.D = placement.ModulesZ - mouth.Z - 2;
        if (r.D <= 0)
            return {};
    }
    // A single module missing from any storey above the ground rejects the whole well, after its
    // final position is known.
    for (std::int32_t s = 1; s < placement.Storeys; ++s) {
        const ModuleMask mask = plan.StoreyMask(s);
        for (std::int32_t z = r.Z; z < r.Z + r.D; ++z)
            for (std::int32_t x = r.X; x < r.X + r.W; ++x)
                if (!mask.Get(x, z))
                    return {};
    }
    return well;
}

bool AtriumTowers::MonumentWellContains(const BuildingPlacement& placement, std::int32_t mx, std::int32_t mz)
{
    if (placement.Archetype != BuildingArchetype::Arcology || !HasDrum(placement.Massing))
        return false;
    const Well well = CandidateWell(placement.ModulesX, placement.ModulesZ);
    return well.Found && InRect(well.Rect, mx, mz);
}

} // namespace Kestrelmoor::WorldGen::Structures
