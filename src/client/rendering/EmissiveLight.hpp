#pragma once

#include <string>

#include <glm/vec3.hpp>

namespace Kestrelmoor::Client::Rendering {

// One point light of a chunk, made when the chunk is meshed and kept with its mesh.
struct EmissiveLight {
    glm::vec3 LocalPos{0.0f}; // voxels inside the chunk, 0..32; a voxel's centre is its coordinate + 0.5
    glm::vec3 Color{0.0f};    // RGB in [0, 1]
    float Radius = 0.0f;      // voxels
    bool RoomLight = false;   // switched on and off by hour

    std::string ToString() const;
    friend bool operator==(const EmissiveLight&, const EmissiveLight&) = default;
};

} // namespace Kestrelmoor::Client::Rendering
