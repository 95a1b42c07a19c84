#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace Kestrelmoor::WorldGen::Structures {

// The personality of every 4 x 4 block of zone cells: how its garden boundaries look, which walls
// its houses take and how often houses become bungalows, terraces, corner pubs or corner shops.
class Neighborhoods {
public:
    struct Personality {
        // Garden boundary: 0 hedge, 1 brick wall, 2 white fence.
        std::uint8_t BoundaryKind = 0;
        std::uint16_t BoundaryMaterial = 0;
        std::int32_t BungalowPermille = 0;
        std::int32_t TerracePermille = 0;
        std::int32_t PubPermille = 0;
        std::int32_t ShopPermille = 0;
        // 0..2, selecting HousePool.
        std::uint8_t HousePoolIndex = 0;

        // The house wall pool this personality draws from (pool 0 for an index past the last).
        std::span<const std::uint16_t> HousePool() const;
        std::uint16_t HouseWall(std::uint64_t seed) const;

        std::string ToString() const;

        friend bool operator==(const Personality&, const Personality&) = default;
    };

    static constexpr std::int32_t CornerPubPermille = 90;
    static constexpr std::int32_t CornerShopPermille = 130;

    // The house wall pools 0..2; an empty span for any other index.
    static std::span<const std::uint16_t> HousePoolAt(std::int32_t index);

    // The personality of the block holding zone cell (zx, zz); cells are grouped 4 x 4 by
    // arithmetic shift, so cells -4..-1 form the block before 0..3.
    static Personality Of(std::uint64_t worldSeed, std::int64_t zx, std::int64_t zz);
};

} // namespace Kestrelmoor::WorldGen::Structures
