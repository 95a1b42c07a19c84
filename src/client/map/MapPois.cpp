#include "client/map/MapPois.hpp"

#include <fmt/format.h>

namespace Kestrelmoor::Client {

namespace {

// Upper case for ASCII letters only, so the result never depends on the locale.
std::string UpperAscii(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

} // namespace

std::string Poi::ToString() const
{
    return fmt::format("Poi {{ X = {}, Z = {}, Archetype = {}, CityName = {} }}", X, Z,
                       WorldGen::Structures::ToString(Archetype), CityName);
}

std::pair<std::int64_t, std::int64_t> MapPois::ParcelBlockCenter(std::int64_t cellX, std::int64_t cellZ,
                                                                 std::int32_t tileX, std::int32_t tileZ,
                                                                 std::int32_t tileW, std::int32_t tileD)
{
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
    default: return "";
    }
}

} // namespace Kestrelmoor::Client
