#pragma once

#include <cstdint>
#include <limits>
#include <string>

#include "worldgen/outdoor/CityPart.hpp"
#include "worldgen/outdoor/RiverPart.hpp"

namespace Kestrelmoor::WorldGen::Outdoor {

// Everything the generators need to know of one voxel column: the ground after levelling, street
// cuts and river carving, its own water, and the river and settlement values from which bridges,
// quays, kerbs and terrace walls are built.
struct ColumnSample {
    static constexpr std::int32_t NoWater = std::numeric_limits<std::int32_t>::min();

    std::int32_t Ground = 0;
    std::int32_t WaterY = NoWater;
    RiverPart Part = RiverPart::None;
    bool NearRiver = false;
    std::int16_t Dist = 0;
    std::int16_t Along = 0;
    std::int16_t HalfWidth = 0;
    std::int16_t RiverWaterY = 0;
    bool Metro = false;
    CityPart City = CityPart::None;
    std::int16_t CityGround = 0;

    // Water stands above the ground.
    bool HasWater() const { return WaterY != NoWater && Ground < WaterY; }

    std::string ToString() const;

    friend bool operator==(const ColumnSample&, const ColumnSample&) = default;
};

} // namespace Kestrelmoor::WorldGen::Outdoor
