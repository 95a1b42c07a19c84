#pragma once

#include <glm/vec3.hpp>

namespace Kestrelmoor::Client::Rendering {

// The frame-wide GL state that no single renderer owns. Main thread, context current.
class GlState {
public:
    // Depth testing and back-face culling, the state every pass starts from.
    static void EnableSceneDefaults();
    // The viewport over the whole framebuffer.
    static void SetViewport(int width, int height);
    // Clears colour (to `color`, alpha 1) and depth of the bound framebuffer.
    static void ClearColorAndDepth(const glm::vec3& color);
};

} // namespace Kestrelmoor::Client::Rendering
