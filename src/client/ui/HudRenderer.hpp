#pragma once

#include <cstdint>
#include <string_view>

#include "client/rendering/GlHandle.hpp"
#include "client/rendering/ShaderProgram.hpp"
#include "client/ui/HudBatch.hpp"

namespace Kestrelmoor::Client {

// The client's one immediate-mode 2-D batcher. Overlays append shapes and text between Begin and
// End (through the HudBatch drawing calls); End uploads the whole batch and draws it with one draw
// call into the bound framebuffer, over the finished 3-D frame. Created, used and released on the
// main thread with the window's GL context current.
class HudRenderer : public HudBatch {
public:
    static std::string_view VertexSource();
    static std::string_view FragmentSource();

    // Builds the "hud" program (a compile or link failure throws out of here), the font atlas
    // texture and the vertex array with its buffer.
    HudRenderer();

    // Starts a batch for a framebuffer of that size in pixels; draws nothing.
    void Begin(int framebufferWidth, int framebufferHeight);

    // Draws the batch with depth test and face culling off and straight-alpha blending on, then
    // leaves blending off and face culling and the depth test on (the 3-D passes' defaults, not
    // whatever was set before). An empty batch touches no GL state. The list is kept until the
    // next Begin.
    void End();

    // Deletes the vertex array, the vertex buffer, the font texture and the program, in that
    // order (the order in which they go with the object too); safe twice.
    void Dispose();

    std::uint32_t FontTexture() const { return m_fontTexture.Get(); }
    std::uint32_t VertexArray() const { return m_vertexArray.Get(); }
    float ViewportWidth() const { return m_viewportWidth; }
    float ViewportHeight() const { return m_viewportHeight; }

private:
    // Declared in the reverse of the order of release.
    Rendering::ShaderProgram m_program;
    Rendering::GlTexture m_fontTexture;
    Rendering::GlBuffer m_vertexBuffer;
    Rendering::GlVertexArray m_vertexArray;
    float m_viewportWidth = 0.0f;
    float m_viewportHeight = 0.0f;
};

} // namespace Kestrelmoor::Client
