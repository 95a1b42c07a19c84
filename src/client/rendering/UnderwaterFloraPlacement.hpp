#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace Kestrelmoor::WorldGen::Outdoor {
struct ColumnSample;
}

namespace Kestrelmoor::Client::Rendering {

enum class FloraSpecies : std::uint8_t { Kelp = 0, SeaGrass = 1, Vine = 2, CoralFan = 3 };

// One plant of a submerged column.
struct FloraPlant {
    FloraSpecies Species = FloraSpecies::Kelp;
    std::uint8_t Variant = 0; // 0..2
    float OffsetX = 0.0f;     // voxels from the column's centre, -0.4..0.4
    float OffsetZ = 0.0f;
    float Yaw = 0.0f; // radians
    float HeightScale = 1.0f;
    float WidthScale = 1.0f; // 0.8..1.2
    float SwayPhase = 0.0f;  // radians
    float Tint = 0.0f;       // 0..1

    friend bool operator==(const FloraPlant&, const FloraPlant&) = default;
};

// Where underwater plants grow: a pure function of the column coordinates and the water depth (no
// world seed enters), so every client sees the same plants. Thread-safe.
class UnderwaterFloraPlacement {
public:
    using Offset = std::pair<std::int16_t, std::int16_t>; // (dx, dz)

    static constexpr std::int32_t MaxPlantsPerColumn = 4;

    // Every (dx, dz) with dx^2 + dz^2 <= radius^2, by distance, then dz, then dx; computed once per
    // radius and kept.
    static std::span<const Offset> ScanOffsets(std::int32_t radius);

    static std::uint32_t Hash(std::int32_t a, std::int32_t b, std::int32_t c);
    // (Hash(x, z, k) & 0xFFFFFF) / 2^24, in [0, 1).
    static float Unit(std::int32_t x, std::int32_t z, std::int32_t k);
    static float ClusterDensity(std::int32_t x, std::int32_t z);
    static bool MightHavePlants(std::int32_t x, std::int32_t z);
    static float Tri(float depth, float low, float peak, float high);
    static float SpeciesWeight(FloraSpecies species, float depth);
    static std::int32_t CountFor(std::int32_t x, std::int32_t z);
    static FloraSpecies PickSpecies(float r, float w0, float w1, float w2);
    // The plant height in voxels at a height scale of 1.
    static float NominalHeightVox(FloraSpecies species);

    // The plants of column (x, z) whose water is `depth` voxels deep, at most out.size() of them;
    // returns how many were written.
    static std::int32_t Collect(std::int32_t x, std::int32_t z, std::int32_t depth, std::span<FloraPlant> out);
    // The plants of a sampled column: none without standing water, near a river, or where the
    // column does not pass MightHavePlants.
    static std::int32_t CollectColumn(std::int32_t x, std::int32_t z, const WorldGen::Outdoor::ColumnSample& sample,
                                      std::span<FloraPlant> out);
};

} // namespace Kestrelmoor::Client::Rendering
