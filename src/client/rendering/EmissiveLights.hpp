#pragma once

#include <cstdint>
#include <vector>

#include <glm/vec3.hpp>

#include "client/rendering/EmissiveLight.hpp"
#include "core/Voxels/Chunk32.hpp"

namespace Kestrelmoor::Client::Rendering {

// A point light near the eye, gathered from the chunks around it for the frame's lighting.
struct PointLightCandidate {
    float Radius = 0.0f;
    glm::vec3 Position{0.0f}; // relative to the eye
    glm::vec3 Color{0.0f};

    friend bool operator==(const PointLightCandidate&, const PointLightCandidate&) = default;
};

// Turns the glowing voxels of a chunk into a few point lights, and picks the lights that matter
// most for a frame.
class EmissiveLights {
public:
    static constexpr std::size_t MaxLightsPerChunk = 12;
    static constexpr float RoomLightRadius = 17.0f;

    // At most 12 lights: every exposed "room_light" voxel as a light of its own (first), then the
    // other exposed emissive voxels pooled per 8x8x8 cell, the most populous cells first.
    static std::vector<EmissiveLight> Collect(const Core::Voxels::Chunk32& chunk);

    // 0xRRGGBBAA to RGB in [0, 1]; alpha is ignored.
    static glm::vec3 ColorOf(std::uint32_t rgba);

    // sqrt(count) * 2.2 + 11, clamped to [11, 30].
    static float RadiusFor(std::int32_t count);

    // Whether the voxel has a face that can be seen; the chunk's boundary counts as open.
    static bool IsExposed(const Core::Voxels::Chunk32& chunk, int x, int y, int z);

    // Sorts `candidates` in place by |position| - radius (nearest sphere of influence first) and
    // copies the first min(count, max) into `selected` (cleared first). Equal keys keep the order
    // in which they were gathered; a NaN key sorts last.
    static void SelectNearest(std::vector<PointLightCandidate>& candidates, std::int32_t max,
                              std::vector<PointLightCandidate>& selected);
};

} // namespace Kestrelmoor::Client::Rendering
