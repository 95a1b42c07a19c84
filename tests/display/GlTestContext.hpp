#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <epoxy/gl.h>
#include <gtest/gtest.h>

namespace Kestrelmoor::Tests {

// One hidden GLFW window with an OpenGL 3.3 core context, made current on the calling thread and
// kept for the whole test run. Returns false (with the reason in `error`) when no display is there.
bool EnsureGlContext(std::string& error);

// Puts back the pipeline state a test may leave behind (capabilities off, masks open, default
// bindings), so that no test depends on which tests ran before it in the shared context.
void ResetGlState();

// Base of the GL tests: every test starts with the shared context current, the default pipeline
// state and no GL error pending.
class GlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(EnsureGlContext(error)) << error;
        ResetGlState();
        while (glGetError() != GL_NO_ERROR) {
        }
    }
};

// An off-screen colour target of one format for drawing test passes and reading the pixels back.
// Binds its framebuffer and sets the viewport on construction and on Bind().
class OffscreenTarget {
public:
    OffscreenTarget(int width, int height, GLenum internalFormat);
    ~OffscreenTarget();

    OffscreenTarget(const OffscreenTarget&) = delete;
    OffscreenTarget& operator=(const OffscreenTarget&) = delete;

    void Bind() const;
    bool IsComplete() const { return m_complete; }
    GLuint Framebuffer() const { return m_framebuffer; }

    // Four floats per pixel, bottom row first (targets of a float or normalised format).
    std::vector<float> ReadFloats() const;
    // Two unsigned integers per pixel, bottom row first (an RG32UI target).
    std::vector<std::uint32_t> ReadUints2() const;

    int Width() const { return m_width; }
    int Height() const { return m_height; }

private:
    int m_width;
    int m_height;
    GLuint m_framebuffer = 0;
    GLuint m_colour = 0;
    bool m_complete = false;
};

// A vertex stage that covers the target with one triangle from an empty vertex array.
extern const char* const FullScreenVertexSource;

// Draws that triangle (the caller has made its program current).
void DrawFullScreenTriangle();

} // namespace Kestrelmoor::Tests
