#pragma once

#include <string>

#include <glm/vec3.hpp>

namespace Kestrelmoor::Client::Rendering {

// The five flat colours of one person's figure (linear RGB), in drawing order.
struct ActorColors {
    glm::vec3 Skin{0.0f};
    glm::vec3 Hair{0.0f};
    glm::vec3 Shirt{0.0f};
    glm::vec3 Pants{0.0f};
    glm::vec3 Shoe{0.0f};

    // "ActorColors { Skin = <r, g, b>, Hair = ..., Shoe = <r, g, b> }".
    std::string ToString() const;
    friend bool operator==(const ActorColors&, const ActorColors&) = default;
};

} // namespace Kestrelmoor::Client::Rendering
