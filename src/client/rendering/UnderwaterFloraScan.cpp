/*
 * Gathers the plants around the eye into batches, one per model, and does so again when the eye
 * has moved to another column. Begin walks the offsets from the nearest outward, drops most bare
 * columns with a cheap hash test, samples the terrain of the rest and turns the plants found there
 * into instances. Each rescan replaces the old batches and sets the dirty flag, which stays set
 * until the user of the batches clears it.
 */
#include "client/rendering/UnderwaterFloraScan.hpp"

#include <array>
#include <cmath>
#include <limits>

#include "client/rendering/UnderwaterFloraPlacement.hpp"

namespace Kestrelmoor::Client::Rendering {

namespace UnderwaterFloraScanDetail {

std::int32_t ColumnOf(double v)
{
    // NaN is caught first because it fails both range tests below and would reach the cast, which
    // is undefined for it.
    if (std::isnan(v))
        return 0;
    // Floors rather than truncates, so -0.5 belongs to column -1 and not to column 0.
    const double f = std::floor(v);
    if (f <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    if (f >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(f);
}

} // namespace UnderwaterFloraScanDetail

std::pair<std::int32_t, std::int32_t> UnderwaterFloraScan::EyeColumn(const glm::dvec3& eye)
{
    return {UnderwaterFloraScanDetail::ColumnOf(eye.x), UnderwaterFloraScanDetail::ColumnOf(eye.z)};
}

bool UnderwaterFloraScan::Begin(const ColumnSampler& sample, const glm::dvec3& eye)
{
    const auto [cx, cz] = EyeColumn(eye);
    // The flag is needed beside the coordinates: their initial INT32_MIN is also the column of a
    // saturated eye position, whose first scan would otherwise be skipped.
    if (m_scanned && cx == m_columnX && cz == m_columnZ)
        return false;
    m_columnX = cx;
    m_columnZ = cz;
    m_scanned = true;
    m_dirty = true;
    m_batches.Clear();
    std::array<FloraPlant, UnderwaterFloraPlacement::MaxPlantsPerColumn> plants{};
    for (const auto& [dx, dz] : UnderwaterFloraPlacement::ScanOffsets(Radius)) {
        // Wrapping, as the columns' 32-bit coordinates do at the far edge of the world.
        const auto x = static_cast<std::int32_t>(static_cast<std::uint32_t>(cx) + static_cast<std::uint32_t>(dx));
        const auto z = static_cast<std::int32_t>(static_cast<std::uint32_t>(cz) + static_cast<std::uint32_t>(dz));
        // Collect makes the same test, but asking here first saves sampling the terrain of columns
        // that cannot grow anything.
        if (!UnderwaterFloraPlacement::MightHavePlants(x, z))
            continue;
        const WorldGen::Outdoor::ColumnSample column = sample(x, z);
        const std::int32_t count = UnderwaterFloraPlacement::CollectColumn(x, z, column, plants);
        for (std::int32_t i = 0; i < count; ++i) {
            const FloraPlant& p = plants[static_cast<std::size_t>(i)];
            // Adding 0.5 moves the root to the column's centre before the plant's own offset, and
            // Ground + 1 puts it on top of the ground voxel: ground 10 gives y = 11.
            m_batches.Add(KeyOf(static_cast<std::uint8_t>(p.Species), p.Variant),
                          {glm::vec4(static_cast<float>(x) + 0.5f + p.OffsetX, static_cast<float>(column.Ground + 1),
                                     static_cast<float>(z) + 0.5f + p.OffsetZ, p.Yaw),
                           glm::vec4(p.HeightScale, p.WidthScale, p.SwayPhase, p.Tint)});
            // Since the nearest columns come first, the cap leaves out the farthest plants. It may
            // stop partway through a column, and the result is still true because the batches were
            // rebuilt.
            if (m_batches.Total() >= m_maxInstances)
                return true;
        }
    }
    return true;
}

} // namespace Kestrelmoor::Client::Rendering
