#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>

#include "worldgen/structures/DrivewayGarages.hpp"
#include "worldgen/structures/ParkingLots.hpp"
#include "worldgen/tiers/ParkingBays.hpp"
#include "worldgen/tiers/ZoneCellInfo.hpp"
#include "worldgen/wfc/Direction.hpp"

namespace Kestrelmoor::WorldGen::Outdoor {
class OutdoorWorld;
}
namespace Kestrelmoor::WorldGen::Structures {
class StructurePopulator;
}

namespace Kestrelmoor::Client::World {

// The parked cars the client draws as street scenery: cars in the kerbside bays of square street
// grids, in parking-lot stalls and on the driveways in front of garages. The server knows nothing
// of them; every car is a pure function of the world seed and its zone cell, so every client shows
// the same cars. The cars of a zone cell are remembered; past 512 cells the memo starts afresh.
//
// Render thread only: no locking.
class ParkedCarField {
public:
    struct ParkedCar {
        // The renderer derives the car's look from it.
        std::uint64_t Seed = 0;
        // The centre of the footprint; y is the ground height of the column.
        glm::vec3 PositionVoxels{0.0f};
        // Radians.
        float Yaw = 0.0f;

        std::string ToString() const;
        friend bool operator==(const ParkedCar&, const ParkedCar&) = default;
    };
    using CarList = std::vector<ParkedCar>;
    using CarListPtr = std::shared_ptr<const CarList>;

    // Cars within this many voxels of a point on both X and Z are collected.
    static constexpr float Reach = 144.0f;
    // A memo holding more cells than this is cleared before the next cell is stored.
    static constexpr std::size_t MemoCells = 512;
    static constexpr std::uint64_t BaySalt = 0xC90001;

    // Neither may be null ("outdoor", "structures").
    ParkedCarField(std::shared_ptr<const WorldGen::Outdoor::OutdoorWorld> outdoor,
                   std::shared_ptr<const WorldGen::Structures::StructurePopulator> structures);

    // Clears `cars` and fills it with every car within Reach of the point on X and on Z (y is
    // ignored): zone cells row by row (z outer, x inner), each cell's cars in its order.
    void Collect(const glm::vec3& point, CarList& cars);
    // The cars of one zone cell, memoised; never null.
    CarListPtr CellCars(std::int64_t zx, std::int64_t zz);
    // How many cells the memo holds.
    std::size_t MemoSize() const { return m_cells.size(); }

    // The three kinds of cars of a cell, each appended to `out`. Kerbside cars need road edges
    // and a zone kind with bays.
    static void AppendKerbsideCars(const WorldGen::Outdoor::OutdoorWorld& outdoor, std::int64_t zx, std::int64_t zz,
                                   const WorldGen::Tiers::ZoneCellInfo& zone,
                                   std::vector<WorldGen::Tiers::ParkingBays::BaySlot>& slots, CarList& out);
    static void AppendLotCars(const WorldGen::Outdoor::OutdoorWorld& outdoor, std::int64_t zx, std::int64_t zz,
                              std::uint64_t zoneSeed, const WorldGen::Structures::ParkingLots::Site& lot,
                              std::vector<WorldGen::Structures::ParkingLots::Stall>& stalls, CarList& out);
    static void AppendGarageCars(const WorldGen::Outdoor::OutdoorWorld& outdoor,
                                 const std::vector<WorldGen::Structures::DrivewayGarages::Garage>& garages,
                                 CarList& out);

    // A stall's car stands along the stall's long axis, its nose toward the aisle.
    static float StallYaw(bool longAxisX, bool noseNegative);
    // A garage's car faces away from the garage door's side.
    static float GarageYaw(WorldGen::Wfc::Direction face);

private:
    struct CellKeyHash {
        std::size_t operator()(const std::pair<std::int64_t, std::int64_t>& key) const noexcept;
    };

    CarListPtr BuildCell(std::int64_t zx, std::int64_t zz);

    std::shared_ptr<const WorldGen::Outdoor::OutdoorWorld> m_outdoor;
    std::shared_ptr<const WorldGen::Structures::StructurePopulator> m_structures;
    std::unordered_map<std::pair<std::int64_t, std::int64_t>, CarListPtr, CellKeyHash> m_cells;
    std::vector<WorldGen::Tiers::ParkingBays::BaySlot> m_slots;
    std::vector<WorldGen::Structures::ParkingLots::Stall> m_stalls;
};

} // namespace Kestrelmoor::Client::World
