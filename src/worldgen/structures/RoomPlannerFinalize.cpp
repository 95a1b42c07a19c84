// From a filled layout to a storey plan: core doors, rooms, wall doors with their voxel positions,
// the doors that make every room reachable, and the plan on the building's whole footprint.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "core/Errors.hpp"
#include "worldgen/structures/BuildingGeometry.hpp"
#include "worldgen/structures/BuildingPlacement.hpp"
#include "worldgen/structures/MassingPlan.hpp"
#include "worldgen/structures/RoomPlanner.hpp"

namespace Kestrelmoor::WorldGen::Structures {

namespace StoreyDoors {

using Layout = RoomPlanner::Layout;

constexpr std::int32_t Module = BuildingGeometry::ModuleSize;
// A plain door: 5 voxels wide, 9 voxels into the module.
constexpr BuildingGeometry::DoorSlot PlainSlot{9, 5};

// The second cell lies one step east or south of the first. AddDoor and CoreWallOf read the wall's
// direction from that order, so a pair given the other way round breaks them.
struct CellPair {
    std::int32_t X1, Z1, X2, Z2;
};

// Everything the door steps of one storey read.
class DoorPlanner {
public:
    // Keeps a reference and two spans rather than copies, so placement, roomOf and rooms have to
    // outlive the planner. A room's Id must equal its index in rooms, which is how FloodRooms
    // numbers them.
    DoorPlanner(const BuildingPlacement& placement, std::span<const std::int32_t> roomOf,
                std::span<const RoomInfo> rooms, std::int32_t width, std::int32_t minX, std::int32_t minZ, bool ground)
        : m_placement(placement),
          m_roomOf(roomOf),
          m_rooms(rooms),
          m_width(width),
          m_minX(minX),
          m_minZ(minZ),
          m_ground(ground),
          m_seen(rooms.size() * rooms.size(), false)
    {}

    std::vector<DoorLayout> Doors;

    // Takes layout coordinates without a bounds check and yields -1 for a Void cell. The scan in
    // BuildDoors tests the bounds first, since x = width would read the first cell of the next
    // row.
    std::int32_t RoomAt(std::int32_t x, std::int32_t z) const
    {
        return m_roomOf[static_cast<std::size_t>(x + z * m_width)];
    }
    RoomType TypeOfRoom(std::int32_t room) const { return m_rooms[static_cast<std::size_t>(room)].Type; }

    // Joins the rooms on both sides of a wall with at most one door; the first wall offered for
    // two rooms wins and later ones are dropped.
    void AddDoor(const CellPair& pair)
    {
        const std::int32_t ra = RoomAt(pair.X1, pair.Z1), rb = RoomAt(pair.X2, pair.Z2);
        // This test has to come before the type lookups below, where a room of -1 would turn into
        // a huge index. It also drops walls inside one room.
        if (ra < 0 || rb < 0 || ra == rb)
            return;
        const std::size_t n = m_rooms.size();
        const auto ua = static_cast<std::size_t>(ra), ub = static_cast<std::size_t>(rb);
        if (m_seen[ua * n + ub])
            return;
        m_seen[ua * n + ub] = m_seen[ub * n + ua] = true;
        BuildingGeometry::DoorSlot slot = PlainSlot;
        // A door into a core takes its offset and width from the core's geometry instead of
        // PlainSlot. If both cells are cores, the first one decides.
        if (TypeOfRoom(ra) == RoomType::Core || TypeOfRoom(rb) == RoomType::Core) {
            const CoreWall wall = CoreWallOf(pair, TypeOfRoom(ra) == RoomType::Core);
            slot = BuildingGeometry::CoreDoorSlot(wall.Face, wall.Side);
        }
        // A wall between x neighbours lies at the west edge of the second cell and the slot runs
        // along z. The pair (2, 1), (3, 1) with the plain slot gives X = 3 * Module and Z = Module
        // + 9, covering voxels 9 to 13 of that module. Positions count from the layout's corner;
        // Finalize shifts them to the footprint.
        if (pair.X2 > pair.X1)
            Doors.push_back({ra, rb, pair.X2 * Module, pair.Z1 * Module + slot.Offset, true, slot.Width});
        else
            Doors.push_back({ra, rb, pair.X1 * Module + slot.Offset, pair.Z2 * Module, false, slot.Width});
    }

    // Only the core's back wall above the ground storey stays closed: the flights run against it.
    bool CoreWallUsable(const CellPair& pair) const
    {
        if (m_ground)
            return true;
        const CoreWall wall = CoreWallOf(pair, TypeOfRoom(RoomAt(pair.X1, pair.Z1)) == RoomType::Core);
        // Relies on the Direction values running round the compass, so that adding 2 modulo 4
        // gives the opposite side: face 3 closes side 1. Doors the layout itself asks for do not
        // pass this test, since BuildDoors applies it to its own candidates.
        return static_cast<std::int32_t>(wall.Side) != (static_cast<std::int32_t>(wall.Face) + 2) % 4;
    }

private:
    struct CoreWall {
        Wfc::Direction Face;
        Wfc::Direction Side;
    };

    // The mouth face of the core cell of the pair and the side of it that faces the other cell.
    CoreWall CoreWallOf(const CellPair& pair, bool coreFirst) const
    {
        const std::int32_t cx = coreFirst ? pair.X1 : pair.X2, cz = coreFirst ? pair.Z1 : pair.Z2;
        Wfc::Direction side;
        // The side is seen from the core cell: for a west-east pair with the core first, the other
        // cell lies to the east. A pair that grows along neither axis breaks CellPair's order and
        // throws.
        if (pair.X2 > pair.X1)
            side = coreFirst ? Wfc::Direction::East : Wfc::Direction::West;
        else if (pair.Z2 > pair.Z1)
            side = coreFirst ? Wfc::Direction::South : Wfc::Direction::North;
        else
            throw Core::InvalidOperationError("door wall without an axis");
        const auto [first, end] = CoreSpan(cx, cz);
        // The geometry works in the building's module coordinates, so the layout cell is shifted
        // by the storey's minimum corner before the lookup.
        return {BuildingGeometry::CoreMouthFace(m_placement, cx + m_minX, cz + m_minZ, first, end), side};
    }

    // The storeys the core at layout cell (x, z) serves.
    std::pair<std::int32_t, std::int32_t> CoreSpan(std::int32_t x, std::int32_t z) const
    {
        const std::int32_t mx = x + m_minX, mz = z + m_minZ;
        const GridPoint main = BuildingGeometry::CorePosition(m_placement.ModulesX, m_placement.ModulesZ);
        if (main == GridPoint{mx, mz})
            return {0, m_placement.Storeys};
        // The range is half open: an extra core with Storey0 4 and StoreyCount 3 gives {4, 7},
        // that is storeys 4 to 6.
        for (const CoreLayout& extra : m_placement.Massing.Cores)
            if (extra.ModX == mx && extra.ModZ == mz)
                return {extra.Storey0, extra.Storey0 + extra.StoreyCount};
        return {0, m_placement.Storeys};
    }

    const BuildingPlacement& m_placement;
    std::span<const std::int32_t> m_roomOf;
    std::span<const RoomInfo> m_rooms;
    std::int32_t m_width;
    std::int32_t m_minX;
    std::int32_t m_minZ;
    bool m_ground;
    std::vector<bool> m_seen;
};

// Spreads reach from every reached room through the doors until nothing changes.
void SpreadReach(std::vector<bool>& reached, const std::vector<DoorLayout>& doors)
{
    // Doors work both ways, and one pass may miss a chain listed backwards. With room 0 reached
    // and doors 1-2, 0-1, the first pass reaches room 1, the second reaches room 2, and the third
    // changes nothing and ends the loop.
    for (bool grew = true; grew;) {
        grew = false;
        for (const DoorLayout& door : doors) {
            const auto a = static_cast<std::size_t>(door.RoomA), b = static_cast<std::size_t>(door.RoomB);
            if (reached[a] != reached[b]) {
                reached[a] = reached[b] = true;
                grew = true;
            }
        }
    }
}

// The rooms of a layout: cells of equal type and room number flooded together, in order of their
// first cell. Fills roomOf for every cell (-1 for Void).
std::vector<RoomInfo> FloodRooms(const Layout& layout, std::vector<std::int32_t>& roomOf)
{
    roomOf.assign(layout.Types.size(), -1);
    std::vector<RoomInfo> rooms;
    std::vector<GridPoint> queue;
    for (std::int32_t start = 0; start < static_cast<std::int32_t>(layout.Types.size()); ++start) {
        const auto s = static_cast<std::size_t>(start);
        if (layout.Types[s] == static_cast<std::uint8_t>(RoomType::Void) || roomOf[s] >= 0)
            continue;
        // The id is the room's index in the result, which lets later code use roomOf values
        // directly as indices into rooms.
        RoomInfo room{
            {}, static_cast<std::int32_t>(rooms.size()), layout.Rooms[s], static_cast<RoomType>(layout.Types[s])};
        queue.assign(1, {start % layout.Width, start / layout.Width});
        // Cells get their id when queued rather than when visited, so no cell enters the queue
        // twice.
        roomOf[s] = room.Id;
        for (std::size_t next = 0; next < queue.size(); ++next) {
            // The copy matters: push_back below may move the queue's storage and would leave a
            // reference dangling.
            const GridPoint at = queue[next];
            room.Cells.push_back(layout.Index(at.X, at.Z));
            for (const Wfc::Direction d : Wfc::AllDirections) {
                const std::int32_t nx = at.X + Wfc::OffsetX(d), nz = at.Z + Wfc::OffsetZ(d);
                if (!layout.InBounds(nx, nz))
                    continue;
                const auto i = static_cast<std::size_t>(layout.Index(nx, nz));
                // Type and number must both match. A flat's living room and kitchen share a number
                // yet become two rooms, while touching corridor cells, numbered -1, become one.
                if (roomOf[i] >= 0 || layout.Types[i] != layout.Types[s] || layout.Rooms[i] != layout.Rooms[s])
                    continue;
                roomOf[i] = room.Id;
                queue.push_back({nx, nz});
            }
        }
        std::sort(room.Cells.begin(), room.Cells.end());
        rooms.push_back(std::move(room));
    }
    return rooms;
}

} // namespace StoreyDoors

std::vector<std::int32_t> RoomPlanner::ComponentRoots(std::span<const std::int32_t> roomOf,
                                                      std::span<const RoomInfo> rooms, std::int32_t width,
                                                      std::int32_t depth, std::int32_t entryRoom)
{
    std::vector<std::int32_t> roots{entryRoom};
    std::vector<bool> seen(roomOf.size(), false);
    std::vector<std::int32_t> queue;
    for (std::int32_t start = 0; start < static_cast<std::int32_t>(roomOf.size()); ++start) {
        if (roomOf[static_cast<std::size_t>(start)] < 0 || seen[static_cast<std::size_t>(start)])
            continue;
        // One component regardless of room boundaries; note its entry room, first core and first room.
        bool holdsEntry = false;
        std::int32_t firstRoom = -1, firstCore = -1;
        seen[static_cast<std::size_t>(start)] = true;
        queue.assign(1, start);
        for (std::size_t next = 0; next < queue.size(); ++next) {
            const std::int32_t c = queue[next];
            const std::int32_t room = roomOf[static_cast<std::size_t>(c)];
            holdsEntry = holdsEntry || room == entryRoom;
            if (firstRoom < 0 || room < firstRoom)
                firstRoom = room;
            if (rooms[static_cast<std::size_t>(room)].Type == RoomType::Core && (firstCore < 0 || room < firstCore))
                firstCore = room;
            const std::int32_t x = c % width, z = c / width;
            for (const Wfc::Direction d : Wfc::AllDirections) {
                const std::int32_t nx = x + Wfc::OffsetX(d), nz = z + Wfc::OffsetZ(d);
                if (nx < 0 || nz < 0 || nx >= width || nz >= depth)
                    continue;
                const auto i = static_cast<std::size_t>(nx + nz * width);
                if (seen[i] || roomOf[i] < 0)
                    continue;
                seen[i] = true;
                queue.push_back(static_cast<std::int32_t>(i));
            }
        }
        // The entry room's component already has its root. Another one holding corridor room 3 and
        // core room 5 adds 5, because a core is preferred over a lower-numbered room.
        if (!holdsEntry)
            roots.push_back(firstCore >= 0 ? firstCore : firstRoom);
    }
    return roots;
}

// Opens the layout's own doors first, so they win for their pair of rooms, then adds doors between
// touching rooms until no usable wall would bring another room into reach. Door positions stay
// relative to the layout's corner.
std::vector<DoorLayout> RoomPlanner::BuildDoors(const BuildingPlacement& placement, const Layout& layout,
                                                std::span<const std::int32_t> roomOf, std::span<const RoomInfo> rooms,
                                                std::int32_t width, std::int32_t depth, std::int32_t entryRoom,
                                                std::int32_t minX, std::int32_t minZ, bool ground)
{
    using StoreyDoors::CellPair;
    StoreyDoors::DoorPlanner planner(placement, roomOf, rooms, width, minX, minZ, ground);
    if (rooms.empty())
        return {};
    for (const auto& [a, b] : layout.Doors) {
        const std::int32_t ax = a % width, az = a / width, bx = b % width, bz = b / width;
        // Puts the pair into the order CellPair needs. With width 5, cells 8 and 7 are (3, 1) and
        // (2, 1) and get swapped to run west to east.
        if (ax <= bx && az <= bz)
            planner.AddDoor({ax, az, bx, bz});
        else
            planner.AddDoor({bx, bz, ax, az});
    }
    // Every pair of touching rooms is a candidate, doors into a core after the plain ones.
    std::vector<CellPair> candidates, coreCandidates;
    for (std::int32_t z = 0; z < depth; ++z) {
        for (std::int32_t x = 0; x < width; ++x) {
            const std::int32_t ra = planner.RoomAt(x, z);
            if (ra < 0 || planner.TypeOfRoom(ra) == RoomType::AtriumVoid)
                continue;
            // Looking just east and south offers each wall once and already in CellPair's order.
            for (const GridPoint next : {GridPoint{x + 1, z}, GridPoint{x, z + 1}}) {
                if (next.X >= width || next.Z >= depth)
                    continue;
                const std::int32_t rb = planner.RoomAt(next.X, next.Z);
                if (rb < 0 || rb == ra || planner.TypeOfRoom(rb) == RoomType::AtriumVoid)
                    continue;
                const CellPair pair{x, z, next.X, next.Z};
                if (planner.TypeOfRoom(ra) == RoomType::Core || planner.TypeOfRoom(rb) == RoomType::Core) {
                    if (planner.CoreWallUsable(pair))
                        coreCandidates.push_back(pair);
                } else {
                    candidates.push_back(pair);
                }
            }
        }
    }
    candidates.insert(candidates.end(), coreCandidates.begin(), coreCandidates.end());
    // Open the first candidate wall between a reached and an unreached room until none is left;
    // open wells count as reached, so they never hold the search up.
    std::vector<bool> reached(rooms.size(), false);
    for (const RoomInfo& room : rooms)
        if (room.Type == RoomType::AtriumVoid)
            reached[static_cast<std::size_t>(room.Id)] = true;
    for (const std::int32_t root : ComponentRoots(roomOf, rooms, width, depth, entryRoom))
        if (root >= 0 && static_cast<std::size_t>(root) < rooms.size())
            reached[static_cast<std::size_t>(root)] = true;
    StoreyDoors::SpreadReach(reached, planner.Doors);
    std::size_t from = 0;
    for (;;) {
        bool added = false;
        // The scan starts again near the front after every new door, because that door may have
        // made an earlier candidate useful.
        for (std::size_t i = from; i < candidates.size(); ++i) {
            const CellPair& pair = candidates[i];
            const bool a = reached[static_cast<std::size_t>(planner.RoomAt(pair.X1, pair.Z1))];
            const bool b = reached[static_cast<std::size_t>(planner.RoomAt(pair.X2, pair.Z2))];
            // Two reached rooms need no further door; two unreached ones may become useful once
            // one of them is reached.
            if (a == b)
                continue;
            // AddDoor cannot refuse this pair: a door already joining the two rooms would have
            // made their reach equal. So every round that adds a door reaches at least one more
            // room, and the loop ends.
            planner.AddDoor(pair);
            StoreyDoors::SpreadReach(reached, planner.Doors);
            added = true;
            break;
        }
        if (!added)
            break;
        // Reach only grows: a leading run of candidates whose two rooms are both reached never joins
        // anything again, so later scans start after it.
        while (from < candidates.size() &&
               reached[static_cast<std::size_t>(planner.RoomAt(candidates[from].X1, candidates[from].Z1))] &&
               reached[static_cast<std::size_t>(planner.RoomAt(candidates[from].X2, candidates[from].Z2))])
            ++from;
    }
    // Doors is a member of a local object, which a plain return would copy, hence the explicit
    // move.
    return std::move(planner.Doors);
}

// The caller's layout gains the core doors, which must happen before BuildDoors reads
// layout.Doors. coreX and coreZ are layout cells; minX and minZ give the layout's corner on the
// footprint.
StoreyPlan RoomPlanner::Finalize(const BuildingPlacement& placement, Layout& layout, std::int32_t storey, bool ground,
                                 bool hasCore, std::int32_t coreX, std::int32_t coreZ, std::int32_t minX,
                                 std::int32_t minZ, StoreyProgramKind programme)
{
    const MassingPlan& massing = placement.Massing;
    if (hasCore) {
        const GridPoint delta = BuildingGeometry::FaceDelta(
            BuildingGeometry::CoreMouthFace(placement, coreX + minX, coreZ + minZ, 0, placement.Storeys));
        const GridPoint mouth{coreX + delta.X, coreZ + delta.Z};
        layout.DoorFromCore(coreX, coreZ, mouth.X, mouth.Z);
        if (ground) {
            const GridPoint entrance = placement.EntranceModule();
            const GridPoint a = CoreApproach(entrance.X, entrance.Z, coreX, coreZ, massing.LobbyPathXFirst);
            if (a != GridPoint{-1, -1} && a != mouth)
                layout.Door(coreX, coreZ, a.X, a.Z);
        }
    }
    for (const CoreLayout& extra : massing.Cores) {
        const std::int32_t first = extra.Storey0, end = extra.Storey0 + extra.StoreyCount;
        if (storey < first || storey >= end)
            continue;
        const std::int32_t x = extra.ModX - minX, z = extra.ModZ - minZ;
        // Skips a core the layout does not show as one, and the main core, whose door is already
        // in place.
        if (!layout.InBounds(x, z) || (x == coreX && z == coreZ) || layout.TypeAt(x, z) != RoomType::Core)
            continue;
        const GridPoint delta =
            BuildingGeometry::FaceDelta(BuildingGeometry::CoreMouthFace(placement, extra.ModX, extra.ModZ, first, end));
        layout.DoorFromCore(x, z, x + delta.X, z + delta.Z);
    }

    std::vector<std::int32_t> roomOf;
    std::vector<RoomInfo> rooms = StoreyDoors::FloodRooms(layout, roomOf);
    const std::int32_t coreRoom =
        hasCore && layout.InBounds(coreX, coreZ) ? roomOf[static_cast<std::size_t>(layout.Index(coreX, coreZ))] : -1;
    std::vector<std::int32_t> coreRooms;
    for (const RoomInfo& room : rooms)
        if (room.Type == RoomType::Core)
            coreRooms.push_back(room.Id);
    // Falls back from the main core's room to the lowest-numbered core and then to room 0, which
    // names no room when the storey is empty.
    const std::int32_t upperEntry = coreRoom >= 0 ? coreRoom : !coreRooms.empty() ? coreRooms.front() : 0;
    std::int32_t entryRoom = upperEntry;
    if (ground) {
        // A ground storey is entered through its front door; one whose door module has no room (it
        // lies off the storey) is entered as an upper storey is.
        const GridPoint entrance = placement.EntranceModule();
        if (layout.InBounds(entrance.X, entrance.Z)) {
            const std::int32_t room = roomOf[static_cast<std::size_t>(layout.Index(entrance.X, entrance.Z))];
            entryRoom = room >= 0 ? room : upperEntry;
        }
    }
    // Has to run before the remap below: roomOf, the layout's doors and its width still share the
    // same cell indexing here.
    std::vector<DoorLayout> doors =
        BuildDoors(placement, layout, roomOf, rooms, layout.Width, layout.Depth, entryRoom, minX, minZ, ground);

    const std::int32_t fw = placement.ModulesX, fd = placement.ModulesZ;
    std::vector<std::uint8_t> types = layout.Types;
    if (minX != 0 || minZ != 0 || layout.Width != fw || layout.Depth != fd) {
        // Re-express the layout on the whole footprint.
        const auto cells = static_cast<std::size_t>(fw) * static_cast<std::size_t>(fd);
        std::vector<std::uint8_t> fullTypes(cells, static_cast<std::uint8_t>(RoomType::Void));
        std::vector<std::int32_t> fullRooms(cells, -1);
        const auto toFootprint = [&](std::int32_t c) {
            // With Width 3, minX 2, minZ 1 and fw 6, cell 4 is (1, 1) in the layout, (3, 2) on the
            // footprint, and index 15.
            return (c % layout.Width) + minX + ((c / layout.Width) + minZ) * fw;
        };
        for (std::int32_t c = 0; c < static_cast<std::int32_t>(layout.Types.size()); ++c) {
            const std::int32_t f = toFootprint(c);
            if (f < 0 || static_cast<std::size_t>(f) >= cells)
                throw Core::IndexError("A storey's layout reaches outside the building's footprint.");
            fullTypes[static_cast<std::size_t>(f)] = layout.Types[static_cast<std::size_t>(c)];
            fullRooms[static_cast<std::size_t>(f)] = roomOf[static_cast<std::size_t>(c)];
        }
        // Room ids do not change here, just the cell indices, so the values in fullRooms and in
        // the doors stay valid.
        for (RoomInfo& room : rooms)
            for (std::int32_t& c : room.Cells)
                c = toFootprint(c);
        // Door positions are in voxels while minX and minZ are in modules, hence the factor.
        for (DoorLayout& door : doors) {
            door.X += minX * StoreyDoors::Module;
            door.Z += minZ * StoreyDoors::Module;
        }
        types = std::move(fullTypes);
        roomOf = std::move(fullRooms);
    }
    return StoreyPlan(storey, fw, fd, 0, std::move(types), std::move(roomOf), std::move(rooms), std::move(doors),
                      entryRoom, coreRoom, std::move(coreRooms), programme);
}

} // namespace Kestrelmoor::WorldGen::Structures
