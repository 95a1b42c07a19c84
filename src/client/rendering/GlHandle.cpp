/*
 * Creates and deletes GL objects, matching each kind to its own GL call. Creation returns a bare
 * name that the caller then owns. Deletion must be given the same kind again, since a texture and
 * a buffer may bear the same number and the name alone does not tell them apart.
 */
#include "client/rendering/GlHandle.hpp"

#include <epoxy/gl.h>

#include "client/rendering/GlThread.hpp"
#include "core/Errors.hpp"

namespace Kestrelmoor::Client::Rendering {

std::uint32_t CreateGlObject(GlObjectKind kind)
{
    KESTRELMOOR_ASSERT_GL_THREAD();
    GLuint name = 0;
    switch (kind) {
    case GlObjectKind::Program: name = glCreateProgram(); break;
    case GlObjectKind::Texture: glGenTextures(1, &name); break;
    case GlObjectKind::Framebuffer: glGenFramebuffers(1, &name); break;
    case GlObjectKind::VertexArray: glGenVertexArrays(1, &name); break;
    case GlObjectKind::Buffer: glGenBuffers(1, &name); break;
    case GlObjectKind::Shader: throw Core::ArgumentError("A shader is created for its stage (glCreateShader).", "kind");
    }
    return name;
}

void DeleteGlObject(GlObjectKind kind, std::uint32_t name)
{
    // Tested before the thread assertion, so an empty or moved-from handle can be destroyed on any
    // thread.
    if (name == 0)
        return;
    KESTRELMOOR_ASSERT_GL_THREAD();
    switch (kind) {
    case GlObjectKind::Program: glDeleteProgram(name); break;
    case GlObjectKind::Shader: glDeleteShader(name); break;
    case GlObjectKind::Texture: glDeleteTextures(1, &name); break;
    case GlObjectKind::Framebuffer: glDeleteFramebuffers(1, &name); break;
    case GlObjectKind::VertexArray: glDeleteVertexArrays(1, &name); break;
    case GlObjectKind::Buffer: glDeleteBuffers(1, &name); break;
    }
}

} // namespace Kestrelmoor::Client::Rendering
