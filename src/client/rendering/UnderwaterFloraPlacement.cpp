/*
 * Decides which plants grow in a water column by hashing its coordinates, so the same column and
 * depth give the same plants whatever the order of calls. CollectColumn turns a terrain sample
 * into a depth and hands it to Collect, which tests the column with MightHavePlants, weighs the
 * species by depth and rolls the properties of each plant. Every roll goes through Hash with a
 * different third argument. The one shared state is the table of scan offsets per radius, which a
 * mutex guards.
 */
#include "client/rendering/UnderwaterFloraPlacement.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <numbers>

#include "worldgen/outdoor/ColumnSample.hpp"

namespace Kestrelmoor::Client::Rendering {

namespace UnderwaterFloraPlacementDetail {

// The salts keep the rolls of one column apart: with a shared salt, the roll that lets a column
// grow plants would also decide how many it gets. Changing one changes where or how plants grow.
constexpr std::int32_t ClusterSalt = 10368769;
constexpr std::int32_t ColumnSalt = 5369127;
constexpr std::int32_t CountSalt = 2890559;
constexpr std::int32_t PlantSalt = 7454975;
constexpr float TwoPi = 2.0f * std::numbers::pi_v<float>;

std::mutex OffsetsLock;
// Entries are not erased or replaced once filled, so the spans handed out by ScanOffsets stay
// valid after the lock is released.
std::map<std::int32_t, std::unique_ptr<const std::vector<UnderwaterFloraPlacement::Offset>>> OffsetsByRadius;

std::vector<UnderwaterFloraPlacement::Offset> ComputeOffsets(std::int32_t radius)
{
    std::vector<UnderwaterFloraPlacement::Offset> offsets;
    if (radius < 0)
        return offsets;
    // The squares are taken in 64 bits, so a large radius does not overflow the comparison.
    const std::int64_t limit = static_cast<std::int64_t>(radius) * radius;
    for (std::int32_t dz = -radius; dz <= radius; ++dz)
        for (std::int32_t dx = -radius; dx <= radius; ++dx)
            if (static_cast<std::int64_t>(dx) * dx + static_cast<std::int64_t>(dz) * dz <= limit)
                offsets.emplace_back(static_cast<std::int16_t>(dx), static_cast<std::int16_t>(dz));
    // Ties in distance are broken by dz and then dx, so the order is total and does not depend on
    // how std::sort treats equals. Radius 1 gives (0,0), (0,-1), (-1,0), (1,0), (0,1).
    std::sort(offsets.begin(), offsets.end(), [](const auto& a, const auto& b) {
        const int da = a.first * a.first + a.second * a.second;
        const int db = b.first * b.first + b.second * b.second;
        if (da != db)
            return da < db;
        if (a.second != b.second)
            return a.second < b.second;
        return a.first < b.first;
    });
    return offsets;
}

} // namespace UnderwaterFloraPlacementDetail

std::span<const UnderwaterFloraPlacement::Offset> UnderwaterFloraPlacement::ScanOffsets(std::int32_t radius)
{
    const std::lock_guard lock(UnderwaterFloraPlacementDetail::OffsetsLock);
    // The lookup inserts a null pointer for a new radius, and null means not computed yet. A
    // negative radius stores an empty list, which is not null and so is not computed again.
    auto& slot = UnderwaterFloraPlacementDetail::OffsetsByRadius[radius];
    if (slot == nullptr)
        slot = std::make_unique<const std::vector<Offset>>(UnderwaterFloraPlacementDetail::ComputeOffsets(radius));
    return *slot;
}

std::uint32_t UnderwaterFloraPlacement::Hash(std::int32_t a, std::int32_t b, std::int32_t c)
{
    // Going through uint32 first makes a negative coordinate zero-extend instead of filling the
    // upper half with ones. All arithmetic is unsigned, so the products wrap with defined
    // behaviour.
    const auto wa = static_cast<std::uint64_t>(static_cast<std::uint32_t>(a));
    const auto wb = static_cast<std::uint64_t>(static_cast<std::uint32_t>(b));
    const auto wc = static_cast<std::uint64_t>(static_cast<std::uint32_t>(c));
    std::uint64_t h = wa * 0x9E3779B97F4A7C15ull ^ wb * 0xC2B2AE3D27D4EB4Full ^ wc * 0x100000001ull;
    h ^= h >> 30;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 27;
    h *= 0x94D049BB133111EBull;
    h ^= h >> 31;
    return static_cast<std::uint32_t>(h);
}

float UnderwaterFloraPlacement::Unit(std::int32_t x, std::int32_t z, std::int32_t k)
{
    // 24 bits fit a float exactly. The largest result is 16777215 / 16777216, so rounding cannot
    // produce 1.
    return static_cast<float>(Hash(x, z, k) & 0xFFFFFFu) / 16777216.0f;
}

float UnderwaterFloraPlacement::ClusterDensity(std::int32_t x, std::int32_t z)
{
    // The shift gives all columns of a 16 by 16 patch the same roll; it rounds down, so x = -1
    // falls in patch -1 with -16 to -1. Squaring makes sparse patches more common than dense ones:
    // a roll of 0.5 gives 0.1375, and the result stays below 0.55.
    const float v =
        static_cast<float>(Hash(x >> 4, z >> 4, UnderwaterFloraPlacementDetail::ClusterSalt) & 0xFFFFFFu) / 16777216.0f;
    return v * v * 0.55f;
}

bool UnderwaterFloraPlacement::MightHavePlants(std::int32_t x, std::int32_t z)
{
    // The patch's density is the chance that a column in it passes. The strict comparison keeps a
    // patch of density 0 empty even when the column rolls 0.
    return ClusterDensity(x, z) > Unit(x, z, UnderwaterFloraPlacementDetail::ColumnSalt);
}

// Rises linearly from 0 at low to 1 at peak and falls back to 0 at high. For kelp (8, 28, 44) a
// depth of 18 gives 10 / 20 = 0.5.
float UnderwaterFloraPlacement::Tri(float depth, float low, float peak, float high)
{
    if (depth <= low || depth >= high)
        return 0.0f;
    if (depth <= peak)
        return (depth - low) / (peak - low);
    return (high - depth) / (high - peak);
}

float UnderwaterFloraPlacement::SpeciesWeight(FloraSpecies species, float depth)
{
    switch (species) {
    case FloraSpecies::Kelp: return Tri(depth, 8, 28, 44);
    case FloraSpecies::SeaGrass: return Tri(depth, 1, 5, 14);
    case FloraSpecies::Vine: return Tri(depth, 4, 12, 24);
    default: return Tri(depth, 1, 7, 16);
    }
}

// Gives one plant in 55% of columns, two in 28%, three in 12% and four in 5%.
std::int32_t UnderwaterFloraPlacement::CountFor(std::int32_t x, std::int32_t z)
{
    const float v = Unit(x, z, UnderwaterFloraPlacementDetail::CountSalt);
    if (v < 0.55f)
        return 1;
    if (v < 0.83f)
        return 2;
    if (v < 0.95f)
        return 3;
    return 4;
}

// Expects r in a range from 0 to the sum of the four weights and walks through them in turn. With
// weights 0.1, 0.44 and 0.75, r = 1.0 drops to 0.9, 0.46 and then below zero, giving Vine. What
// remains past the third weight is the coral fan's share, so its weight is not passed.
FloraSpecies UnderwaterFloraPlacement::PickSpecies(float r, float w0, float w1, float w2)
{
    r -= w0;
    if (r < 0.0f)
        return FloraSpecies::Kelp;
    r -= w1;
    if (r < 0.0f)
        return FloraSpecies::SeaGrass;
    r -= w2;
    if (r < 0.0f)
        return FloraSpecies::Vine;
    return FloraSpecies::CoralFan;
}

// These match the models at eight cells to the voxel: the 56-cell kelp is 7 voxels high, the
// 16-cell sea grass 2. Change them together with the stamp heights, or the surface limit in
// Collect goes wrong.
float UnderwaterFloraPlacement::NominalHeightVox(FloraSpecies species)
{
    switch (species) {
    case FloraSpecies::Kelp: return 7.0f;
    case FloraSpecies::SeaGrass: return 2.0f;
    case FloraSpecies::Vine: return 4.0f;
    default: return 3.0f;
    }
}

std::int32_t UnderwaterFloraPlacement::Collect(std::int32_t x, std::int32_t z, std::int32_t depth,
                                               std::span<FloraPlant> out)
{
    if (depth < 2 || depth > 44 || !MightHavePlants(x, z))
        return 0;
    const auto d = static_cast<float>(depth);
    const float w0 = SpeciesWeight(FloraSpecies::Kelp, d);
    const float w1 = SpeciesWeight(FloraSpecies::SeaGrass, d);
    const float w2 = SpeciesWeight(FloraSpecies::Vine, d);
    const float w3 = SpeciesWeight(FloraSpecies::CoralFan, d);
    const float total = w0 + w1 + w2 + w3;
    // Depth 44 passes the range test above, yet every weight is zero there, so the column stays
    // empty.
    if (total <= 0.0f)
        return 0;
    // The span's size is limited to 4 before the cast so that a huge span cannot overflow it. An
    // empty span gives n = 0 and nothing is written.
    const std::int32_t n =
        std::min({CountFor(x, z), MaxPlantsPerColumn, static_cast<std::int32_t>(std::min<std::size_t>(out.size(), 4))});
    for (std::int32_t i = 0; i < n; ++i) {
        // A plant uses the nine keys l to l + 8, and the step of 17 keeps plants from sharing any.
        // A smaller output span therefore shortens the list without changing the plants that
        // remain.
        const std::int32_t l = i * 17 + UnderwaterFloraPlacementDetail::PlantSalt;
        FloraPlant& plant = out[static_cast<std::size_t>(i)];
        plant.Species = PickSpecies(Unit(x, z, l) * total, w0, w1, w2);
        // The second term keeps the unbent plant at least one voxel below the surface. Sea grass
        // at depth 2 is limited to 1 / 2 = 0.5, one voxel high, so the scale can fall below the
        // rolled minimum of 0.7.
        plant.HeightScale = std::min(Unit(x, z, l + 1) * 0.6f + 0.7f, (d - 1.0f) / NominalHeightVox(plant.Species));
        plant.WidthScale = Unit(x, z, l + 2) * 0.4f + 0.8f;
        plant.Yaw = Unit(x, z, l + 3) * UnderwaterFloraPlacementDetail::TwoPi;
        plant.OffsetX = Unit(x, z, l + 4) * 0.8f - 0.4f;
        plant.OffsetZ = Unit(x, z, l + 5) * 0.8f - 0.4f;
        plant.SwayPhase = Unit(x, z, l + 6) * UnderwaterFloraPlacementDetail::TwoPi;
        plant.Tint = Unit(x, z, l + 7);
        plant.Variant = static_cast<std::uint8_t>(std::min(static_cast<std::int32_t>(Unit(x, z, l + 8) * 3.0f), 2));
    }
    return n;
}

std::int32_t UnderwaterFloraPlacement::CollectColumn(std::int32_t x, std::int32_t z,
                                                     const WorldGen::Outdoor::ColumnSample& sample,
                                                     std::span<FloraPlant> out)
{
    // Dry columns leave before the subtraction, so the NoWater marker does not enter the depth.
    // Ground 10 with WaterY 15 gives a depth of 4.
    if (sample.WaterY == WorldGen::Outdoor::ColumnSample::NoWater || sample.Ground >= sample.WaterY || sample.NearRiver)
        return 0;
    return Collect(x, z, sample.WaterY - sample.Ground - 1, out);
}

} // namespace Kestrelmoor::Client::Rendering
