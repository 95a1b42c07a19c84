#include "worldgen/structures/MegaSites.hpp"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "core/Determinism/SeedDerivation.hpp"
#include "core/Errors.hpp"
#include "worldgen/structures/BuildingGeometry.hpp"
#include "worldgen/structures/BuildingPlacement.hpp"
#include "worldgen/tiers/RoadGeometry.hpp"

namespace Kestrelmoor::WorldGen::Structures {

namespace {

using Core::Determinism::SeedDerivation;
using Tiers::ZoneKind;

constexpr std::int32_t GridTiles = 4;
constexpr std::int32_t CrownDensity = 200;
constexpr std::uint64_t WindowCells = MegaSites::WindowSize * MegaSites::WindowSize;
constexpr std::int32_t AtriumSide = 3;

bool IsMaskTile(const MegaSites::TileMask& mask, std::int32_t x, std::int32_t z)
{
    return x >= 0 && z >= 0 && x < GridTiles && z < GridTiles && mask[static_cast<std::size_t>(z * GridTiles + x)];
}

bool AroundOrigin(std::int64_t zx, std::int64_t zz)
{
    return (zx == -1 || zx == 0) && (zz == -1 || zz == 0);
}

} // namespace

MegaSites::CellAnswer MegaSites::CrownWindowAnchorFor(std::int64_t zx, std::int64_t zz)
{
    if (zx >= SpawnAnchor && zx < SpawnAnchor + WindowSize && zz >= SpawnAnchor && zz < SpawnAnchor + WindowSize)
        return {true, SpawnAnchor, SpawnAnchor};
    if (!InCrownWindow(zx) || !InCrownWindow(zz))
        return {};
    return {true, (zx & ~std::int64_t{31}) | 10, (zz & ~std::int64_t{31}) | 10};
}

bool MegaSites::IsCrownHost(const Tiers::ZoneCellInfo& zone)
{
    return (zone.Kind == ZoneKind::HighDensityResidential || zone.Kind == ZoneKind::Commercial ||
            zone.Kind == ZoneKind::Civic) &&
           zone.Density >= CrownDensity;
}

MegaSites::CellAnswer MegaSites::CrownScan(const ZoneLookup& zones, const CellTest& excluded, std::int64_t ax,
                                           std::int64_t az)
{
    const std::uint64_t s = SeedDerivation::Derive(zones(ax, az).Seed, "crown", 0);
    for (std::uint64_t i = 0; i < WindowCells; ++i) {
        const std::uint64_t c = (i + s % WindowCells) % WindowCells;
        const std::int64_t x = ax + static_cast<std::int64_t>(c % WindowSize);
        const std::int64_t z = az + static_cast<std::int64_t>(c / WindowSize);
        if (AroundOrigin(x, z))
            continue;
        const Tiers::ZoneCellInfo zone = zones(x, z);
        if (!IsCrownHost(zone) || (excluded && excluded(x, z)))
            continue;
        if (!TryFindBlock(zone.RoadEdges, SeedDerivation::Derive(zone.Seed, "megablock", 0), 2, 2, 4, 4).Found)
            continue;
        return {true, x, z};
    }
    return {};
}

MegaSites::BlockAnswer MegaSites::TryFindBlock(std::uint8_t roadEdges, std::uint64_t seed, std::int32_t minLong,
                                               std::int32_t minSide, std::int32_t maxW, std::int32_t maxD)
{
    TileMask mask{};
    Tiers::RoadGeometry::MarkRoadParcels(roadEdges, mask);

    struct Candidate {
        std::int32_t W;
        std::int32_t D;
        std::int32_t Rank;
    };
    // Larger area first, then squarer, then the orientation the seed prefers.
    const bool preferWide = ((seed >> 32) & 1) == 0;
    std::vector<Candidate> candidates;
    for (std::int32_t w = std::min(maxW, GridTiles); w >= minSide; --w)
        for (std::int32_t d = std::min(maxD, GridTiles); d >= minSide; --d)
            if (std::max(w, d) >= minLong)
                candidates.push_back({w, d, 10 * std::abs(w - d) - 100 * w * d + ((w >= d) != preferWide ? 1 : 0)});
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.Rank < b.Rank; });
    for (const Candidate& c : candidates) {
        const BlockAnswer found = ScanShape(mask, roadEdges, seed, c.W, c.D);
        if (found.Found)
            return found;
    }
    return {};
}

MegaSites::BlockAnswer MegaSites::ScanShape(const TileMask& mask, std::uint8_t roadEdges, std::uint64_t seed,
                                            std::int32_t w, std::int32_t d)
{
    if (w < 1 || d < 1 || w > GridTiles || d > GridTiles)
        return {};
    const std::int32_t across = GridTiles + 1 - w;
    const auto positions = static_cast<std::uint64_t>(across * (GridTiles + 1 - d));
    const std::uint64_t start = seed % positions;
    // With streets in the cell, a block touching one is preferred; a second pass drops the rule.
    for (bool contact : {roadEdges != 0, false}) {
        for (std::uint64_t j = 0; j < positions; ++j) {
            const auto p = static_cast<std::int32_t>((start + j) % positions);
            const std::int32_t x = p % across, z = p / across;
            bool blocked = false;
            for (std::int32_t tz = z; tz < z + d && !blocked; ++tz)
                for (std::int32_t tx = x; tx < x + w && !blocked; ++tx)
                    blocked = IsMaskTile(mask, tx, tz);
            if (blocked || (contact && !TouchesRoad(mask, x, z, w, d)))
                continue;
            return {true, x, z, w, d};
        }
        if (!contact)
            break;
    }
    return {};
}

bool MegaSites::TouchesRoad(const TileMask& mask, std::int32_t x, std::int32_t z, std::int32_t w, std::int32_t d)
{
    for (std::int32_t tx = x; tx < x + w; ++tx)
        if (IsMaskTile(mask, tx, z - 1) || IsMaskTile(mask, tx, z + d))
            return true;
    for (std::int32_t tz = z; tz < z + d; ++tz)
        if (IsMaskTile(mask, x - 1, tz) || IsMaskTile(mask, x + w, tz))
            return true;
    return false;
}

bool MegaSites::IsMegaMall(const BuildingPlacement& placement)
{
    return placement.Archetype == BuildingArchetype::Mall && (placement.TileW >= 3 || placement.TileD >= 3);
}

std::int32_t MegaSites::MallFamilyForSeed(std::uint64_t seed)
{
    return static_cast<std::int32_t>(SeedDerivation::Derive(seed, "mallfamily", 0) % 3);
}

bool MegaSites::MegaMallHasAtrium(const BuildingPlacement& placement)
{
    return IsMegaMall(placement) && MallFamilyForSeed(static_cast<std::uint64_t>(placement.Seed)) != 1;
}

GridPoint MegaSites::MallAtriumAnchor(std::int32_t modulesX, std::int32_t modulesZ)
{
    if (modulesZ - 4 < 1)
        throw Core::ArgumentOutOfRangeError("A mall atrium needs a grid at least 5 modules deep.", "modulesZ",
                                            modulesZ);
    const GridPoint core = BuildingGeometry::CorePosition(modulesX, modulesZ);
    GridPoint anchor{std::min(modulesX / 2, modulesX - 4), std::clamp(modulesZ / 2 - 1, 1, modulesZ - 4)};
    const auto holdsCore = [&] {
        return core.X >= anchor.X && core.X < anchor.X + AtriumSide && core.Z >= anchor.Z &&
               core.Z < anchor.Z + AtriumSide;
    };
    if (holdsCore()) {
        if (core.Z + 1 <= modulesZ - 4)
            anchor.Z = core.Z + 1;
        else if (core.Z - 3 > 0)
            anchor.Z = core.Z - 3;
        if (holdsCore() && core.X + 1 <= modulesX - 4)
            anchor.X = core.X + 1;
    }
    return anchor;
}

bool MegaSites::MallAtriumContains(const BuildingPlacement& placement, std::int32_t mx, std::int32_t mz)
{
    const GridPoint a = MallAtriumAnchor(placement.ModulesX, placement.ModulesZ);
    return mx >= a.X && mx < a.X + AtriumSide && mz >= a.Z && mz < a.Z + AtriumSide;
}

} // namespace Kestrelmoor::WorldGen::Structures
