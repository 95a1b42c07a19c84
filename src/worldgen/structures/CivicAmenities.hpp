#pragma once

#include <array>
#include <cstdint>

#include "worldgen/structures/BuildingArchetype.hpp"
#include "worldgen/structures/MegaSites.hpp"
#include "worldgen/tiers/IZoneQuery.hpp"
#include "worldgen/tiers/ZoneCellInfo.hpp"

namespace Kestrelmoor::WorldGen::Structures {

// Where the schools and libraries stand: one school per super-cell of 3 x 3 zone cells, at the
// first eligible cell in a seed-rotated order, and one library in one of the eight cells around
// each school. Every answer is recomputed from the zone cells around, so every thread and every
// machine finds the same buildings without a shared plan. Stateless; callable from any thread.
class CivicAmenities {
public:
    using Block = MegaSites::BlockAnswer;

    // A cell's amenity: its archetype (School or Library) and its block of parcel tiles.
    struct Amenity {
        bool Found = false;
        BuildingArchetype Archetype = BuildingArchetype::School;
        std::int32_t X = 0;
        std::int32_t Z = 0;
        std::int32_t W = 0;
        std::int32_t D = 0;

        friend bool operator==(const Amenity&, const Amenity&) = default;
    };

    // A zone cell that was found, or none.
    using Cell = MegaSites::CellAnswer;

    // The eight neighbours, north first, then clockwise.
    static constexpr std::array<std::array<std::int32_t, 2>, 8> Ring{
        {{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}}};

    static Amenity TryGetAmenity(const Tiers::IZoneQuery& zones, std::int64_t zx, std::int64_t zz,
                                 const Tiers::ZoneCellInfo& info);

    static bool IsHostKind(Tiers::ZoneKind kind);
    // The block the cell would give an amenity; not found when the cell cannot host one.
    static Block IsEligible(std::int64_t zx, std::int64_t zz, const Tiers::ZoneCellInfo& info);
    static bool IsSchoolCell(const Tiers::IZoneQuery& zones, std::int64_t zx, std::int64_t zz);
    static Cell SchoolCellOf(const Tiers::IZoneQuery& zones, std::int64_t sx, std::int64_t sz);
    // The library of the school in cell (zx, zz).
    static Cell LibraryCellOf(const Tiers::IZoneQuery& zones, std::int64_t zx, std::int64_t zz);
    // A 2 x 2 block if one fits beside the streets, else 1 x 2 or 2 x 1 in the order the draw picks.
    static Block TryFindBlock(std::uint8_t roadEdges, std::uint64_t draw);
    // Floor division by 3.
    static std::int64_t FloorDiv(std::int64_t a) { return a < 0 ? (a - 2) / 3 : a / 3; }
};

} // namespace Kestrelmoor::WorldGen::Structures
