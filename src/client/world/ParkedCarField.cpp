/*
 * Works out the parked cars near a point, cell by cell, from world data alone. Collect turns the
 * point into a range of 256-voxel zone cells and asks CellCars for each; a cell not in the memo
 * goes to BuildCell, which appends kerbside, lot and garage cars in that order. Each possible
 * place gets a seed-based roll that decides whether a car stands there, so a cell dropped from the
 * memo comes back with the same list. The memo and two scratch vectors are shared member state, so
 * calls must not overlap.
 */
#include "client/world/ParkedCarField.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "client/world/TruncateToInt64.hpp"
#include "core/Determinism/SeedDerivation.hpp"
#include "core/Errors.hpp"
#include "core/RecordText.hpp"
#include "worldgen/outdoor/OutdoorWorld.hpp"
#include "worldgen/structures/StructurePopulator.hpp"

namespace Kestrelmoor::Client::World {

namespace {

using Core::Determinism::SeedDerivation;
using WorldGen::Outdoor::OutdoorWorld;

// Cars of parking-lot stalls and of driveways stand with these chances in a thousand.
constexpr std::uint64_t StallPermille = 550;
constexpr std::uint64_t DrivewayPermille = 550;

// Far beyond any world, so the cell range around a point never overflows.
constexpr std::int64_t CollectLimit = std::int64_t{1} << 60;

// Dropping the fraction picks the column: a centre at 256.5 samples column 256.
std::int32_t ParkedGroundAt(const OutdoorWorld& outdoor, float x, float z)
{
    return outdoor.SampleColumn(TruncateToInt64(x), TruncateToInt64(z)).Ground;
}

} // namespace

std::string ParkedCarField::ParkedCar::ToString() const
{
    return Core::RecordText("ParkedCar")
        .Field("Seed", Seed)
        .Field("PositionVoxels", fmt::format("<{}, {}, {}>", PositionVoxels.x, PositionVoxels.y, PositionVoxels.z))
        .Field("Yaw", Yaw)
        .Str();
}

std::size_t ParkedCarField::CellKeyHash::operator()(const std::pair<std::int64_t, std::int64_t>& key) const noexcept
{
    // The casts wrap negative coordinates instead of losing them: cell -1 becomes 2^64 - 1 and
    // stays distinct from cell 1.
    return static_cast<std::size_t>(
        SeedDerivation::Mix(static_cast<std::uint64_t>(key.first), static_cast<std::uint64_t>(key.second)));
}

ParkedCarField::ParkedCarField(std::shared_ptr<const OutdoorWorld> outdoor,
                               std::shared_ptr<const WorldGen::Structures::StructurePopulator> structures)
    : m_outdoor(std::move(outdoor)),
      m_structures(std::move(structures))
{
    // The members are tested, not the parameters, because the moves above have already emptied the
    // parameters.
    if (!m_outdoor)
        throw Core::ArgumentNullError("outdoor");
    if (!m_structures)
        throw Core::ArgumentNullError("structures");
}

void ParkedCarField::Collect(const glm::vec3& point, CarList& cars)
{
    cars.clear();
    constexpr auto reach = static_cast<std::int64_t>(Reach);
    const std::int64_t px = std::clamp(TruncateToInt64(point.x), -CollectLimit, CollectLimit);
    const std::int64_t pz = std::clamp(TruncateToInt64(point.z), -CollectLimit, CollectLimit);
    // The shift divides by 256 and rounds down, also below zero. At x = 100 the range is -44 >> 8
    // = -1 to 244 >> 8 = 0, where plain division would give 0 for both and lose cell -1. The
    // window touches two or three cells per axis.
    for (std::int64_t zz = (pz - reach) >> 8; zz <= (pz + reach) >> 8; ++zz)
        for (std::int64_t zx = (px - reach) >> 8; zx <= (px + reach) >> 8; ++zx) {
            const CarListPtr cell = CellCars(zx, zz);
            // The cells only bound the search; this test uses the untruncated point and keeps a
            // car at exactly 144 voxels.
            for (const ParkedCar& car : *cell)
                if (std::max(std::fabs(car.PositionVoxels.x - point.x), std::fabs(car.PositionVoxels.z - point.z)) <=
                    Reach)
                    cars.push_back(car);
        }
}

ParkedCarField::CarListPtr ParkedCarField::CellCars(std::int64_t zx, std::int64_t zz)
{
    const auto key = std::make_pair(zx, zz);
    if (const auto found = m_cells.find(key); found != m_cells.end())
        return found->second;
    CarListPtr cars = BuildCell(zx, zz);
    // The size is tested before the insert, so the memo can reach 513 cells; the next new cell
    // then empties it and becomes its only entry. Lists handed out earlier live on through their
    // shared pointers.
    if (m_cells.size() > MemoCells)
        m_cells.clear();
    m_cells.emplace(key, cars);
    return cars;
}

ParkedCarField::CarListPtr ParkedCarField::BuildCell(std::int64_t zx, std::int64_t zz)
{
    auto cars = std::make_shared<CarList>();
    const WorldGen::Tiers::ZoneCellInfo zone = m_outdoor->GetZone(zx, zz);
    const WorldGen::Structures::StructurePopulator::ZoneEntryPtr entry = m_structures->GetZoneEntry(zx, zz);
    // Organic streets have no kerbside bays and their cells no parking lots.
    if (!m_outdoor->IsOrganicCell(zx, zz)) {
        // m_slots and m_stalls are scratch space whose capacity is reused from cell to cell; the
        // append functions clear them before filling them.
        AppendKerbsideCars(*m_outdoor, zx, zz, zone, m_slots, *cars);
        if (const auto& lot = entry->LotOf())
            AppendLotCars(*m_outdoor, zx, zz, zone.Seed, *lot, m_stalls, *cars);
    }
    // Garage cars are added outside the check above, so organic cells can have them too.
    AppendGarageCars(*m_outdoor, entry->GaragesOf(m_outdoor.get()), *cars);
    return cars;
}

void ParkedCarField::AppendKerbsideCars(const OutdoorWorld& outdoor, std::int64_t zx, std::int64_t zz,
                                        const WorldGen::Tiers::ZoneCellInfo& zone,
                                        std::vector<WorldGen::Tiers::ParkingBays::BaySlot>& slots, CarList& out)
{
    using WorldGen::Tiers::ParkingBays;
    if (zone.RoadEdges == 0 || !OutdoorWorld::IsBayKind(zone.Kind))
        return;
    slots.clear();
    ParkingBays::CollectSlots(zone.RoadEdges, static_cast<std::uint8_t>(outdoor.BusRingAt(zx, zz) & 0xFF), slots);
    const std::uint64_t base = SeedDerivation::Mix(outdoor.Seed(), BaySalt);
    for (const ParkingBays::BaySlot& slot : slots) {
        // Slot centres come in doubled coordinates, which keeps half voxels exact as integers: x2
        // = 513 means x = 256.5. Hashing these integers rather than floats ties the roll to the
        // world seed and the place alone.
        const auto [x2, z2] = ParkingBays::SlotCenterX2(zx, zz, slot);
        const std::uint64_t h = SeedDerivation::Mix(SeedDerivation::Mix(base, static_cast<std::uint64_t>(x2)),
                                                    static_cast<std::uint64_t>(z2));
        if (!ParkingBays::IsSceneryOccupied(h))
            continue;
        const float x = static_cast<float>(x2) * 0.5f;
        const float z = static_cast<float>(z2) * 0.5f;
        // The hash that decided the occupancy also becomes the car's seed.
        out.push_back(ParkedCar{h, glm::vec3(x, static_cast<float>(ParkedGroundAt(outdoor, x, z)), z),
                                static_cast<float>(ParkingBays::SlotWorldYawMr(slot)) / 1000.0f});
    }
}

void ParkedCarField::AppendLotCars(const OutdoorWorld& outdoor, std::int64_t zx, std::int64_t zz,
                                   std::uint64_t zoneSeed, const WorldGen::Structures::ParkingLots::Site& lot,
                                   std::vector<WorldGen::Structures::ParkingLots::Stall>& stalls, CarList& out)
{
    using WorldGen::Structures::ParkingLots;
    stalls.clear();
    ParkingLots::CollectStalls(lot, stalls);
    for (const ParkingLots::Stall& stall : stalls) {
        const std::uint64_t s = SeedDerivation::Derive(
            zoneSeed, "stall", static_cast<std::uint64_t>(static_cast<std::int64_t>(stall.Index)));
        // Remainders 0 to 549 place a car and 550 to 999 leave the stall empty. Since s is also
        // the car's seed, every lot car's seed has a remainder below 550.
        if (s % 1000 >= StallPermille)
            continue;
        // Cell origin, then 64-voxel tile, then the offset within the tile: zx = -1, TileX = 2 and
        // Cx = 10 give -256 + 128 + 10 = -118. The 0.5 added below moves the car to the middle of
        // that voxel.
        const std::int64_t x = 256 * zx + 64 * std::int64_t{lot.TileX} + stall.Cx;
        const std::int64_t z = 256 * zz + 64 * std::int64_t{lot.TileZ} + stall.Cz;
        out.push_back(
            ParkedCar{s,
                      glm::vec3(static_cast<float>(x) + 0.5f, static_cast<float>(outdoor.SampleColumn(x, z).Ground),
                                static_cast<float>(z) + 0.5f),
                      StallYaw(stall.LongAxisX, stall.NoseNegative)});
    }
}

void ParkedCarField::AppendGarageCars(const OutdoorWorld& outdoor,
                                      const std::vector<WorldGen::Structures::DrivewayGarages::Garage>& garages,
                                      CarList& out)
{
    for (const WorldGen::Structures::DrivewayGarages::Garage& garage : garages) {
        const auto seed = static_cast<std::uint64_t>(garage.Seed);
        // The roll uses a value derived under its own label, while the car keeps the garage's seed
        // itself.
        if (SeedDerivation::Derive(seed, "parkedcar", 0) % 1000 >= DrivewayPermille)
            continue;
        // The maximum is an inclusive voxel index, hence the + 1: a drive from 10 to 15 covers 10
        // to 16 and has its centre at 13.
        const float x = static_cast<float>(garage.DriveMinX + garage.DriveMaxX + 1) * 0.5f;
        const float z = static_cast<float>(garage.DriveMinZ + garage.DriveMaxZ + 1) * 0.5f;
        out.push_back(ParkedCar{seed, glm::vec3(x, static_cast<float>(ParkedGroundAt(outdoor, x, z)), z),
                                GarageYaw(garage.Face)});
    }
}

float ParkedCarField::StallYaw(bool longAxisX, bool noseNegative)
{
    // Headings are quarter turns in radians, rounded to three decimals, with 0 toward negative Z
    // and 1.571 toward negative X.
    if (longAxisX)
        return noseNegative ? 1.571f : 4.712f;
    return noseNegative ? 0.0f : 3.142f;
}

float ParkedCarField::GarageYaw(WorldGen::Wfc::Direction face)
{
    switch (face) {
    case WorldGen::Wfc::Direction::North: return 0.0f;
    case WorldGen::Wfc::Direction::South: return 3.142f;
    case WorldGen::Wfc::Direction::West: return 1.571f;
    case WorldGen::Wfc::Direction::East: return 4.712f;
    }
    // Reached only by a value outside the four directions.
    return 0.0f;
}

} // namespace Kestrelmoor::Client::World
