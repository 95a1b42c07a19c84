#pragma once

#include <string>

#include <glm/vec3.hpp>

namespace Kestrelmoor::Client::Physics {

// An axis-aligned box in world voxels (single precision, y up).
struct Aabb {
    // The player's half width on x and z and its height.
    static constexpr float PlayerHalfWidth = 0.9f;
    static constexpr float PlayerHeight = 7.0f;

    glm::vec3 Min{0.0f};
    glm::vec3 Max{0.0f};

    // The player's box standing with the centre of its bottom face at `feet`.
    static Aabb PlayerAt(const glm::vec3& feet);

    std::string ToString() const;
    friend bool operator==(const Aabb&, const Aabb&) = default;
};

} // namespace Kestrelmoor::Client::Physics
