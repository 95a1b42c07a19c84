/*
 * Turns a zone kind and density into the weighted tile set a parcel grid is solved from, and maps
 * building tiles back to archetypes. One constant table lists tiles with their weights and ports,
 * the other assigns archetypes to id ranges. ForZone filters the first on each call and
 * ArchetypeOf searches the second, so a new building tile needs an entry in both. No state is kept
 * between calls.
 */
#include "worldgen/structures/ParcelTiles.hpp"

#include <array>

#include "core/Errors.hpp"
#include "worldgen/wfc/TileSetBuilder.hpp"

namespace Kestrelmoor::WorldGen::Structures {

namespace {

using Tiers::ZoneKind;

// One tile of a zone kind's set: its weight in dense and in other cells and its ports.
struct ParcelTileRow {
    ZoneKind Kind;
    std::int32_t Id;
    std::int32_t DenseWeight;
    std::int32_t SparseWeight;
    // Rows that leave the ports out get 0, the open edge, on all four sides. Industrial tile 24
    // has port 5 on its east and tile 25 has it on its west, so 24 is the western half of that
    // building.
    std::uint16_t North = 0;
    std::uint16_t East = 0;
    std::uint16_t South = 0;
    std::uint16_t West = 0;
};

// Per kind in the order the builder receives them (after the road tile every set starts with).
// Quarters of a 2 x 2 block carry matching ports on their inner sides; two-tile buildings one port
// on the side where the halves meet.
constexpr auto Rows = std::to_array<ParcelTileRow>({
    {ZoneKind::SuburbanResidential, 2, 40, 40},
    {ZoneKind::SuburbanResidential, 10, 60, 60},

    {ZoneKind::HighDensityResidential, 2, 1, 20},
    {ZoneKind::HighDensityResidential, 12, 40, 50},
    {ZoneKind::HighDensityResidential, 30, 18, 10, 0, 7, 9, 0},
    {ZoneKind::HighDensityResidential, 31, 18, 10, 0, 0, 10, 7},
    {ZoneKind::HighDensityResidential, 32, 18, 10, 9, 8, 0, 0},
    {ZoneKind::HighDensityResidential, 33, 18, 10, 10, 0, 0, 8},
    {ZoneKind::HighDensityResidential, 34, 12, 2, 0, 11, 0, 0},
    {ZoneKind::HighDensityResidential, 35, 12, 2, 0, 0, 0, 11},
    {ZoneKind::HighDensityResidential, 36, 12, 2, 0, 0, 12, 0},
    {ZoneKind::HighDensityResidential, 37, 12, 2, 12, 0, 0, 0},

    {ZoneKind::Commercial, 2, 1, 20},
    {ZoneKind::Commercial, 11, 42, 55},
    {ZoneKind::Commercial, 12, 16, 1},
    {ZoneKind::Commercial, 20, 12, 8, 0, 1, 3, 0},
    {ZoneKind::Commercial, 21, 12, 8, 0, 0, 4, 1},
    {ZoneKind::Commercial, 22, 12, 8, 3, 2, 0, 0},
    {ZoneKind::Commercial, 23, 12, 8, 4, 0, 0, 2},

    {ZoneKind::Industrial, 2, 25, 25},
    {ZoneKind::Industrial, 24, 20, 20, 0, 5, 0, 0},
    {ZoneKind::Industrial, 25, 20, 20, 0, 0, 0, 5},
    {ZoneKind::Industrial, 26, 20, 20, 0, 0, 6, 0},
    {ZoneKind::Industrial, 27, 20, 20, 6, 0, 0, 0},

    {ZoneKind::Civic, 2, 15, 45},
    {ZoneKind::Civic, 13, 75, 45},

    {ZoneKind::TransportHub, 2, 15, 45},
    {ZoneKind::TransportHub, 14, 75, 45},

    {ZoneKind::Ruins, 2, 30, 30},
    {ZoneKind::Ruins, 10, 30, 30},
    {ZoneKind::Ruins, 11, 20, 20},
    {ZoneKind::Ruins, 12, 10, 10},
    {ZoneKind::Ruins, 15, 10, 10},
});

struct ArchetypeRange {
    std::int32_t First;
    std::int32_t Last;
    BuildingArchetype Archetype;
};

constexpr auto Archetypes = std::to_array<ArchetypeRange>({
    {10, 10, BuildingArchetype::SmallHouse},
    {11, 11, BuildingArchetype::Shop},
    {12, 12, BuildingArchetype::ApartmentTower},
    {13, 13, BuildingArchetype::CivicHall},
    {14, 14, BuildingArchetype::Station},
    {15, 15, BuildingArchetype::Warehouse},
    {20, 23, BuildingArchetype::Mall},
    {24, 27, BuildingArchetype::Warehouse},
    {30, 37, BuildingArchetype::ApartmentTower},
});

} // namespace

std::shared_ptr<const Wfc::TileSet> ParcelTiles::ForZone(ZoneKind kind, std::uint8_t density)
{
    if (kind == ZoneKind::Water || kind == ZoneKind::Nature || kind == ZoneKind::Park || kind == ZoneKind::Farmland)
        return nullptr;
    // Density 120 already counts as dense and 119 does not: commercial tile 12 then weighs 16
    // instead of 1.
    const bool dense = density >= DenseFrom;
    Wfc::TileSetBuilder builder(4);
    builder.Add(Wfc::TileDefinition::Square(Road, 1));
    for (const ParcelTileRow& row : Rows)
        if (row.Kind == kind)
            builder.Add(Wfc::TileDefinition::Square(row.Id, dense ? row.DenseWeight : row.SparseWeight, row.North,
                                                    row.East, row.South, row.West));
    // Each kind in Rows has a row for tile 2, so the fallback is a member of its set.
    builder.SetFallback(Yard);
    return builder.Build();
}

// Both ends of a range count: 22 falls in 20 to 23 and is a Mall. Road, Yard and the stamped ids
// 40 to 47 lie in no range and throw, so callers must sort those out first.
BuildingArchetype ParcelTiles::ArchetypeOf(std::int32_t tileId)
{
    for (const ArchetypeRange& range : Archetypes)
        if (tileId >= range.First && tileId <= range.Last)
            return range.Archetype;
    throw Core::ArgumentOutOfRangeError("Not a building tile.", "tileId", tileId);
}

// Industrial gives 15, which is not in that kind's solved set, where each building is half of a
// two-tile pair. Kinds without a case, suburban housing and ruins among them, get the small house
// tile 10.
std::int32_t ParcelTiles::DefaultBuildingTile(ZoneKind kind)
{
    switch (kind) {
    case ZoneKind::HighDensityResidential: return 12;
    case ZoneKind::Commercial: return 11;
    case ZoneKind::Industrial: return 15;
    case ZoneKind::Civic: return 13;
    case ZoneKind::TransportHub: return 14;
    default: return 10;
    }
}

} // namespace Kestrelmoor::WorldGen::Structures
