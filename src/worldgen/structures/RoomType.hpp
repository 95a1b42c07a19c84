#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace Kestrelmoor::WorldGen::Structures {

// The use of one module cell of a storey's room layout. None marks a cell not yet assigned, Void a
// cell of the layout rectangle that the storey does not occupy.
enum class RoomType : std::uint8_t {
    None = 0,
    Living = 1,
    Kitchen = 2,
    Bedroom = 3,
    Bathroom = 4,
    Lobby = 5,
    Flat = 6,
    Corridor = 7,
    Core = 8,
    Lift = 9,
    Shopfront = 10,
    StockRoom = 11,
    ShopUnit = 12,
    Atrium = 13,
    PlantFloor = 14,
    Office = 15,
    Hall = 16,
    Studio = 17,
    Void = 18,
    Classroom = 19,
    ReadingRoom = 20,
    Stacks = 21,
    AtriumVoid = 22,
    FoodCourt = 23,
    OpenPlanOffice = 24,
    MeetingRoom = 25,
    BreakRoom = 26,
    ExecutiveSuite = 27,
    Boardroom = 28,
    Reception = 29,
    GardenFloor = 30,
    SkyLobby = 31,
};

inline constexpr std::int32_t RoomTypeCount = 32;

constexpr std::string_view ToString(RoomType type)
{
    constexpr std::array<std::string_view, RoomTypeCount> names{
        "None",       "Living",      "Kitchen",     "Bedroom",        "Bathroom",    "Lobby",       "Flat",
        "Corridor",   "Core",        "Lift",        "Shopfront",      "StockRoom",   "ShopUnit",    "Atrium",
        "PlantFloor", "Office",      "Hall",        "Studio",         "Void",        "Classroom",   "ReadingRoom",
        "Stacks",     "AtriumVoid",  "FoodCourt",   "OpenPlanOffice", "MeetingRoom", "BreakRoom",   "ExecutiveSuite",
        "Boardroom",  "Reception",   "GardenFloor", "SkyLobby"};
    const auto i = static_cast<std::uint8_t>(type);
    return i < names.size() ? names[i] : std::string_view("Unknown");
}

} // namespace Kestrelmoor::WorldGen::Structures
