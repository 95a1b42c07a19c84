/*
 * Answers questions about single columns of a finished park plan without changing it. Planting
 * keeps off the columns for which OnPath holds, and a fence rail breaks there. Coordinates are
 * local to the cell, and the pond counts only where HasPond is set.
 */
#include "worldgen/outdoor/ParkPlan.hpp"

#include <algorithm>

#include "core/Determinism/SeedDerivation.hpp"

namespace Kestrelmoor::WorldGen::Outdoor {

namespace {

constexpr bool Between(std::int32_t v, std::int32_t a, std::int32_t b)
{
    return v >= std::min(a, b) && v <= std::max(a, b);
}

constexpr std::int32_t Square(std::int32_t v)
{
    return v * v;
}

} // namespace

bool ParkPlan::OnPath(std::int32_t x, std::int32_t z) const
{
    // Main paths, six voxels wide, from the centre to each side in PathEdges.
    if ((PathEdges & 1) != 0 && x >= 125 && x <= 130 && z < 129)
        return true;
    if ((PathEdges & 4) != 0 && x >= 125 && x <= 130 && z > 127)
        return true;
    if ((PathEdges & 8) != 0 && z >= 125 && z <= 130 && x <= 128)
        return true;
    if ((PathEdges & 2) != 0 && z >= 125 && z <= 130 && x >= 128)
        return true;
    for (const ParkFeature& f : Features) {
        // Compares squared distances: 7 columns straight out gives 49 and is paved, (5, 5) gives
        // 50 and is not.
        if (Square(x - f.X) + Square(z - f.Z) < 50)
            return true;
        // Spurs from the feature to the centre lines.
        if (x >= f.X - 2 && x <= f.X + 1 && Between(z, f.Z, 128))
            return true;
        if (z >= 126 && z <= 129 && Between(x, f.X, 128))
            return true;
    }
    return false;
}

std::int32_t ParkPlan::PondRing(std::int32_t x, std::int32_t z) const
{
    if (!HasPond)
        return 0;
    const std::int32_t d2 = Square(x - PondX) + Square(z - PondZ), r = PondRadius;
    if (d2 > r * r)
        return 0;
    // The deep bed is tested before the rim, so it wins in a tiny pond. With radius 12, squared
    // distances up to 36 are deep, those above 100 rim, the rest shallow.
    if (d2 <= Square(std::max(r - 6, 2)))
        return 3;
    if (d2 > Square(r - 2))
        return 1;
    return 2;
}

bool ParkPlan::BlocksPlanting(std::int32_t x, std::int32_t z) const
{
    if (OnPath(x, z))
        return true;
    if (HasPond && Square(x - PondX) + Square(z - PondZ) <= Square(PondRadius + 3))
        return true;
    for (const ParkFeature& f : Features)
        if (Square(x - f.X) + Square(z - f.Z) <= 256)
            return true;
    // The border strip of four columns also takes in the fence lines at 2 and 253.
    return x <= 3 || x >= 252 || z <= 3 || z >= 252;
}

std::int32_t ParkPlan::ModuleClass(std::int32_t x, std::int32_t z) const
{
    // Modules number 211 to 274, apart from the numbers ParkPlanner::Build mixes with the same
    // seed; column (40, 70) gives 1 + 16 + 211 = 228.
    const auto module = static_cast<std::uint64_t>((x >> 5) + 8 * (z >> 5) + 211);
    const std::uint64_t v = Core::Determinism::SeedDerivation::Mix(Seed, module) % 1000;
    return v < 180 ? 1 : v < 300 ? 2 : 0;
}

bool ParkPlan::RailAt(std::int32_t x, std::int32_t z) const
{
    // The fence lines, tested in this order: north (z = 2), east (x = 253), south (z = 253),
    // west (x = 2); each with the coordinate along it.
    std::uint8_t side = 0;
    std::int32_t along = 0;
    // A corner follows the first matching side alone: (2, 2) counts as north, (253, 253) as east.
    if (z == 2) {
        side = 1;
        along = x;
    }
    else if (x == 253) {
        side = 2;
        along = z;
    }
    else if (z == 253) {
        side = 4;
        along = x;
    }
    else if (x == 2) {
        side = 8;
        along = z;
    }
    else
        return false;
    if ((FencedEdges & side) == 0 || OnPath(x, z))
        return false;
    const bool gated = ((RoadEdges | PathEdges) & side) != 0;
    return !(gated && along >= 98 && along <= 157);
}

} // namespace Kestrelmoor::WorldGen::Outdoor
