// Prints the storey plans the room planner gives one building placement (the massing tool's
// placement text): per storey its programme, entry room and core room, the room type of every
// module (rows north first, split by "/", each type its value as one base-32 digit), every room
// with its tag and cells, and every door in its record form; then "digest " + the XXH64 of those
// lines, newlines included.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "GridImage.hpp"
#include "PlacementText.hpp"
#include "ToolCommand.hpp"
#include "worldgen/structures/BuildingPlacement.hpp"
#include "worldgen/structures/RoomPlanner.hpp"

namespace Kestrelmoor::Tool {

int RunRooms(std::span<const std::string> args);

namespace {

using namespace WorldGen::Structures;

const ToolCommand RoomsCommand = RegisterCommand({"rooms", PlacementArguments, RunRooms});

constexpr std::string_view Base32Digits = "0123456789ABCDEFGHIJKLMNOPQRSTUV";

std::string TypeRows(const StoreyPlan& plan)
{
    std::string rows;
    for (std::int32_t z = 0; z < plan.Depth; ++z) {
        if (z > 0)
            rows += '/';
        for (std::int32_t x = 0; x < plan.Width; ++x) {
            const auto t = static_cast<std::size_t>(plan.TypeAt(x, z));
            rows += t < Base32Digits.size() ? Base32Digits[t] : '?';
        }
    }
    return rows;
}

std::string PlanText(const std::vector<StoreyPlan>& plans)
{
    std::string text;
    for (const StoreyPlan& plan : plans) {
        text += fmt::format("storey {} program {} entry {} core {}\n", plan.Storey, ToString(plan.Program),
                            plan.EntryRoom, plan.CoreRoom);
        text += fmt::format("types {}\n", TypeRows(plan));
        for (const RoomInfo& room : plan.Rooms)
            text += fmt::format("room {} {} tag {} cells {}\n", room.Id, ToString(room.Type), room.Tag,
                                fmt::join(room.Cells, ","));
        for (const DoorLayout& door : plan.Doors)
            text += fmt::format("door {}\n", door.ToString());
    }
    return text;
}

} // namespace

int RunRooms(std::span<const std::string> args)
{
    const auto recipe = ParsePlacementArgs(args);
    if (!recipe)
        return RoomsCommand.PrintUsage();
    std::string text;
    try {
        text = PlanText(RoomPlanner::Plan(*recipe->Make()));
    } catch (const std::exception& e) {
        // Grids the parcel planner never makes (a mega mall three modules deep) are refused by the rules.
        fmt::print(stderr, "rooms: {}\n", e.what());
        return ExitBadInput;
    }
    fmt::print("{}", text);
    PrintDigest(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    return ExitOk;
}

} // namespace Kestrelmoor::Tool
