#pragma once

#include <cstdint>

#include <glm/vec3.hpp>

namespace Kestrelmoor::Client::Rendering {

// One small-prop voxel of a chunk, found when the chunk is meshed.
struct MicroPropInstance {
    // The voxel inside its chunk, 0..31.
    std::uint8_t X = 0;
    std::uint8_t Y = 0;
    std::uint8_t Z = 0;
    std::uint16_t Material = 0;
    // Quarter turns about +y, 0..3.
    std::uint8_t Rotation = 0;
    std::uint8_t Variant = 0;

    friend bool operator==(const MicroPropInstance&, const MicroPropInstance&) = default;
};

static_assert(sizeof(MicroPropInstance) == 8);

// A prop gathered for one frame: its model and the eye-relative minimum corner of its voxel.
struct MicroPropFrameInstance {
    std::uint16_t Material = 0;
    std::uint8_t Rotation = 0;
    std::uint8_t Variant = 0;
    glm::vec3 Position{0.0f};

    friend bool operator==(const MicroPropFrameInstance&, const MicroPropFrameInstance&) = default;
};

} // namespace Kestrelmoor::Client::Rendering
