/*
 * Lays out a mall's escalator flights and writes them as voxels through the caller's sink. Plan
 * returns one run per pair of neighbouring storeys, or none for an unsuitable building; Stamp then
 * builds a single run from its steps, rails and two cleared landings.
 */
#include "worldgen/structures/MallEscalators.hpp"

#include "core/Voxels/MaterialIds.hpp"
#include "worldgen/structures/MegaSites.hpp"

namespace Kestrelmoor::WorldGen::Structures {

namespace MallEscalatorsDetail {

constexpr std::int32_t ModuleVoxels = 24;
constexpr std::int32_t RunWidth = 13;
constexpr std::int32_t LaneGap = 59;
constexpr std::int32_t LandingHeight = 7;

} // namespace MallEscalatorsDetail

using namespace MallEscalatorsDetail;

std::vector<MallEscalators::Run> MallEscalators::Plan(const BuildingPlacement& placement)
{
    std::vector<Run> runs;
    if (!MegaSites::IsMegaMall(placement) || !MegaSites::MegaMallHasAtrium(placement) || placement.Storeys <= 1)
        return runs;
    const GridPoint anchor = MegaSites::MallAtriumAnchor(placement.ModulesX, placement.ModulesZ);
    const std::int32_t h = placement.StoreyHeight;
    for (std::int32_t i = 0; i + 1 < placement.Storeys; ++i) {
        const bool even = i % 2 == 0;
        // Centres a flight 2 * h long in three modules: h = 12 gives (72 - 24) / 2 = 24 voxels
        // free at each end. Lane offset 59 plus RunWidth 13 ends exactly at 72.
        runs.push_back({(3 * ModuleVoxels - 2 * h) / 2 + anchor.X * ModuleVoxels,
                        anchor.Z * ModuleVoxels + (even ? LaneGap : 0), placement.FloorY + i * h, h, even});
    }
    return runs;
}

void MallEscalators::Stamp(const Sink& sink, const Run& run)
{
    using Core::Voxels::MaterialIds::Concrete;
    using Core::Voxels::MaterialIds::Metal;
    using Core::Voxels::MaterialIds::StairStone;
    // The side rail stands on the edge opposite the landings, leaving the way on and off open.
    const std::int32_t railZ = run.SouthEdge ? run.ZLo : run.ZLo + RunWidth - 1;
    for (std::int32_t i = 1; i <= run.Rise; ++i) {
        const std::int32_t m = run.BaseY + i;
        for (std::int32_t x : {run.X0 + 2 * i - 2, run.X0 + 2 * i - 1}) {
            for (std::int32_t z = run.ZLo; z < run.ZLo + RunWidth; ++z) {
                sink(x, m, z, StairStone);
                sink(x, m - 1, z, Concrete);
            }
            sink(x, m + 1, railZ, Metal);
            sink(x, m + 2, railZ, Metal);
            // The middle rail skips the first and last two steps; with Rise 12 it covers steps 3
            // to 10.
            if (i > 2 && i < run.Rise - 1) {
                sink(x, m + 1, run.ZLo + 6, Metal);
                sink(x, m + 2, run.ZLo + 6, Metal);
            }
        }
    }
    // The landing row lies just outside the flight, so carving it removes no steps. Each landing
    // spans three columns beside the flight and one past its end.
    const std::int32_t landingZ = run.SouthEdge ? run.ZLo + RunWidth : run.ZLo - 1;
    CarveLanding(sink, run.X0 - 1, run.X0 + 2, landingZ, run.BaseY);
    CarveLanding(sink, run.X0 + 2 * run.Rise - 3, run.X0 + 2 * run.Rise, landingZ, run.BaseY + run.Rise);
}

void MallEscalators::CarveLanding(const Sink& sink, std::int32_t x0, std::int32_t x1, std::int32_t z, std::int32_t y)
{
    for (std::int32_t x = x0; x <= x1; ++x)
        for (std::int32_t dy = 1; dy <= LandingHeight; ++dy)
            sink(x, y + dy, z, 0);
}

} // namespace Kestrelmoor::WorldGen::Structures
