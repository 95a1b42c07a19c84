#include "client/world/SightField.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/Errors.hpp"
#include "core/IntMath.hpp"
#include "core/RecordText.hpp"

namespace Kestrelmoor::Client::World {

namespace {

constexpr float Infinity = std::numeric_limits<float>::infinity();
constexpr std::int64_t ColumnSize = 32;
// Room an enclosing volume must leave around a column's footprint to count as its envelope.
constexpr std::int64_t EnvelopeMargin = 2;
// Interior ceilings sit this far below the volume's top (roof slab and parapet).
constexpr float CeilingDrop = 4.0f;
// Sight lines are sampled at half-column spacing; samples that fall too near the start or too far
// from a cell centre say nothing about a column.
constexpr float SamplesPerColumn = 2.0f;
constexpr float MinSampleT = 0.05f;
constexpr float MaxCellOffset = 0.35f;

// The covered index range [first, last] of a box's [min, max) along one grid axis that starts at
// voxel `base`; first > last when the box misses the grid.
void CoveredRange(std::int64_t min, std::int64_t max, std::int64_t base, std::int32_t size, std::int32_t& first,
                  std::int32_t& last)
{
    const std::int64_t lo = std::max<std::int64_t>(0, Core::FloorDiv(min - base, ColumnSize));
    const std::int64_t hi = std::min<std::int64_t>(size - 1, Core::FloorDiv(max - base - 1, ColumnSize));
    first = static_cast<std::int32_t>(std::min<std::int64_t>(lo, size));
    last = static_cast<std::int32_t>(std::max<std::int64_t>(hi, -1));
}

// Each cell's value becomes the lowest of itself and its four edge neighbours; border cells open
// up, so a column is hidden only when its surroundings are hidden too.
std::vector<float> Erode(const std::vector<float>& raw, std::int32_t size)
{
    std::vector<float> out(raw.size(), -Infinity);
    for (std::int32_t i = 1; i + 1 < size; ++i) {
        for (std::int32_t j = 1; j + 1 < size; ++j) {
            const auto c = static_cast<std::size_t>(j + i * size);
            const auto n = static_cast<std::size_t>(size);
            out[c] = std::min({raw[c], raw[c - 1], raw[c + 1], raw[c - n], raw[c + n]});
        }
    }
    return out;
}

} // namespace

std::string SightField::Occluder::ToString() const
{
    return Core::RecordText("Occluder").Field("Bounds", Bounds.ToString()).Field("Glassy", Glassy).Str();
}

SightField::SightField(std::int32_t centreX, std::int32_t centreZ, std::int32_t radius)
    : m_centreX(centreX),
      m_centreZ(centreZ),
      m_radius(radius)
{
    const auto cells = static_cast<std::size_t>(Size()) * static_cast<std::size_t>(Size());
    m_solidHorizon.assign(cells, -Infinity);
    m_glassHorizon.assign(cells, -Infinity);
    m_interiorFloor.assign(cells, Infinity);
    m_interiorCeiling.assign(cells, -Infinity);
}

SightField SightField::Build(const Core::Worlds::ChunkCoord& eye, std::int32_t radius, float eyeHeight,
                             std::span<const Occluder> occluders)
{
    if (radius < 0)
        throw Core::ArgumentOutOfRangeError("The sight-field radius must not be negative.", "radius", radius);

    SightField field(eye.X, eye.Z, radius);
    const std::int32_t size = field.Size();
    const auto cells = static_cast<std::size_t>(size) * static_cast<std::size_t>(size);
    std::vector<float> solidTop(cells, -Infinity);
    std::vector<float> glassTop(cells, -Infinity);

    // Occluder tops per column, and the envelopes that enclose whole columns.
    const std::int64_t bx = (static_cast<std::int64_t>(eye.X) - radius) * ColumnSize;
    const std::int64_t bz = (static_cast<std::int64_t>(eye.Z) - radius) * ColumnSize;
    for (const Occluder& occluder : occluders) {
        const WorldGen::Structures::VoxelBox& b = occluder.Bounds;
        if (b.IsEmpty())
            continue;
        std::int32_t j0, j1, i0, i1;
        CoveredRange(b.MinX, b.MaxX, bx, size, j0, j1);
        CoveredRange(b.MinZ, b.MaxZ, bz, size, i0, i1);
        std::vector<float>& tops = occluder.Glassy ? glassTop : solidTop;
        const auto top = static_cast<float>(b.MaxY);
        for (std::int32_t i = i0; i <= i1; ++i) {
            const std::int64_t z0 = bz + ColumnSize * i;
            const bool enclosedZ = z0 >= b.MinZ + EnvelopeMargin && z0 + ColumnSize <= b.MaxZ - EnvelopeMargin;
            for (std::int32_t j = j0; j <= j1; ++j) {
                const auto c = static_cast<std::size_t>(j + i * size);
                tops[c] = std::max(tops[c], top);
                const std::int64_t x0 = bx + ColumnSize * j;
                if (enclosedZ && x0 >= b.MinX + EnvelopeMargin && x0 + ColumnSize <= b.MaxX - EnvelopeMargin) {
                    field.m_interiorFloor[c] = std::min(field.m_interiorFloor[c], static_cast<float>(b.MinY));
                    field.m_interiorCeiling[c] = std::max(field.m_interiorCeiling[c], top - CeilingDrop);
                }
            }
        }
    }

    // Sight lines from the eye's column to every other column: each intermediate column's top,
    // seen from the eye's height, casts a horizon onto the target column.
    std::vector<float> rawSolid(cells, -Infinity);
    std::vector<float> rawGlass(cells, -Infinity);
    for (std::int32_t i = 0; i < size; ++i) {
        for (std::int32_t j = 0; j < size; ++j) {
            if (i == radius && j == radius)
                continue;
            const std::int32_t cellDx = j - radius;
            const std::int32_t cellDz = i - radius;
            const auto dx = static_cast<float>(cellDx);
            const auto dz = static_cast<float>(cellDz);
            const float length = SamplesPerColumn * std::sqrt(dx * dx + dz * dz);
            const auto steps = static_cast<std::int32_t>(length);
            const auto target = static_cast<std::size_t>(j + i * size);
            bool havePrevious = false;
            std::int32_t previousG = 0, previousH = 0;
            for (std::int32_t k = 1; k < steps; ++k) {
                const float t = static_cast<float>(k) / length;
                if (t < MinSampleT)
                    continue;
                const float sx = dx * t;
                const float sz = dz * t;
                // Halves round to even in the default rounding mode.
                const float g = std::nearbyint(sx);
                const float h = std::nearbyint(sz);
                if (std::fabs(sx - g) > MaxCellOffset || std::fabs(sz - h) > MaxCellOffset)
                    continue;
                const auto gi = static_cast<std::int32_t>(g);
                const auto hi = static_cast<std::int32_t>(h);
                if ((gi == 0 && hi == 0) || (gi == cellDx && hi == cellDz))
                    continue;
                if (havePrevious && gi == previousG && hi == previousH)
                    continue;
                havePrevious = true;
                previousG = gi;
                previousH = hi;
                const auto c = static_cast<std::size_t>(gi + radius + (hi + radius) * size);
                if (std::isfinite(solidTop[c]))
                    rawSolid[target] = std::max(rawSolid[target], (solidTop[c] - eyeHeight) / t + eyeHeight);
                if (std::isfinite(glassTop[c]))
                    rawGlass[target] = std::max(rawGlass[target], (glassTop[c] - eyeHeight) / t + eyeHeight);
            }
        }
    }
    field.m_solidHorizon = Erode(rawSolid, size);
    field.m_glassHorizon = Erode(rawGlass, size);
    return field;
}

float SightField::DemotionPenalty(const Core::Worlds::ChunkCoord& chunk, bool occlusion, bool interior) const
{
    const std::int64_t dx = static_cast<std::int64_t>(chunk.X) - m_centreX;
    const std::int64_t dz = static_cast<std::int64_t>(chunk.Z) - m_centreZ;
    if (dx < -m_radius || dx > m_radius || dz < -m_radius || dz > m_radius)
        return 0.0f;
    const std::size_t c = Cell(static_cast<std::int32_t>(dx), static_cast<std::int32_t>(dz));
    const auto bottom = static_cast<float>(static_cast<std::int64_t>(chunk.Y) * ColumnSize);
    const auto top = static_cast<float>((static_cast<std::int64_t>(chunk.Y) + 1) * ColumnSize);
    float factor = 1.0f;
    if (occlusion) {
        if (top < m_solidHorizon[c])
            factor = HiddenFactor;
        else if (top < m_glassHorizon[c])
            factor = GlassFactor;
    }
    if (interior && bottom >= m_interiorFloor[c] && m_interiorCeiling[c] >= top)
        factor = std::max(factor, InteriorFactor);
    if (factor <= 1.0f)
        return 0.0f;
    return static_cast<float>(dx * dx + dz * dz) * (factor - 1.0f);
}

std::int32_t SightField::OccludedColumnCount() const
{
    return static_cast<std::int32_t>(
        std::count_if(m_solidHorizon.begin(), m_solidHorizon.end(), [](float h) { return std::isfinite(h); }));
}

} // namespace Kestrelmoor::Client::World
