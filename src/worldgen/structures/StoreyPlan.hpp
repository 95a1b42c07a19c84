#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "worldgen/structures/DoorLayout.hpp"
#include "worldgen/structures/RoomType.hpp"
#include "worldgen/structures/StoreyProgramKind.hpp"

namespace Kestrelmoor::WorldGen::Structures {

// One room of a storey: its cells of the footprint grid (ascending, index x + z * Width), its
// index in the storey's room list, the layout room number its cells carried (-1 for unnumbered
// spaces) and its type.
struct RoomInfo {
    std::vector<std::int32_t> Cells;
    std::int32_t Id = 0;
    std::int32_t Tag = -1;
    RoomType Type = RoomType::None;

    std::string ToString() const;

    friend bool operator==(const RoomInfo&, const RoomInfo&) = default;
};

// One storey's rooms and doors over the building's whole module footprint, read by furnishing,
// stamping, the walk graph and the door animation. Offset is added by readers to both cell
// coordinates. Immutable once made.
class StoreyPlan {
public:
    // Types and RoomOf must each hold width * depth cells (an argument error naming "types" or
    // "roomOf"). Without core rooms, CoreRooms becomes [coreRoom], or stays empty when coreRoom < 0.
    StoreyPlan(std::int32_t storey, std::int32_t width, std::int32_t depth, std::int32_t offset,
               std::vector<std::uint8_t> types, std::vector<std::int32_t> roomOf, std::vector<RoomInfo> rooms,
               std::vector<DoorLayout> doors, std::int32_t entryRoom, std::int32_t coreRoom,
               std::vector<std::int32_t> coreRooms, StoreyProgramKind program);

    std::int32_t Storey;
    std::int32_t Width;
    std::int32_t Depth;
    std::int32_t Offset;
    std::vector<std::uint8_t> Types;
    std::vector<std::int32_t> RoomOf;
    std::vector<RoomInfo> Rooms;
    std::vector<DoorLayout> Doors;
    std::int32_t EntryRoom;
    std::int32_t CoreRoom;
    std::vector<std::int32_t> CoreRooms;
    StoreyProgramKind Program;

    // The cell index of module (x, z); callers keep both inside the grid.
    std::int32_t Index(std::int32_t x, std::int32_t z) const { return x + z * Width; }
    RoomType TypeAt(std::int32_t x, std::int32_t z) const
    {
        return static_cast<RoomType>(Types[static_cast<std::size_t>(Index(x, z))]);
    }
    std::int32_t RoomAt(std::int32_t x, std::int32_t z) const { return RoomOf[static_cast<std::size_t>(Index(x, z))]; }

    // The cell of footprint module (mx, mz), Offset taken off; a module outside the grid is an
    // index error (a plan smaller than the building's module grid cannot be stamped).
    std::int32_t CellOfModule(std::int32_t mx, std::int32_t mz) const;
    RoomType TypeOfModule(std::int32_t mx, std::int32_t mz) const
    {
        return static_cast<RoomType>(Types[static_cast<std::size_t>(CellOfModule(mx, mz))]);
    }
    std::int32_t RoomOfModule(std::int32_t mx, std::int32_t mz) const
    {
        return RoomOf[static_cast<std::size_t>(CellOfModule(mx, mz))];
    }

    std::string ToString() const;

    friend bool operator==(const StoreyPlan&, const StoreyPlan&) = default;
};

} // namespace Kestrelmoor::WorldGen::Structures
