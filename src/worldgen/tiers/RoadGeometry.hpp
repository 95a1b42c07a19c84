#pragma once

#include <array>
#include <cstdint>

namespace Kestrelmoor::WorldGen::Tiers {

// The cross-section of the square street grid inside one zone cell. Each bit of the road mask
// (North 1, East 2, South 4, West 8) is a street arm from the cell's centre to the middle of that
// edge; lx and lz are local columns 0-255. An arm of a north or south bit is measured across by
// lx, one of an east or west bit by lz. A cell with a north or south arm and an east or west arm
// is a junction and also paves the square where the arms meet.
class RoadGeometry {
public:
    static constexpr std::uint8_t North = 1;
    static constexpr std::uint8_t East = 2;
    static constexpr std::uint8_t South = 4;
    static constexpr std::uint8_t West = 8;

    // Across the street: carriageway 106-149 (44 voxels around 127/128), pavement 94-105 and
    // 150-161, centre line 127 and 128. Along it an arm reaches from its edge to 127 (north, west)
    // or from 128 (south, east).
    static constexpr std::int32_t CarriagewayMin = 106;
    static constexpr std::int32_t CarriagewayMax = 149;
    static constexpr std::int32_t PavementMin = 94;
    static constexpr std::int32_t PavementMax = 161;
    static constexpr std::int32_t LowArmEnd = 127;
    static constexpr std::int32_t HighArmStart = 128;
    // Centre dashes: 6 painted columns in every 24.
    static constexpr std::int32_t DashPeriod = 24;
    static constexpr std::int32_t DashLength = 6;

    static constexpr bool IsJunction(std::uint8_t mask)
    {
        return (mask & (North | South)) != 0 && (mask & (East | West)) != 0;
    }

    static bool IsCarriageway(std::uint8_t mask, std::int32_t lx, std::int32_t lz);
    // The lowered kerbs where the crossings of a junction meet the pavement.
    static bool DroppedKerb(std::uint8_t mask, std::int32_t lx, std::int32_t lz);
    // The two painted bars of a crossing, d columns out from the junction square.
    static bool CrosswalkBand(std::int32_t d);
    // "asphalt", "road_paint", "sidewalk" or 0 for no street surface.
    static std::uint16_t Surface(std::uint8_t mask, std::int32_t lx, std::int32_t lz);
    // Marks the 64-voxel parcel tiles (index z * 4 + x) that carry street; others are left alone.
    static void MarkRoadParcels(std::uint8_t mask, std::array<bool, 16>& parcels);
};

} // namespace Kestrelmoor::WorldGen::Tiers
