/*
 * Chooses at most one yard tile of a zone's 4 x 4 parcel grid for a parking lot and describes the
 * lot column by column. TryGetLot scans the tiles and asks RoadNeighbor for a side whose aisle
 * reaches a street; the Site it returns is the input of PartAt and CollectStalls. Those two lay
 * the lot out by its depth from the entrance, so one layout serves all four directions.
 */
#include "worldgen/structures/ParkingLots.hpp"

#include <array>

#include <fmt/format.h>

#include "core/Determinism/SeedDerivation.hpp"
#include "worldgen/structures/BuildingPlacement.hpp"
#include "worldgen/tiers/RoadGeometry.hpp"

namespace Kestrelmoor::WorldGen::Structures {

namespace ParkingLotsDetail {

using Wfc::Direction;

// A cell is four tiles of 64 voxels wide. The lot fills tile columns 4 to 59 and the aisle the ten
// columns 27 to 36, which leaves 23 on either side.
constexpr std::int32_t TileVoxels = 64;
constexpr std::int32_t CellVoxels = 256;
constexpr std::int32_t Inset = 4;
constexpr std::int32_t FarEdge = 59;
constexpr std::int32_t AisleFrom = 27;
constexpr std::int32_t AisleTo = 36;

const char* Bool(bool b)
{
    return b ? "True" : "False";
}

bool IsYard(const ZoneParcelPlan& plan, std::int32_t x, std::int32_t z)
{
    return plan.Tiles[static_cast<std::size_t>(x + 4 * z)] == ParcelUse::Yard;
}

} // namespace ParkingLotsDetail

using namespace ParkingLotsDetail;

std::string ParkingLots::Site::ToString() const
{
    return fmt::format("ParkingLotSite {{ TileX = {}, TileZ = {}, Entrance = {}, ServesMall = {} }}", TileX, TileZ,
                       Wfc::ToString(Entrance), Bool(ServesMall));
}

std::string ParkingLots::Stall::ToString() const
{
    return fmt::format("Stall {{ Cx = {}, Cz = {}, LongAxisX = {}, NoseNegative = {}, Index = {} }}", Cx, Cz,
                       Bool(LongAxisX), Bool(NoseNegative), Index);
}

std::optional<ParkingLots::Site> ParkingLots::TryGetLot(const ZoneParcelPlan& plan)
{
    const BuildingPlacement* mall = nullptr;
    for (const auto& p : plan.Placements)
        if (p->Archetype == BuildingArchetype::Mall && (p->TileW >= 3 || p->TileD >= 3)) {
            mall = p.get();
            break;
        }
    // Captures mall by reference, so the tiles skipped depend on its value at the time of the
    // call. Tiles go row by row from z 0, and the first yard tile with a usable street side wins.
    const auto scan = [&](bool servesMall) -> std::optional<Site> {
        for (std::int32_t z = 0; z < 4; ++z)
            for (std::int32_t x = 0; x < 4; ++x) {
                if (mall && x >= mall->TileX && x < mall->TileX + mall->TileW && z >= mall->TileZ &&
                    z < mall->TileZ + mall->TileD)
                    continue;
                if (!servesMall && plan.ZoneX == 0 && plan.ZoneZ == 0 && x == 0 && z == 0)
                    continue;
                if (!IsYard(plan, x, z))
                    continue;
                if (const auto side = RoadNeighbor(plan, x, z))
                    return Site{x, z, *side, servesMall};
            }
        return std::nullopt;
    };
    // A mall without a suitable yard tile does not end the search; its cell can still get a lot
    // through the seeded share below.
    if (mall)
        if (auto lot = scan(true))
            return lot;
    if (plan.Zone.Kind != Tiers::ZoneKind::Commercial && plan.Zone.Kind != Tiers::ZoneKind::Industrial)
        return std::nullopt;
    // Remainders below 400 out of 1000 pass, about four cells in ten, and the same seed decides
    // the same way each time.
    if (Core::Determinism::SeedDerivation::Derive(plan.Zone.Seed, "parkinglot", 0) % 1000 >= 400)
        return std::nullopt;
    mall = nullptr;
    return scan(false);
}

std::optional<Wfc::Direction> ParkingLots::RoadNeighbor(const ZoneParcelPlan& plan, std::int32_t x, std::int32_t z)
{
    std::array<bool, 16> roads{};
    Tiers::RoadGeometry::MarkRoadParcels(plan.Zone.RoadEdges, roads);
    const auto road = [&](std::int32_t tx, std::int32_t tz) { return roads[static_cast<std::size_t>(tx + 4 * tz)]; };
    // The bounds test must come first, as it keeps the lookup inside the 16 tiles.
    if (z > 0 && road(x, z - 1) && EntranceMeetsArterial(plan, x, z, Direction::North))
        return Direction::North;
    if (x < 3 && road(x + 1, z) && EntranceMeetsArterial(plan, x, z, Direction::East))
        return Direction::East;
    if (z < 3 && road(x, z + 1) && EntranceMeetsArterial(plan, x, z, Direction::South))
        return Direction::South;
    if (x > 0 && road(x - 1, z) && EntranceMeetsArterial(plan, x, z, Direction::West))
        return Direction::West;
    return std::nullopt;
}

// Walks outward from the lot's edge along each aisle column, up to 64 voxels. For a north entrance
// of tile (1, 1), cx runs from 91 to 100 and cz from 67 down to 4.
bool ParkingLots::EntranceMeetsArterial(const ZoneParcelPlan& plan, std::int32_t x, std::int32_t z, Wfc::Direction side)
{
    const std::int32_t tx = x * TileVoxels, tz = z * TileVoxels;
    for (std::int32_t i = AisleFrom; i <= AisleTo; ++i)
        for (std::int32_t j = 1; j <= TileVoxels; ++j) {
            std::int32_t cx = 0, cz = 0;
            switch (side) {
            case Direction::North: cx = tx + i, cz = tz + Inset - j; break;
            case Direction::South: cx = tx + i, cz = tz + FarEdge + j; break;
            case Direction::West: cx = tx + Inset - j, cz = tz + i; break;
            case Direction::East: cx = tx + FarEdge + j, cz = tz + i; break;
            }
            // Larger j only leads further out, so the rest of this aisle column can be skipped;
            // the next i still gets its turn.
            if (cx < 0 || cz < 0 || cx >= CellVoxels || cz >= CellVoxels)
                break;
            if (Tiers::RoadGeometry::Surface(plan.Zone.RoadEdges, cx, cz) != 0)
                return true;
        }
    return false;
}

// The entrance edge becomes v 0 on each side: b 4 for north, b 59 for south. u keeps the direction
// of its tile axis, so lots with opposite entrances are mirror images, not rotations.
std::pair<std::int32_t, std::int32_t> ParkingLots::ToLotSpace(Wfc::Direction side, std::int32_t a, std::int32_t b)
{
    switch (side) {
    case Direction::North: return {a, b - Inset};
    case Direction::South: return {a, FarEdge - b};
    case Direction::West: return {b, a - Inset};
    case Direction::East: return {b, FarEdge - a};
    }
    return {a, b};
}

std::pair<std::int32_t, std::int32_t> ParkingLots::FromLotSpace(Wfc::Direction side, std::int32_t u, std::int32_t v)
{
    switch (side) {
    case Direction::North: return {u, v + Inset};
    case Direction::South: return {u, FarEdge - v};
    case Direction::West: return {v + Inset, u};
    case Direction::East: return {FarEdge - v, u};
    }
    return {u, v};
}

std::int32_t ParkingLots::PartAt(const Site& lot, std::int32_t a, std::int32_t b)
{
    if (a < Inset || a > FarEdge || b < Inset || b > FarEdge)
        return Nothing;
    const auto [u, v] = ToLotSpace(lot.Entrance, a, b);
    const bool aisle = u >= AisleFrom && u <= AisleTo;
    // Tested before the paint, so the border closes the lot except for the ten aisle columns at v
    // 0.
    if (a == Inset || a == FarEdge || b == Inset || b == FarEdge)
        return v == 0 && aisle ? Asphalt : Border;
    const bool stallSide = (u >= 5 && u <= 26) || (u >= 37 && u <= 58);
    // Cross lines fall on v 5, 16, 27, 38 and 49 and bound four stalls per side; u 26 and 37 draw
    // the lines along the aisle.
    if (stallSide && v >= 5 && v <= 49 && (u == 26 || u == 37 || (v - 5) % 11 == 0))
        return PaintedLine;
    return Asphalt;
}

void ParkingLots::CollectStalls(const Site& lot, std::vector<Stall>& stalls)
{
    const bool longX = lot.Entrance == Direction::North || lot.Entrance == Direction::South;
    const std::array<std::pair<std::int32_t, bool>, 2> rows{{{16, true}, {47, false}}};
    for (std::int32_t row = 0; row < 2; ++row)
        for (std::int32_t j = 0; j < 4; ++j) {
            // Depths 10, 21, 32 and 43 lie between the painted cross lines. With an east entrance
            // the first stall is centred on (49, 16).
            const auto [cx, cz] = FromLotSpace(lot.Entrance, rows[static_cast<std::size_t>(row)].first, 10 + 11 * j);
            stalls.push_back({cx, cz, longX, rows[static_cast<std::size_t>(row)].second, j + 4 * row});
        }
}

} // namespace Kestrelmoor::WorldGen::Structures
