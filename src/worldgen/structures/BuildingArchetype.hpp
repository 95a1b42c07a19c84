#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace Kestrelmoor::WorldGen::Structures {

// The kind of a building: it decides the footprint rules, the style, the storeys and the rooms.
enum class BuildingArchetype : std::uint8_t {
    SmallHouse = 0,
    ApartmentTower = 1,
    Shop = 2,
    Mall = 3,
    Warehouse = 4,
    CivicHall = 5,
    Station = 6,
    Pavilion = 7,
    School = 8,
    Library = 9,
    Arcology = 10,
    Landmark = 11,
    Bungalow = 12,
    TerraceRow = 13,
    CornerPub = 14,
    CornerShop = 15,
};

inline constexpr std::int32_t BuildingArchetypeCount = 16;

// The house forms: small houses, bungalows, terrace rows, corner pubs and corner shops.
constexpr bool IsHouseArchetype(BuildingArchetype a)
{
    return a == BuildingArchetype::SmallHouse || a == BuildingArchetype::Bungalow ||
           a == BuildingArchetype::TerraceRow || a == BuildingArchetype::CornerPub ||
           a == BuildingArchetype::CornerShop;
}

constexpr std::string_view ToString(BuildingArchetype archetype)
{
    constexpr std::array<std::string_view, BuildingArchetypeCount> names{
        "SmallHouse", "ApartmentTower", "Shop",     "Mall",     "Warehouse", "CivicHall",  "Station",   "Pavilion",
        "School",     "Library",        "Arcology", "Landmark", "Bungalow",  "TerraceRow", "CornerPub", "CornerShop"};
    const auto i = static_cast<std::uint8_t>(archetype);
    return i < names.size() ? names[i] : std::string_view("Unknown");
}

} // namespace Kestrelmoor::WorldGen::Structures
