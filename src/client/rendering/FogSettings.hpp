#pragma once

#include <string>

#include <glm/vec3.hpp>

namespace Kestrelmoor::Client::Rendering {

// The frame's distance fog: a fragment at distance d is mixed toward Color by
// clamp((d - Start) / (End - Start), 0, 1). Chunks and the far vista share this ramp.
struct FogSettings {
    glm::vec3 Color{0.0f}; // linear RGB
    float Start = 0.0f;    // voxels from the camera
    float End = 0.0f;

    FogSettings() = default;
    FogSettings(const glm::vec3& color, float start, float end) : Color(color), Start(start), End(end) {}

    std::string ToString() const;
    friend bool operator==(const FogSettings&, const FogSettings&) = default;
};

} // namespace Kestrelmoor::Client::Rendering
