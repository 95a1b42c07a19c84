/*
 * Builds the player's collision box from its feet and prints boxes as text.
 */
#include "client/physics/Aabb.hpp"

#include "client/text/VectorText.hpp"
#include "core/RecordText.hpp"

namespace Kestrelmoor::Client::Physics {

Aabb Aabb::PlayerAt(const glm::vec3& feet)
{
    // Feet at (10, 5, 10) give a box from (9.1, 5, 9.1) to (10.9, 12, 10.9).
    return {feet - glm::vec3(PlayerHalfWidth, 0.0f, PlayerHalfWidth),
            feet + glm::vec3(PlayerHalfWidth, PlayerHeight, PlayerHalfWidth)};
}

std::string Aabb::ToString() const
{
    return Core::RecordText("Aabb")
        .Field("Min", Rendering::VectorText(Min))
        .Field("Max", Rendering::VectorText(Max))
        .Str();
}

} // namespace Kestrelmoor::Client::Physics
