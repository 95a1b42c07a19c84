/*
 * Queries the current GL context and turns failures into empty answers. Each query first drains
 * pending errors, so that an older error is not taken for its own. The memory query looks for the
 * extension first, because its enum is only valid where the extension exists.
 */
#include "client/rendering/GlInfo.hpp"

#include <epoxy/gl.h>

namespace Kestrelmoor::Client::Rendering {

namespace {

void ClearErrors()
{
    // Bounded: a lost context reports an error on every call.
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
}

} // namespace

bool GlInfo::HasExtension(std::string_view name)
{
    ClearErrors();
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    if (glGetError() != GL_NO_ERROR)
        return false;
    for (GLint i = 0; i < count; ++i) {
        const auto* listed = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
        if (listed != nullptr && name == listed)
            return true;
    }
    ClearErrors();
    return false;
}

std::string GlInfo::RendererString()
{
    ClearErrors();
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    // Null is ruled out before the return, as std::string cannot be built from a null pointer.
    if (glGetError() != GL_NO_ERROR || renderer == nullptr)
        return {};
    return renderer;
}

std::optional<std::int64_t> GlInfo::TryTotalVideoMemoryBytes()
{
    if (!HasExtension(MemoryInfoExtension))
        return std::nullopt;
    ClearErrors();
    GLint kibibytes = 0;
    glGetIntegerv(static_cast<GLenum>(TotalAvailableMemoryNvx), &kibibytes);
    if (glGetError() != GL_NO_ERROR || kibibytes <= 0)
        return std::nullopt;
    // Widened before multiplying: 8388608 KiB is 8589934592 bytes, past the 32-bit range.
    return static_cast<std::int64_t>(kibibytes) * 1024;
}

} // namespace Kestrelmoor::Client::Rendering
