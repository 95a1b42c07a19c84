#pragma once

#include <cstdint>
#include <utility>

namespace Kestrelmoor::Client::Rendering {

// The kinds of GL object a GlHandle can own; each is deleted with its own GL call.
enum class GlObjectKind { Program, Shader, Texture, Framebuffer, VertexArray, Buffer };

// Creates one object of a kind that needs no further argument (every kind but Shader).
std::uint32_t CreateGlObject(GlObjectKind kind);
// Deletes one object; a name of 0 is ignored.
void DeleteGlObject(GlObjectKind kind, std::uint32_t name);

// Sole owner of one GL object name: deletes it when destroyed or reset, passes it on when moved,
// and cannot be copied. GL objects belong to the context, which is current on the main thread
// only, so handles are created, reset and destroyed there, between the window's load and its
// closing. An owner that must let go of its objects before it dies (the application's closing
// callback) resets its handles; it needs no destructor of its own.
template <GlObjectKind Kind>
class GlHandle {
public:
    GlHandle() = default;
    // Takes ownership of an object made elsewhere (glCreateShader, glCreateProgram, ...).
    explicit GlHandle(std::uint32_t name) : m_name(name) {}
    ~GlHandle() { Reset(); }

    GlHandle(GlHandle&& other) noexcept : m_name(std::exchange(other.m_name, 0u)) {}
    GlHandle& operator=(GlHandle&& other) noexcept
    {
        if (this != &other) {
            Reset();
            m_name = std::exchange(other.m_name, 0u);
        }
        return *this;
    }
    GlHandle(const GlHandle&) = delete;
    GlHandle& operator=(const GlHandle&) = delete;

    // A new object of this kind.
    static GlHandle Create() requires(Kind != GlObjectKind::Shader) { return GlHandle(CreateGlObject(Kind)); }

    std::uint32_t Get() const { return m_name; }
    explicit operator bool() const { return m_name != 0; }

    // Deletes the object now; the handle is empty afterwards. Safe on an empty handle.
    void Reset() { DeleteGlObject(Kind, std::exchange(m_name, 0u)); }

    // Gives the name up without deleting it (a new owner takes it).
    [[nodiscard]] std::uint32_t Release() { return std::exchange(m_name, 0u); }

private:
    std::uint32_t m_name = 0;
};

using GlProgram = GlHandle<GlObjectKind::Program>;
using GlShader = GlHandle<GlObjectKind::Shader>;
using GlTexture = GlHandle<GlObjectKind::Texture>;
using GlFramebuffer = GlHandle<GlObjectKind::Framebuffer>;
using GlVertexArray = GlHandle<GlObjectKind::VertexArray>;
using GlBuffer = GlHandle<GlObjectKind::Buffer>;

} // namespace Kestrelmoor::Client::Rendering
