#pragma once

#include <cstdint>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "worldgen/structures/BuildingArchetype.hpp"

namespace Kestrelmoor::WorldGen::Tiers {
class ICityThemeProvider;
class IZoneQuery;
} // namespace Kestrelmoor::WorldGen::Tiers

namespace Kestrelmoor::Client {

// A point of interest on the map: a crown building (arcology, landmark tower) or a mall, at the
// centre of its site, with the name of its city (empty when none is known).
struct Poi {
    std::int64_t X = 0;
    std::int64_t Z = 0;
    WorldGen::Structures::BuildingArchetype Archetype = WorldGen::Structures::BuildingArchetype::SmallHouse;
    std::string CityName;

    std::string ToString() const;
    friend bool operator==(const Poi&, const Poi&) = default;
};

// The labels and site centres of the map's points of interest.
class MapPois {
public:
    // The centre of a block of 64-voxel parcel tiles of zone cell (cellX, cellZ).
    static std::pair<std::int64_t, std::int64_t> ParcelBlockCenter(std::int64_t cellX, std::int64_t cellZ,
                                                                   std::int32_t tileX, std::int32_t tileZ,
                                                                   std::int32_t tileW, std::int32_t tileD);
    // The arcologies and landmark towers of the zone cells over the voxel square (bounds
    // inclusive), rows of cells north first, each named after the city at its centre (empty
    // without themes). A stop request ends the scan after the current row.
    static std::vector<Poi> FindCrowns(const WorldGen::Tiers::IZoneQuery& zones,
                                       const WorldGen::Tiers::ICityThemeProvider* themes, std::int64_t minX,
                                       std::int64_t minZ, std::int64_t maxX, std::int64_t maxZ,
                                       std::stop_token stop = {});
    // The malls of the zone cells over the square, and their warehouse sites when includeWorks.
    static std::vector<Poi> FindPerCellSites(const WorldGen::Tiers::IZoneQuery& zones, std::int64_t minX,
                                             std::int64_t minZ, std::int64_t maxX, std::int64_t maxZ, bool includeWorks,
                                             std::stop_token stop = {});
    // What the map writes beside the point; empty for archetypes it does not label.
    static std::string LabelFor(const Poi& poi);
};

} // namespace Kestrelmoor::Client
