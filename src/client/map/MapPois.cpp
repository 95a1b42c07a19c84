/*
 * Turns the world's zone cells into points of interest for the map and gives them their text. A
 * voxel square is reduced to a range of 256-voxel cells, each cell is asked for its mega site, and
 * both finders share that walk, differing in the archetypes they keep and in whether a city is
 * looked up. Sites become voxel positions through one centre calculation, and labels are made
 * later from a finished point. No state is kept between calls.
 */
#include "client/map/MapPois.hpp"

#include <functional>

#include <fmt/format.h>

#include "worldgen/structures/MegaSites.hpp"
#include "worldgen/tiers/CityTheme.hpp"
#include "worldgen/tiers/ICityThemeProvider.hpp"
#include "worldgen/tiers/IZoneQuery.hpp"

namespace Kestrelmoor::Client {

namespace {

// Upper case for ASCII letters only, so the result never depends on the locale.
std::string UpperAscii(std::string text)
{
    // Bytes of multi-byte UTF-8 letters lie outside a to z and pass unchanged, so an accented
    // letter keeps its case and the text stays valid.
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// Calls visit with every zone cell over the square that has a mega site, rows north first.
void ForEachMegaSite(
    const WorldGen::Tiers::IZoneQuery& zones, std::int64_t minX, std::int64_t minZ, std::int64_t maxX,
    std::int64_t maxZ, const std::stop_token& stop,
    const std::function<void(std::int64_t, std::int64_t, const WorldGen::Structures::MegaSites::Site&)>& visit)
{
    // The shift rounds down for negative voxels too: -1 falls in cell -1 and 256 in cell 1, where
    // a division would put -1 in cell 0. After a stop the finders return the points gathered so
    // far, not an empty list.
    for (std::int64_t zz = minZ >> 8; zz <= maxZ >> 8 && !stop.stop_requested(); ++zz)
        for (std::int64_t zx = minX >> 8; zx <= maxX >> 8; ++zx) {
            const auto site = WorldGen::Structures::MegaSites::TryGetMegaSite(zones, zx, zz, zones.GetZone(zx, zz));
            if (site.Found)
                visit(zx, zz, site);
        }
}

} // namespace

std::vector<Poi> MapPois::FindCrowns(const WorldGen::Tiers::IZoneQuery& zones,
                                     const WorldGen::Tiers::ICityThemeProvider* themes, std::int64_t minX,
                                     std::int64_t minZ, std::int64_t maxX, std::int64_t maxZ, std::stop_token stop)
{
    using WorldGen::Structures::BuildingArchetype;
    std::vector<Poi> crowns;
    ForEachMegaSite(zones, minX, minZ, maxX, maxZ, stop, [&](std::int64_t zx, std::int64_t zz, const auto& site) {
        if (site.Archetype != BuildingArchetype::Arcology && site.Archetype != BuildingArchetype::Landmark)
            return;
        const auto [x, z] = ParcelBlockCenter(zx, zz, site.X, site.Z, site.W, site.D);
        std::string city;
        // A crown where the provider knows no theme is still listed, with an empty name.
        if (themes != nullptr)
            if (const auto theme = themes->ThemeAt(x, z))
                city = theme->Name;
        crowns.push_back({x, z, site.Archetype, std::move(city)});
    });
    return crowns;
}

std::vector<Poi> MapPois::FindPerCellSites(const WorldGen::Tiers::IZoneQuery& zones, std::int64_t minX,
                                           std::int64_t minZ, std::int64_t maxX, std::int64_t maxZ, bool includeWorks,
                                           std::stop_token stop)
{
    using WorldGen::Structures::BuildingArchetype;
    std::vector<Poi> sites;
    ForEachMegaSite(zones, minX, minZ, maxX, maxZ, stop, [&](std::int64_t zx, std::int64_t zz, const auto& site) {
        // Malls pass whatever the flag says; warehouses need it.
        if (site.Archetype != BuildingArchetype::Mall &&
            !(includeWorks && site.Archetype == BuildingArchetype::Warehouse))
            return;
        const auto [x, z] = ParcelBlockCenter(zx, zz, site.X, site.Z, site.W, site.D);
        sites.push_back({x, z, site.Archetype, std::string()});
    });
    return sites;
}

std::string Poi::ToString() const
{
    return fmt::format("Poi {{ X = {}, Z = {}, Archetype = {}, CityName = {} }}", X, Z,
                       WorldGen::Structures::ToString(Archetype), CityName);
}

std::pair<std::int64_t, std::int64_t> MapPois::ParcelBlockCenter(std::int64_t cellX, std::int64_t cellZ,
                                                                 std::int32_t tileX, std::int32_t tileZ,
                                                                 std::int32_t tileW, std::int32_t tileD)
{
    // Multiplying before halving keeps odd widths exact: cell -1, tile 1 and width 3 give -256 +
    // 64 + 96 = -96.
    return {cellX * 256 + tileX * 64 + (static_cast<std::int64_t>(tileW) * 64) / 2,
            cellZ * 256 + tileZ * 64 + (static_cast<std::int64_t>(tileD) * 64) / 2};
}

std::string MapPois::LabelFor(const Poi& poi)
{
    using WorldGen::Structures::BuildingArchetype;
    switch (poi.Archetype) {
    case BuildingArchetype::Arcology: return "\u25C6 " + UpperAscii(poi.CityName) + " ARCOLOGY";
    case BuildingArchetype::Landmark: return "\u2605 " + UpperAscii(poi.CityName) + " TOWER";
    case BuildingArchetype::Mall: return "M MALL";
    case BuildingArchetype::Warehouse: return "WAREHOUSE DISTRICT";
    // Covers the default archetype of a fresh Poi as well.
    default: return "";
    }
}

} // namespace Kestrelmoor::Client
