#pragma once

#include <array>
#include <string>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

namespace Kestrelmoor::Client::Rendering {

// The six planes of the camera-relative view frustum, for culling boxes given relative to the
// camera as well. A point p is inside a plane when Normal . p + Distance >= 0.
struct Frustum {
    struct Plane {
        glm::vec3 Normal{0.0f};
        float Distance = 0.0f;

        friend bool operator==(const Plane&, const Plane&) = default;
    };

    static constexpr int Left = 0, Right = 1, Bottom = 2, Top = 3, Near = 4, Far = 5;

    std::array<Plane, 6> Planes{}; // left, right, bottom, top, near, far

    // `viewProjection` is the GLM form of the row-vector matrix M (GLM column i = row i of M), so
    // column i of M is the GLM row i.
    static Frustum FromViewProjection(const glm::mat4& viewProjection);

    // False at the first plane that the box lies wholly outside; a box straddling a plane, or
    // outside near a corner of the frustum, counts as visible.
    bool IntersectsAabb(const glm::vec3& min, const glm::vec3& max) const;

    std::string ToString() const;
    friend bool operator==(const Frustum&, const Frustum&) = default;
};

} // namespace Kestrelmoor::Client::Rendering
