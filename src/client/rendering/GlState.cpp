/*
 * Sets the depth, culling and viewport state and clears the bound framebuffer.
 */
#include "client/rendering/GlState.hpp"

#include <epoxy/gl.h>

namespace Kestrelmoor::Client::Rendering {

void GlState::EnableSceneDefaults()
{
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
}

void GlState::SetViewport(int width, int height)
{
    glViewport(0, 0, width, height);
}

void GlState::ClearColorAndDepth(const glm::vec3& color)
{
    glClearColor(color.r, color.g, color.b, 1.0f);
    // glClear obeys the depth mask, so depth is cleared only while depth writes are on.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

} // namespace Kestrelmoor::Client::Rendering
