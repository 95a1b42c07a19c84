#pragma once

#include <cstdint>
#include <functional>
#include <utility>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "client/rendering/KeyedBatches.hpp"
#include "worldgen/outdoor/ColumnSample.hpp"

namespace Kestrelmoor::Client::Rendering {

// The plants around the eye, grouped per model (species * 8 + variant): rescanned, nearest column
// first, whenever the eye enters another column, and capped at 24,000 plants.
class UnderwaterFloraScan {
public:
    // What the GPU receives per plant.
    struct Instance {
        glm::vec4 PosYaw{0.0f}; // root x, y, z (world voxels) and yaw
        glm::vec4 Params{0.0f}; // height scale, width scale, sway phase, tint
    };
    using ColumnSampler = std::function<WorldGen::Outdoor::ColumnSample(std::int64_t x, std::int64_t z)>;

    static constexpr std::int32_t Radius = 112;
    static constexpr std::size_t MaxInstances = 24000;

    // The cap is MaxInstances for drawing; tests pass smaller ones.
    explicit UnderwaterFloraScan(std::size_t maxInstances = MaxInstances) : m_maxInstances(maxInstances) {}

    // The column of an eye position: floored, 0 for a value that is not a number, saturated to 32 bits.
    static std::pair<std::int32_t, std::int32_t> EyeColumn(const glm::dvec3& eye);
    static std::uint32_t KeyOf(std::uint8_t species, std::uint8_t variant) { return species * 8u + variant; }

    // Rescans unless a scan was made before in the eye's column; returns whether it did.
    bool Begin(const ColumnSampler& sample, const glm::dvec3& eye);

    const KeyedBatches<Instance>& Batches() const { return m_batches; }
    bool Scanned() const { return m_scanned; }
    bool Dirty() const { return m_dirty; }
    void ClearDirty() { m_dirty = false; }

private:
    std::size_t m_maxInstances;
    KeyedBatches<Instance> m_batches;
    std::int32_t m_columnX = INT32_MIN;
    std::int32_t m_columnZ = INT32_MIN;
    bool m_scanned = false;
    bool m_dirty = true;
};

} // namespace Kestrelmoor::Client::Rendering
