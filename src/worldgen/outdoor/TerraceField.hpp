#pragma once

#include <array>
#include <atomic>
#include <climits>
#include <cstdint>
#include <memory>

#include "worldgen/outdoor/CityGrid.hpp"
#include "worldgen/outdoor/PerThreadMemo.hpp"
#include "worldgen/outdoor/RegionTier.hpp"
#include "worldgen/outdoor/ReliefField.hpp"
#include "worldgen/outdoor/RiverField.hpp"
#include "worldgen/outdoor/TierWindow.hpp"
#include "worldgen/outdoor/WindowCache.hpp"
#include "worldgen/seams/ConcurrentTable.hpp"

namespace Kestrelmoor::WorldGen::Outdoor {

// The settled heights of towns and cities: one level per city (one per district on a hillside
// city), one plateau per town, quantised to fixed steps, and a target surface around settlements
// that holds each level and ramps between settled and natural ground.
class TerraceField {
public:
    // The absence of a level.
    static constexpr std::int16_t NoLevel = -32768;
    // Cones at least this strong belong to the city itself rather than its surroundings.
    static constexpr std::int64_t CityStrength = 640;

    // A ring cell: its target height and whether it is itself a settlement cell.
    struct RingValue {
        std::int64_t Target = 0;
        bool Settled = false;

        friend bool operator==(const RingValue&, const RingValue&) = default;
    };

    // Zone cells' terrace levels (index x + 16 z).
    using TerraceWindow = std::array<std::int16_t, TierWindow::CellCount>;

    TerraceField(std::shared_ptr<const ReliefField> relief, std::shared_ptr<const RiverField> rivers,
                 std::shared_ptr<const RegionTier> regions, std::shared_ptr<const CityGrid> cities);

    TerraceField(const TerraceField&) = delete;
    TerraceField& operator=(const TerraceField&) = delete;

    // The terrace level of a zone cell, or NoLevel.
    std::int16_t TerraceAt(std::int64_t zx, std::int64_t zz) const;
    // The target height of a column around settlements.
    std::int64_t RingTargetAt(std::int64_t x, std::int64_t z) const;
    // The natural height, damped near rivers and kept six above their water.
    std::int32_t DampedNatural(std::int64_t x, std::int64_t z) const;

    bool IsSettlementCell(std::int64_t rx, std::int64_t rz) const;
    std::int16_t SettlementTarget(std::int64_t rx, std::int64_t rz) const;
    // The plateau of the town nearest to the region cell, or NoLevel.
    std::int16_t TownPlateauAt(std::int64_t rx, std::int64_t rz) const;
    bool IsHillside(std::int64_t bx, std::int64_t bz) const;
    std::int16_t CityBase(std::int64_t bx, std::int64_t bz) const;

    // Levels at 7k + 8 and district levels at 42k + 8.
    static std::int16_t Quantize(std::int64_t h);
    static std::int16_t QuantizeDistrict(std::int64_t h);
    // 0 up to 416, 1024 from 608, linear between.
    static std::int64_t RampFraction(std::int64_t t);

    RingValue RingCell(std::int64_t rx, std::int64_t rz) const;

    std::int16_t SolveCell(std::int64_t zx, std::int64_t zz) const;
    TerraceWindow SolveCellWindow(std::int64_t wx, std::int64_t wz) const;
    // A ring cell packed as target << 1 | settled.
    std::int32_t SolveRingCell(std::int64_t rx, std::int64_t rz) const;

private:
    // The ring cells of one window, each solved when first asked: a column far from where the
    // player is (a town centre that a railway line's grade is checked at) needs four of them, and
    // each cell reads the region cells around it, whose windows cost far more than the cell.
    struct RingCells {
        static constexpr std::int32_t Unsolved = INT32_MIN;
        RingCells();
        // Relaxed: a cell is a pure function of its coordinates, so two threads that solve it at
        // once store the same value, and nothing else is published through it.
        mutable std::array<std::atomic<std::int32_t>, TierWindow::CellCount> Packed;
    };

    // The four ring cells (packed) whose targets a column between them blends, as this thread last
    // read them: the columns of a chunk, or of a railway's survey, that follow lie between the same.
    struct RingSquare {
        std::int64_t Rx;
        std::int64_t Rz;
        std::array<std::int32_t, 4> Packed;
    };

    std::int32_t PackedRingCell(std::int64_t rx, std::int64_t rz) const;
    static RingValue Unpacked(std::int32_t packed) { return RingValue{packed >> 1, (packed & 1) != 0}; }
    std::int32_t DampedNaturalAtCentre(std::int64_t rx, std::int64_t rz) const;

    std::shared_ptr<const ReliefField> m_relief;
    std::shared_ptr<const RiverField> m_rivers;
    std::shared_ptr<const RegionTier> m_regions;
    std::shared_ptr<const CityGrid> m_cities;
    WindowCache<TerraceWindow> m_terraces;
    Seams::ConcurrentTable<std::unique_ptr<const RingCells>> m_rings;
    PerThreadMemo<RingSquare> m_lastSquare;
    // Grow-only, one entry per city or town asked (see ConcurrentTable).
    Seams::ConcurrentTable<std::int16_t> m_cityBases;
    Seams::ConcurrentTable<std::int16_t> m_townPlateaus;
    Seams::ConcurrentTable<bool> m_hillsides;
};

} // namespace Kestrelmoor::WorldGen::Outdoor
