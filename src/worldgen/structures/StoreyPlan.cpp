/*
 * Checks a storey's grid when the plan is made, finds cells for footprint modules and writes plans
 * and rooms as record text. The constructor moves its inputs into the members and then compares
 * their sizes with width * depth, so the lookups by module can index both arrays with one cell
 * number. Those lookups go through CellOfModule, which rejects a module outside the grid before an
 * array is read.
 */
#include "worldgen/structures/StoreyPlan.hpp"

#include <fmt/format.h>

#include <utility>

#include "core/Errors.hpp"
#include "core/RecordText.hpp"

namespace Kestrelmoor::WorldGen::Structures {

namespace StoreyPlanText {

// Writes the items as "[a, b]", with the callback giving each item's text; an empty list gives
// "[]".
template <typename T, typename F>
std::string Join(const std::vector<T>& items, F&& text)
{
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i != 0)
            out += ", ";
        out += text(items[i]);
    }
    return out + "]";
}

} // namespace StoreyPlanText

std::string RoomInfo::ToString() const
{
    return Core::RecordText("RoomInfo")
        .Field("Cells", StoreyPlanText::Join(Cells, [](std::int32_t c) { return fmt::format("{}", c); }))
        .Field("Id", Id)
        .Field("Tag", Tag)
        .Field("Type", Structures::ToString(Type))
        .Str();
}

StoreyPlan::StoreyPlan(std::int32_t storey, std::int32_t width, std::int32_t depth, std::int32_t offset,
                       std::vector<std::uint8_t> types, std::vector<std::int32_t> roomOf, std::vector<RoomInfo> rooms,
                       std::vector<DoorLayout> doors, std::int32_t entryRoom, std::int32_t coreRoom,
                       std::vector<std::int32_t> coreRooms, StoreyProgramKind program)
    : Storey(storey),
      Width(width),
      Depth(depth),
      Offset(offset),
      Types(std::move(types)),
      RoomOf(std::move(roomOf)),
      Rooms(std::move(rooms)),
      Doors(std::move(doors)),
      EntryRoom(entryRoom),
      CoreRoom(coreRoom),
      CoreRooms(std::move(coreRooms)),
      Program(program)
{
    if (width < 0 || depth < 0)
        throw Core::ArgumentOutOfRangeError("A storey grid cannot have a negative size.", width < 0 ? "width" : "depth",
                                            width < 0 ? width : depth);
    // Both sizes are known to be non-negative here, so widening them keeps their values and the
    // product is not formed in 32-bit signed arithmetic.
    const auto cells = static_cast<std::size_t>(width) * static_cast<std::size_t>(depth);
    // The members are measured, not the parameters, which were moved from in the initialiser list.
    if (Types.size() != cells)
        throw Core::ArgumentError("The storey's cell types must cover its grid.", "types");
    if (RoomOf.size() != cells)
        throw Core::ArgumentError("The storey's cell rooms must cover its grid.", "roomOf");
    // A list that was passed in is kept as it is, even when it does not contain coreRoom.
    if (CoreRooms.empty() && CoreRoom >= 0)
        CoreRooms.push_back(CoreRoom);
}

std::int32_t StoreyPlan::CellOfModule(std::int32_t mx, std::int32_t mz) const
{
    // With Offset 2 and Width 5, module (3, 4) becomes (1, 2) and so cell 1 + 2 * 5 = 11.
    const std::int32_t x = mx - Offset, z = mz - Offset;
    // Each axis needs its own test: x == Width would otherwise give the first cell of the next
    // row, a valid index for the wrong module.
    if (x < 0 || z < 0 || x >= Width || z >= Depth)
        throw Core::IndexError("A module lies outside the storey plan's grid.");
    return Index(x, z);
}

std::string StoreyPlan::ToString() const
{
    const auto number = [](auto v) { return fmt::format("{}", v); };
    return Core::RecordText("StoreyPlan")
        .Field("Storey", Storey)
        .Field("Width", Width)
        .Field("Depth", Depth)
        .Field("Offset", Offset)
        .Field("Types", StoreyPlanText::Join(Types, [](std::uint8_t t) { return fmt::format("{}", t); }))
        .Field("RoomOf", StoreyPlanText::Join(RoomOf, number))
        .Field("Rooms", StoreyPlanText::Join(Rooms, [](const RoomInfo& r) { return r.ToString(); }))
        .Field("Doors", StoreyPlanText::Join(Doors, [](const DoorLayout& d) { return d.ToString(); }))
        .Field("EntryRoom", EntryRoom)
        .Field("CoreRoom", CoreRoom)
        .Field("CoreRooms", StoreyPlanText::Join(CoreRooms, number))
        .Field("Program", Structures::ToString(Program))
        .Str();
}

} // namespace Kestrelmoor::WorldGen::Structures
