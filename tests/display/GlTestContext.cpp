/*
 * Opens the one hidden window whose context the GL tests share, and supplies the targets, state
 * reset and full-screen draw they work with. The first successful EnsureGlContext fills
 * `g_window`, later calls only make it current again, and Shutdown releases it at exit. Everything
 * else here issues GL calls, so it needs that context current first. A test usually constructs an
 * OffscreenTarget, draws while it is bound and reads the pixels back; reading binds the target
 * again and leaves it bound.
 */
#include "display/GlTestContext.hpp"

#include <array>
#include <cstdio>
#include <cstdlib>

#include <GLFW/glfw3.h>

#include "client/rendering/GlThread.hpp"

namespace Kestrelmoor::Tests {

namespace {

void OnGlfwError(int code, const char* text)
{
    std::fprintf(stderr, "[test] glfw error %d: %s\n", code, text);
}

// Null until a window exists, and null again after a failed attempt, so the next call starts over
// from glfwInit.
GLFWwindow* g_window = nullptr;

void Shutdown()
{
    if (g_window != nullptr) {
        glfwDestroyWindow(g_window);
        g_window = nullptr;
    }
    glfwTerminate();
}

} // namespace

bool EnsureGlContext(std::string& error)
{
    if (g_window != nullptr) {
        glfwMakeContextCurrent(g_window);
        Client::Rendering::GlThread::Claim();
        return true;
    }
    // Set before glfwInit, which GLFW allows, so that a failing start also prints its detailed
    // cause.
    glfwSetErrorCallback(OnGlfwError);
    if (glfwInit() != GLFW_TRUE) {
        error = "no display: run under scripts/with-display.sh";
        return false;
    }
    // Hints affect only windows created after them. Version 3.3 core is what the `#version 330
    // core` shader below needs.
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    g_window = glfwCreateWindow(64, 64, "gl test", nullptr, nullptr);
    if (g_window == nullptr) {
        error = "no OpenGL 3.3 core context";
        // Shutdown is not registered yet on this path, so GLFW has to be closed here.
        glfwTerminate();
        return false;
    }
    glfwMakeContextCurrent(g_window);
    Client::Rendering::GlThread::Claim();
    // Reached once per run, because later calls return early at the top.
    std::atexit(Shutdown);
    return true;
}

OffscreenTarget::OffscreenTarget(int width, int height, GLenum internalFormat) : m_width(width), m_height(height)
{
    // Integer textures must be given an integer pixel format even when no data is passed; GL
    // rejects the call otherwise.
    const bool isInteger = internalFormat == GL_RG32UI || internalFormat == GL_R32UI;
    glGenTextures(1, &m_colour);
    glBindTexture(GL_TEXTURE_2D, m_colour);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internalFormat), width, height, 0,
                 isInteger ? GL_RG_INTEGER : GL_RGBA, isInteger ? GL_UNSIGNED_INT : GL_FLOAT, nullptr);
    // The default minifying filter expects mipmaps, but only level 0 exists, and integer textures
    // cannot be filtered linearly.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glGenFramebuffers(1, &m_framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_colour, 0);
    m_complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    // The framebuffer stays bound on return. DepthTarget relies on this to attach its depth
    // buffer.
    glViewport(0, 0, width, height);
}

OffscreenTarget::~OffscreenTarget()
{
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &m_framebuffer);
    glDeleteTextures(1, &m_colour);
}

void OffscreenTarget::Bind() const
{
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    glViewport(0, 0, m_width, m_height);
}

std::vector<float> OffscreenTarget::ReadFloats() const
{
    // Four floats per pixel whatever the format's own channels: an 8 by 8 target gives 256.
    std::vector<float> pixels(static_cast<std::size_t>(m_width * m_height * 4));
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    glFinish();
    glReadPixels(0, 0, m_width, m_height, GL_RGBA, GL_FLOAT, pixels.data());
    return pixels;
}

std::vector<std::uint32_t> OffscreenTarget::ReadUints2() const
{
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(m_width * m_height * 2));
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    glFinish();
    // A pixel is 8 bytes, so rows need no padding at this alignment and fill the vector exactly.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, m_width, m_height, GL_RG_INTEGER, GL_UNSIGNED_INT, pixels.data());
    return pixels;
}

// Vertex ids 0, 1 and 2 give the corners (-1, -1), (3, -1) and (-1, 3). The triangle reaches past
// the screen on two sides, so its inside covers the whole -1..1 square without a diagonal seam.
const char* const FullScreenVertexSource = R"GLSL(#version 330 core
void main()
{
    vec2 ndc = vec2(float((gl_VertexID * 2) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
    gl_Position = vec4(ndc, 0.0, 1.0);
}
)GLSL";

// The masks and the scissor test matter even to a test that only clears, since glClear obeys them.
void ResetGlState()
{
    constexpr std::array<GLenum, 6> capabilities{GL_DEPTH_TEST,   GL_CULL_FACE,    GL_BLEND,
                                                 GL_SCISSOR_TEST, GL_STENCIL_TEST, GL_POLYGON_OFFSET_FILL};
    for (const GLenum capability : capabilities)
        glDisable(capability);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CCW);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glBindVertexArray(0);
    glUseProgram(0);
    glActiveTexture(GL_TEXTURE0);
}

void DrawFullScreenTriangle()
{
    // A core profile refuses to draw without a bound vertex array, even an empty one. It is made
    // on first use and kept, which works because the tests share one context.
    static GLuint vertexArray = 0;
    if (vertexArray == 0)
        glGenVertexArrays(1, &vertexArray);
    glBindVertexArray(vertexArray);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
}

} // namespace Kestrelmoor::Tests
