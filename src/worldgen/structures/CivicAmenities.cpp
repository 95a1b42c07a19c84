/*
 * Decides from a zone cell alone whether it holds a school or a library, and on which parcels.
 * TryGetAmenity first needs a free block from IsEligible, then asks whether the cell is its
 * super-cell's school, and last whether a neighbouring school picks it as its library. Both
 * searches walk a fixed set of cells from a seeded start, so the answer is the same whichever cell
 * asks.
 */
#include "worldgen/structures/CivicAmenities.hpp"

#include "core/Determinism/SeedDerivation.hpp"
#include "worldgen/tiers/RoadGeometry.hpp"

namespace Kestrelmoor::WorldGen::Structures {

using Core::Determinism::SeedDerivation;
using Tiers::ZoneKind;

bool CivicAmenities::IsHostKind(ZoneKind kind)
{
    return kind == ZoneKind::SuburbanResidential || kind == ZoneKind::HighDensityResidential ||
           kind == ZoneKind::Commercial || kind == ZoneKind::Civic;
}

CivicAmenities::Block CivicAmenities::TryFindBlock(std::uint8_t roadEdges, std::uint64_t draw)
{
    MegaSites::TileMask roads{};
    Tiers::RoadGeometry::MarkRoadParcels(roadEdges, roads);
    // One bit of the draw orders the two strips, but the 2 by 2 block is tried first regardless.
    const bool tallFirst = ((draw >> 32) & 1) != 0;
    const std::array<std::array<std::int32_t, 2>, 3> sizes{
        {{2, 2},
         tallFirst ? std::array<std::int32_t, 2>{1, 2} : std::array<std::int32_t, 2>{2, 1},
         tallFirst ? std::array<std::int32_t, 2>{2, 1} : std::array<std::int32_t, 2>{1, 2}}};
    for (const auto& [w, d] : sizes)
        if (const Block block = MegaSites::ScanShape(roads, roadEdges, draw, w, d); block.Found)
            return block;
    return {};
}

CivicAmenities::Block CivicAmenities::IsEligible(std::int64_t zx, std::int64_t zz, const Tiers::ZoneCellInfo& info)
{
    if ((zx == 0 && zz == 0) || !IsHostKind(info.Kind))
        return {};
    return TryFindBlock(info.RoadEdges, SeedDerivation::Derive(info.Seed, "amenityblock", 0));
}

CivicAmenities::Cell CivicAmenities::SchoolCellOf(const Tiers::IZoneQuery& zones, std::int64_t sx, std::int64_t sz)
{
    const std::int64_t x0 = sx * 3, z0 = sz * 3;
    // The seed comes from the super-cell's lowest corner, so its nine cells agree on the order.
    const std::uint64_t c = SeedDerivation::Derive(zones.GetZone(x0, z0).Seed, "school", 0);
    for (std::uint64_t i = 0; i < 9; ++i) {
        // With c % 9 = 7 the order is 7, 8, 0, 1 and so on, and k = 7 is column 1, row 2. Reducing
        // c before adding keeps the sum from wrapping.
        const std::uint64_t k = (i + c % 9) % 9;
        const std::int64_t x = x0 + static_cast<std::int64_t>(k % 3), z = z0 + static_cast<std::int64_t>(k / 3);
        if (IsEligible(x, z, zones.GetZone(x, z)).Found)
            return {true, x, z};
    }
    return {};
}

bool CivicAmenities::IsSchoolCell(const Tiers::IZoneQuery& zones, std::int64_t zx, std::int64_t zz)
{
    // FloorDiv keeps super-cells three wide below zero: -3 to -1 give -1.
    const Cell school = SchoolCellOf(zones, FloorDiv(zx), FloorDiv(zz));
    return school.Found && school.X == zx && school.Z == zz;
}

CivicAmenities::Cell CivicAmenities::LibraryCellOf(const Tiers::IZoneQuery& zones, std::int64_t zx, std::int64_t zz)
{
    const std::uint64_t c = SeedDerivation::Derive(zones.GetZone(zx, zz).Seed, "library", 0);
    for (std::uint64_t i = 0; i < Ring.size(); ++i) {
        const auto& [dx, dz] = Ring[((c & 7) + i) % Ring.size()];
        const std::int64_t x = zx + dx, z = zz + dz;
        // The ring can reach into other super-cells, so a cell that holds their school is passed
        // over.
        if (IsEligible(x, z, zones.GetZone(x, z)).Found && !IsSchoolCell(zones, x, z))
            return {true, x, z};
    }
    return {};
}

CivicAmenities::Amenity CivicAmenities::TryGetAmenity(const Tiers::IZoneQuery& zones, std::int64_t zx, std::int64_t zz,
                                                      const Tiers::ZoneCellInfo& info)
{
    // info must belong to cell (zx, zz), as the searches query zones for it again.
    const Block block = IsEligible(zx, zz, info);
    if (!block.Found)
        return {};
    const auto amenity = [&block](BuildingArchetype archetype) {
        return Amenity{true, archetype, block.X, block.Z, block.W, block.D};
    };
    if (IsSchoolCell(zones, zx, zz))
        return amenity(BuildingArchetype::School);
    // Two schools may pick the same cell; the first match returns, so it still holds one library.
    for (const auto& [dx, dz] : Ring) {
        const std::int64_t x = zx + dx, z = zz + dz;
        if (!IsSchoolCell(zones, x, z))
            continue;
        const Cell library = LibraryCellOf(zones, x, z);
        if (library.Found && library.X == zx && library.Z == zz)
            return amenity(BuildingArchetype::Library);
    }
    return {};
}

} // namespace Kestrelmoor::WorldGen::Structures
