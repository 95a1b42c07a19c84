/*
 * Detects GL state that a pass leaves changed. Capture reads the tracked values into a plain
 * struct before the pass; after it, ExpectUnchanged captures again, lists the differences and
 * throws if the list is not empty. It only reports: the changed state stays as the pass left it.
 */
#include "client/rendering/GlStateSnapshot.hpp"

#include <epoxy/gl.h>
#include <fmt/format.h>

#include "core/Errors.hpp"

namespace Kestrelmoor::Client::Rendering {

namespace {

std::int32_t Integer(GLenum name)
{
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

} // namespace

GlStateSnapshot GlStateSnapshot::Capture()
{
    GlStateSnapshot s;
    s.DepthTest = glIsEnabled(GL_DEPTH_TEST) == GL_TRUE;
    GLboolean depthWrites = GL_FALSE;
    // The depth mask is a value rather than a capability, so glIsEnabled cannot report it.
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
    s.DepthWrites = depthWrites == GL_TRUE;
    s.CullFace = glIsEnabled(GL_CULL_FACE) == GL_TRUE;
    s.CullFaceMode = Integer(GL_CULL_FACE_MODE);
    s.Blend = glIsEnabled(GL_BLEND) == GL_TRUE;
    s.PolygonOffsetFill = glIsEnabled(GL_POLYGON_OFFSET_FILL) == GL_TRUE;
    s.DrawFramebuffer = Integer(GL_DRAW_FRAMEBUFFER_BINDING);
    glGetIntegerv(GL_VIEWPORT, s.Viewport.data());
    return s;
}

std::string GlStateSnapshot::ChangesFrom(const GlStateSnapshot& before) const
{
    struct Field {
        std::string_view Name;
        bool Differs;
    };
    // One row per tracked field: a field added to the struct but not here would be captured yet
    // never reported.
    const Field fields[] = {
        {"depth test", DepthTest != before.DepthTest},
        {"depth writes", DepthWrites != before.DepthWrites},
        {"face culling", CullFace != before.CullFace},
        {"culled face", CullFaceMode != before.CullFaceMode},
        {"blending", Blend != before.Blend},
        {"polygon offset", PolygonOffsetFill != before.PolygonOffsetFill},
        {"draw framebuffer", DrawFramebuffer != before.DrawFramebuffer},
        {"viewport", Viewport != before.Viewport},
    };
    std::string changes;
    for (const Field& field : fields) {
        if (!field.Differs)
            continue;
        // The separator goes before every name but the first, so changes to blending and viewport
        // give "blending, viewport".
        if (!changes.empty())
            changes += ", ";
        changes += field.Name;
    }
    return changes;
}

void GlStateSnapshot::ExpectUnchanged(const GlStateSnapshot& before, std::string_view pass)
{
    const std::string changes = Capture().ChangesFrom(before);
    if (!changes.empty())
        throw Core::InvalidOperationError(fmt::format("GL state changed by {}: {}", pass, changes));
}

} // namespace Kestrelmoor::Client::Rendering
