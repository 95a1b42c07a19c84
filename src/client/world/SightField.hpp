#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/Worlds/ChunkCoord.hpp"
#include "worldgen/structures/VoxelBox.hpp"

namespace Kestrelmoor::Client::World {

// A coarse per-column model of what the buildings around the eye hide, used only to order mesh
// work: chunks behind buildings or inside them are meshed later, never skipped. One value per
// 32x32 chunk column within the radius around the eye's column; immutable once built, so any
// thread may read a published field without a lock.
class SightField {
public:
    // One building massing volume. Glassy volumes belong to buildings whose walls are treated as
    // see-through glass.
    struct Occluder {
        WorldGen::Structures::VoxelBox Bounds;
        bool Glassy = false;

        std::string ToString() const;
        friend bool operator==(const Occluder&, const Occluder&) = default;
    };

    // Chunk-height factors of the demotion: hidden columns count 8 times as far, columns behind
    // glass 2.5 times, chunks inside a building's envelope 6 times.
    static constexpr float HiddenFactor = 8.0f;
    static constexpr float GlassFactor = 2.5f;
    static constexpr float InteriorFactor = 6.0f;

    // Builds the field for the columns within `radius` chunks of the eye chunk's column, seen from
    // `eyeHeight` (voxels), from the given occluders. Empty occluders are ignored. A negative
    // radius is an argument-out-of-range error.
    static SightField Build(const Core::Worlds::ChunkCoord& eye, std::int32_t radius, float eyeHeight,
                            std::span<const Occluder> occluders);

    // The penalty added to a chunk's mesh priority: (dx^2 + dz^2) * (g - 1), where g is the largest
    // factor that applies (hidden or behind glass when `occlusion`, inside an envelope when
    // `interior`); 0 when none applies and for chunks whose column lies outside the field.
    float DemotionPenalty(const Core::Worlds::ChunkCoord& chunk, bool occlusion, bool interior) const;
    float OcclusionPenalty(const Core::Worlds::ChunkCoord& chunk) const { return DemotionPenalty(chunk, true, false); }
    float InteriorDemotion(const Core::Worlds::ChunkCoord& chunk) const { return DemotionPenalty(chunk, false, true); }

    // The number of columns whose solid horizon is finite.
    std::int32_t OccludedColumnCount() const;

    std::int32_t CentreX() const { return m_centreX; }
    std::int32_t CentreZ() const { return m_centreZ; }
    std::int32_t Radius() const { return m_radius; }
    std::int32_t Size() const { return 2 * m_radius + 1; }

    // Per column at centre + (dx, dz), |dx|, |dz| <= Radius: the height (voxels) below which the
    // column is hidden behind solid (or glassy) occluders, -infinity when nothing hides it; the
    // lowest floor and the highest ceiling (top - 4) of the occluders enclosing the column's whole
    // footprint with 2 voxels to spare, +infinity and -infinity when none does.
    float SolidHorizon(std::int32_t dx, std::int32_t dz) const { return m_solidHorizon[Cell(dx, dz)]; }
    float GlassHorizon(std::int32_t dx, std::int32_t dz) const { return m_glassHorizon[Cell(dx, dz)]; }
    float InteriorFloor(std::int32_t dx, std::int32_t dz) const { return m_interiorFloor[Cell(dx, dz)]; }
    float InteriorCeiling(std::int32_t dx, std::int32_t dz) const { return m_interiorCeiling[Cell(dx, dz)]; }

private:
    SightField(std::int32_t centreX, std::int32_t centreZ, std::int32_t radius);

    std::size_t Cell(std::int32_t dx, std::int32_t dz) const
    {
        return static_cast<std::size_t>(dx + m_radius) +
               static_cast<std::size_t>(dz + m_radius) * static_cast<std::size_t>(Size());
    }

    std::int32_t m_centreX = 0;
    std::int32_t m_centreZ = 0;
    std::int32_t m_radius = 0;
    std::vector<float> m_solidHorizon;
    std::vector<float> m_glassHorizon;
    std::vector<float> m_interiorFloor;
    std::vector<float> m_interiorCeiling;
};

using SightFieldPtr = std::shared_ptr<const SightField>;

} // namespace Kestrelmoor::Client::World
