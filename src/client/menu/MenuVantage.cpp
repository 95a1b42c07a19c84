/*
 * Computes the title camera's place, the sign's place and the camera's slow drift from the anchor.
 * Place is for the moment a vantage is chosen; CameraPose then takes that vantage and the time and
 * keeps nothing between calls.
 */
#include "client/menu/MenuVantage.hpp"

#include <cmath>

#include <glm/geometric.hpp>

namespace Kestrelmoor::Client {

MenuVantage::Placement MenuVantage::Place(const glm::vec3& anchor, const glm::vec3& focus,
                                          const std::optional<glm::vec3>& axis, int logoColumns)
{
    // Height is dropped so that the outward direction stays level.
    const glm::vec3 away(anchor.x - focus.x, 0.0f, anchor.z - focus.z);
    glm::vec3 d(0.0f, 0.0f, 1.0f);
    // A missing or nearly vertical axis has no usable level direction and falls through to `away`;
    // if that is near zero too, +Z remains.
    if (axis && axis->x * axis->x + axis->z * axis->z > 0.001f) {
        // Side-on to the track, from the side of the anchor that faces away from the focus.
        const glm::vec3 u = glm::normalize(glm::vec3(axis->x, 0.0f, axis->z));
        // The axis turned a quarter round the vertical. Both sides are square to the track, so the
        // dot product picks the one away from the focus.
        d = glm::vec3(u.z, 0.0f, -u.x);
        if (glm::dot(d, away) < 0.0f)
            d = -d;
    } else if (glm::dot(away, away) >= 0.001f) {
        d = glm::normalize(away);
    }
    Placement p;
    p.Outward = d;
    p.Vantage = anchor + Distance * d + glm::vec3(0.0f, Height, 0.0f);
    p.LookTarget = anchor + glm::vec3(0.0f, LookRise, 0.0f);
    p.LogoRight = glm::vec3(d.z, 0.0f, -d.x);
    const float halfWidth = static_cast<float>(logoColumns) * LogoColumnVoxels * 0.5f;
    // The origin is the left end of the text: 10 columns are 30 voxels wide, so it starts 15 to
    // the left of the centre.
    p.LogoOrigin = anchor + LogoOut * d + glm::vec3(0.0f, LogoRise, 0.0f) - p.LogoRight * halfWidth;
    return p;
}

std::pair<glm::vec3, glm::vec3> MenuVantage::CameraPose(const glm::vec3& anchor, const glm::vec3& vantage, float t)
{
    const glm::vec3 o = vantage - anchor;
    // Swings up to 0.12 radians either way round the anchor. At t = 0 every sine is 0, so the
    // drift starts at the vantage itself.
    const float a = 0.12f * std::sin(0.09f * t);
    const float c = std::cos(a);
    const float s = std::sin(a);
    const float x = o.x * c + o.z * s;
    const float z = -o.x * s + o.z * c;
    const float scale = 1.0f + 0.035f * std::sin(0.061f * t);
    const glm::vec3 eye = anchor + glm::vec3(scale * x, scale * o.y + 3.0f * std::sin(0.047f * t), scale * z);
    return {eye, anchor + glm::vec3(0.0f, DriftTargetRise, 0.0f)};
}

} // namespace Kestrelmoor::Client
