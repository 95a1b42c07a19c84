/*
 * Provides the grid operations that storey fills build on, and carves the circulation around a
 * building's core. A layout starts with every cell None; claims and paints then write a type and a
 * room number into two parallel arrays, which always change together. Doors are chosen by looking
 * at the types of neighbouring cells, so they depend on what has been written before the call. The
 * carving functions take their route or stair face from the placement and write through the same
 * claim and paint operations, which keeps Void cells untouched.
 */
#include "worldgen/structures/RoomPlanner.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>
#include <string_view>

#include <fmt/format.h>

#include "core/Errors.hpp"
#include "worldgen/structures/BuildingGeometry.hpp"
#include "worldgen/structures/BuildingPlacement.hpp"
#include "worldgen/structures/MassingPlan.hpp"

namespace Kestrelmoor::WorldGen::Structures {

namespace {

constexpr std::int32_t UnitSign(std::int32_t v)
{
    return (v > 0) - (v < 0);
}

// One letter per room type, in enumeration order; every letter distinct so a text form reads back.
constexpr std::string_view RoomTypeLetters = ".LKBWYF-#|STUAPOHsXcrtafombEDRGZ";
// A room type added without a letter, or a letter without a type, stops the build here.
static_assert(RoomTypeLetters.size() == static_cast<std::size_t>(RoomTypeCount));
constexpr bool LettersDistinct()
{
    for (std::size_t i = 0; i < RoomTypeLetters.size(); ++i)
        for (std::size_t j = i + 1; j < RoomTypeLetters.size(); ++j)
            if (RoomTypeLetters[i] == RoomTypeLetters[j])
                return false;
    return true;
}
static_assert(LettersDistinct());

// Hall and Living are left out, so DoorToCirculation passes them by, while IsCoreLanding accepts
// both.
bool IsCirculation(RoomType type)
{
    return type == RoomType::Lobby || type == RoomType::Corridor || type == RoomType::Atrium;
}

// Shared spaces a core may open onto when the preferred cell is not usable.
bool IsCoreLanding(RoomType type)
{
    return type == RoomType::Living || type == RoomType::Lobby || type == RoomType::Corridor ||
           type == RoomType::Atrium || type == RoomType::Hall;
}

bool IsAssignedNonCore(RoomType type)
{
    return type != RoomType::None && type != RoomType::Core;
}

// Small buildings enter through a hall, the others through a lobby; CarveLobbyToCore paints its
// whole path with this type.
RoomType LobbyPathType(BuildingArchetype archetype)
{
    switch (archetype) {
    case BuildingArchetype::SmallHouse:
    case BuildingArchetype::Bungalow:
    case BuildingArchetype::TerraceRow:
    case BuildingArchetype::CornerPub:
    case BuildingArchetype::CornerShop: return RoomType::Hall;
    default: return RoomType::Lobby;
    }
}

} // namespace

RoomPlanner::Layout::Layout(std::int32_t width, std::int32_t depth) : Width(width), Depth(depth)
{
    // Both signs are checked before the cell count is formed, since a negative size cast to size_t
    // would become enormous.
    if (width < 0)
        throw Core::ArgumentOutOfRangeError("A layout cannot have a negative width.", "width", width);
    if (depth < 0)
        throw Core::ArgumentOutOfRangeError("A layout cannot have a negative depth.", "depth", depth);
    const auto cells = static_cast<std::size_t>(width) * static_cast<std::size_t>(depth);
    Types.assign(cells, static_cast<std::uint8_t>(RoomType::None));
    Rooms.assign(cells, -1);
}

void RoomPlanner::Layout::SetIfFree(std::int32_t x, std::int32_t z, RoomType type, std::int32_t room)
{
    // Bounds come first because IsFree indexes the array unchecked.
    if (!InBounds(x, z) || !IsFree(x, z))
        return;
    const auto i = static_cast<std::size_t>(Index(x, z));
    Types[i] = static_cast<std::uint8_t>(type);
    Rooms[i] = room;
}

void RoomPlanner::Layout::Paint(std::int32_t x, std::int32_t z, RoomType type, std::int32_t room)
{
    if (!InBounds(x, z) || TypeAt(x, z) == RoomType::Void)
        return;
    const auto i = static_cast<std::size_t>(Index(x, z));
    Types[i] = static_cast<std::uint8_t>(type);
    Rooms[i] = room;
}

void RoomPlanner::Layout::FillRemaining(RoomType type)
{
    for (std::size_t i = 0; i < Types.size(); ++i) {
        if (Types[i] == static_cast<std::uint8_t>(RoomType::None)) {
            Types[i] = static_cast<std::uint8_t>(type);
            Rooms[i] = -1;
        }
    }
}

void RoomPlanner::Layout::Door(std::int32_t x1, std::int32_t z1, std::int32_t x2, std::int32_t z2)
{
    if (InBounds(x1, z1) && InBounds(x2, z2))
        Doors.emplace_back(Index(x1, z1), Index(x2, z2));
}

void RoomPlanner::Layout::DoorToCirculation(std::int32_t x, std::int32_t z)
{
    // The direction order decides between several candidates, and no door is added when none
    // qualifies.
    for (const Wfc::Direction d : Wfc::AllDirections) {
        const std::int32_t nx = x + Wfc::OffsetX(d);
        const std::int32_t nz = z + Wfc::OffsetZ(d);
        if (InBounds(nx, nz) && IsCirculation(TypeAt(nx, nz))) {
            Door(x, z, nx, nz);
            return;
        }
    }
}

void RoomPlanner::Layout::DoorFromCore(std::int32_t coreX, std::int32_t coreZ, std::int32_t preferredX,
                                       std::int32_t preferredZ)
{
    // Reach is the Manhattan distance, so 1 means the cells share an edge; a diagonal neighbour
    // gives 2 and falls through to the searches below. The 64-bit differences keep far-apart
    // coordinates from overflowing.
    const std::int64_t reach = std::abs(static_cast<std::int64_t>(preferredX) - coreX) +
                               std::abs(static_cast<std::int64_t>(preferredZ) - coreZ);
    if (reach == 1 && InBounds(preferredX, preferredZ) && IsAssignedNonCore(TypeAt(preferredX, preferredZ))) {
        Door(coreX, coreZ, preferredX, preferredZ);
        return;
    }
    // Only unnumbered landings count here, so a living room that belongs to a numbered flat is
    // skipped.
    for (const Wfc::Direction d : Wfc::AllDirections) {
        const std::int32_t nx = coreX + Wfc::OffsetX(d);
        const std::int32_t nz = coreZ + Wfc::OffsetZ(d);
        if (InBounds(nx, nz) && RoomAt(nx, nz) < 0 && IsCoreLanding(TypeAt(nx, nz))) {
            Door(coreX, coreZ, nx, nz);
            return;
        }
    }
    // Last resort: numbered rooms are accepted too, so that the core still gets a door.
    for (const Wfc::Direction d : Wfc::AllDirections) {
        const std::int32_t nx = coreX + Wfc::OffsetX(d);
        const std::int32_t nz = coreZ + Wfc::OffsetZ(d);
        if (InBounds(nx, nz) && IsAssignedNonCore(TypeAt(nx, nz))) {
            Door(coreX, coreZ, nx, nz);
            return;
        }
    }
}

std::vector<GridPoint> RoomPlanner::Layout::CollectFreeRegion(std::int32_t x, std::int32_t z) const
{
    // The result doubles as the breadth-first queue: next walks over it while new cells are
    // appended behind.
    std::vector<GridPoint> region{{x, z}};
    if (!InBounds(x, z) || !IsFree(x, z))
        return region;
    std::vector<bool> seen(Types.size(), false);
    seen[static_cast<std::size_t>(Index(x, z))] = true;
    for (std::size_t next = 0; next < region.size(); ++next) {
        // Taken by value, because push_back may reallocate the vector and leave a reference
        // dangling.
        const GridPoint at = region[next];
        for (const Wfc::Direction d : Wfc::AllDirections) {
            const std::int32_t nx = at.X + Wfc::OffsetX(d);
            const std::int32_t nz = at.Z + Wfc::OffsetZ(d);
            if (!InBounds(nx, nz) || !IsFree(nx, nz))
                continue;
            const auto i = static_cast<std::size_t>(Index(nx, nz));
            if (seen[i])
                continue;
            // Marked when queued rather than when visited, so a cell reached from two neighbours
            // enters the region once.
            seen[i] = true;
            region.push_back({nx, nz});
        }
    }
    return region;
}

char RoomPlanner::Layout::TypeLetter(RoomType type)
{
    // A value outside the enumeration, possible because cells store raw bytes, prints as '?'.
    const auto i = static_cast<std::size_t>(type);
    return i < RoomTypeLetters.size() ? RoomTypeLetters[i] : '?';
}

std::string RoomPlanner::Layout::ToString() const
{
    std::string text = "types\n";
    for (std::int32_t z = 0; z < Depth; ++z) {
        for (std::int32_t x = 0; x < Width; ++x)
            text.push_back(TypeLetter(TypeAt(x, z)));
        text.push_back('\n');
    }
    // Room numbers right-aligned to the widest so the columns line up with the letters above.
    std::size_t columnWidth = 1;
    // The "." of an unnumbered cell takes one column; with 12 as the widest number, 3 is padded to
    // " 3".
    for (const std::int32_t room : Rooms)
        columnWidth = std::max(columnWidth, room < 0 ? std::size_t{1} : fmt::formatted_size("{}", room));
    text += "rooms\n";
    for (std::int32_t z = 0; z < Depth; ++z) {
        for (std::int32_t x = 0; x < Width; ++x) {
            const std::int32_t room = RoomAt(x, z);
            if (x > 0)
                text.push_back(' ');
            text += room < 0 ? fmt::format("{:>{}}", ".", columnWidth) : fmt::format("{:>{}}", room, columnWidth);
        }
        text.push_back('\n');
    }
    text += "doors";
    // Splits each index back into its cell: at width 5, index 13 is 3,2.
    for (const auto& [a, b] : Doors)
        text += fmt::format(" {},{}-{},{}", a % Width, a / Width, b % Width, b / Width);
    text.push_back('\n');
    return text;
}

GridPoint RoomPlanner::CoreApproach(std::int32_t ex, std::int32_t ez, std::int32_t cx, std::int32_t cz, bool xFirst)
{
    // The entrance already is the core, so no last step exists; (-1, -1) also fails InBounds in
    // DoorFromCore.
    if (ex == cx && ez == cz)
        return {-1, -1};
    // The last leg runs along the second axis unless that axis has no distance to cover, in which
    // case the first leg is also the last. From entrance (0, 0) to core (3, 2), X first arrives
    // through (3, 1) and Z first through (2, 2).
    const bool alongX = xFirst ? ez == cz : ex != cx;
    if (alongX)
        return {cx + UnitSign(ex - cx), cz};
    return {cx, cz + UnitSign(ez - cz)};
}

void RoomPlanner::CarveLobbyToCore(Layout& layout, const BuildingPlacement& placement, std::int32_t coreX,
                                   std::int32_t coreZ)
{
    const RoomType path = LobbyPathType(placement.Archetype);
    const GridPoint entrance = placement.EntranceModule();
    std::int32_t x = entrance.X;
    std::int32_t z = entrance.Z;
    layout.SetIfFree(x, z, path, -1);
    // Each leg walks one axis towards the core; the core cell itself is never written.
    const auto leg = [&](std::int32_t& along, std::int32_t target) {
        // along refers to x or z itself, so the core test below sees the position after the step.
        // X first from (0, 0) to (3, 2) claims (1, 0), (2, 0), (3, 0) and (3, 1), then stops at
        // the core.
        while (along != target) {
            along += UnitSign(target - along);
            if (x == coreX && z == coreZ)
                return;
            layout.SetIfFree(x, z, path, -1);
        }
    };
    // CoreApproach has to be given this same flag, or it names a cell the path does not arrive
    // through.
    if (placement.Massing.LobbyPathXFirst) {
        leg(x, coreX);
        leg(z, coreZ);
    } else {
        leg(z, coreZ);
        leg(x, coreX);
    }
}

void RoomPlanner::CarveMouthCirculation(Layout& layout, const BuildingPlacement& placement, std::int32_t coreModuleX,
                                        std::int32_t coreModuleZ, std::int32_t firstStorey, std::int32_t endStorey,
                                        std::int32_t minX, std::int32_t minZ)
{
    // The face is looked up in footprint modules; subtracting minX and minZ below moves the cell
    // into layout coordinates. With core module 5, a step of 1 and minX 2, x becomes 4.
    const Wfc::Direction face =
        BuildingGeometry::CoreMouthFace(placement, coreModuleX, coreModuleZ, firstStorey, endStorey);
    const GridPoint delta = BuildingGeometry::FaceDelta(face);
    const std::int32_t x = coreModuleX + delta.X - minX;
    const std::int32_t z = coreModuleZ + delta.Z - minZ;
    if (!layout.InBounds(x, z))
        return;
    // Cells one can already walk through keep their type and room. Anything else, even part of a
    // numbered room, is painted over and loses its number, which a claim could not do.
    switch (layout.TypeAt(x, z)) {
    case RoomType::Lobby:
    case RoomType::Corridor:
    case RoomType::Core:
    case RoomType::Atrium:
    case RoomType::Hall:
    case RoomType::Void: return;
    default: layout.Paint(x, z, RoomType::Corridor, -1);
    }
}

} // namespace Kestrelmoor::WorldGen::Structures
