#pragma once

#include <glm/vec3.hpp>

namespace Kestrelmoor::Client::Rendering {

// Where a posed camera (a fixed pose given on the command line) puts its eye.
class PoseFraming {
public:
    // The posed position is the eye itself: scripted poses name the exact viewpoint.
    static glm::vec3 Eye(const glm::vec3& position) { return position; }
};

} // namespace Kestrelmoor::Client::Rendering
