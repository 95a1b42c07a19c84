/*
 * Extracts six inward-facing planes from a view-projection matrix and tests boxes against them.
 * Extraction adds or subtracts matrix columns and scales each plane to unit length; the box test
 * stops at the first plane that rejects. The text form labels planes by position, so its names
 * must keep the extraction order.
 */
#include "client/rendering/Frustum.hpp"

#include <glm/geometric.hpp>

#include "client/text/VectorText.hpp"
#include "core/RecordText.hpp"

namespace Kestrelmoor::Client::Rendering {

namespace {

// Column c of the row-vector matrix (M1c, M2c, M3c, M4c), as a plane.
glm::vec4 Column(const glm::mat4& g, int c)
{
    return {g[0][c], g[1][c], g[2][c], g[3][c]};
}

Frustum::Plane Normalised(const glm::vec4& p)
{
    const glm::vec3 normal(p.x, p.y, p.z);
    const float length = glm::length(normal);
    // A zero normal cannot be scaled to unit length; it stays undivided so that no NaN reaches the
    // tests.
    if (length > 0.0f)
        return {normal / length, p.w / length};
    return {normal, p.w};
}

} // namespace

Frustum Frustum::FromViewProjection(const glm::mat4& viewProjection)
{
    const glm::vec4 c1 = Column(viewProjection, 0);
    const glm::vec4 c2 = Column(viewProjection, 1);
    const glm::vec4 c3 = Column(viewProjection, 2);
    const glm::vec4 c4 = Column(viewProjection, 3);
    Frustum f;
    // Clip space keeps -w <= x <= w, so w + x >= 0 gives the left plane and w - x >= 0 the right;
    // y and z follow likewise.
    f.Planes = {Normalised(c4 + c1), Normalised(c4 - c1), Normalised(c4 + c2),
                Normalised(c4 - c2), Normalised(c4 + c3), Normalised(c4 - c3)};
    return f;
}

bool Frustum::IntersectsAabb(const glm::vec3& min, const glm::vec3& max) const
{
    // The corner farthest along the normal decides: if even it is outside, the whole box is.
    const auto inside = [&](const Plane& p) {
        const glm::vec3 corner(p.Normal.x >= 0.0f ? max.x : min.x, p.Normal.y >= 0.0f ? max.y : min.y,
                               p.Normal.z >= 0.0f ? max.z : min.z);
        // With normal (1, 0, 0) and distance 5, a box whose max.x is -6 gives -1 and is outside.
        return glm::dot(p.Normal, corner) + p.Distance >= 0.0f;
    };
    for (const Plane& p : Planes) {
        if (!inside(p))
            return false;
    }
    return true;
}

std::string Frustum::ToString() const
{
    static constexpr const char* Names[] = {"Left", "Right", "Bottom", "Top", "Near", "Far"};
    Core::RecordText text("Frustum");
    for (std::size_t i = 0; i < Planes.size(); ++i)
        text.Field(Names[i], fmt::format("{} {}", VectorText(Planes[i].Normal), Planes[i].Distance));
    return text.Str();
}

} // namespace Kestrelmoor::Client::Rendering
