// Opens a window with an OpenGL 3.3 core context on the display given by DISPLAY, clears it to a
// known colour and reads the colour back.
#include <array>
#include <cstdio>

#include <epoxy/gl.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

namespace {

void OnGlfwError(int code, const char* text)
{
    std::fprintf(stderr, "[test] glfw error %d: %s\n", code, text);
}

TEST(DisplayContextTest, CoreContextClearsAndReadsBack)
{
    glfwSetErrorCallback(OnGlfwError);
    ASSERT_EQ(glfwInit(), GLFW_TRUE) << "no display: run under scripts/with-display.sh";
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    glfwWindowHint(GLFW_VISIBLE, GLFW_TRUE);
    GLFWwindow* window = glfwCreateWindow(64, 48, "display test", nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    glfwMakeContextCurrent(window);

    EXPECT_GE(epoxy_gl_version(), 33);
    GLint profile = 0;
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    EXPECT_TRUE(profile & GL_CONTEXT_CORE_PROFILE_BIT);

    // Two distinct colours in turn, so a stale buffer cannot pass.
    const std::array<std::array<float, 3>, 2> colours{{{0.2f, 0.4f, 0.8f}, {1.0f, 0.0f, 0.5f}}};
    for (const auto& c : colours) {
        glViewport(0, 0, 64, 48);
        glClearColor(c[0], c[1], c[2], 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glFinish();
        std::array<unsigned char, 4> px{};
        glReadPixels(10, 20, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        EXPECT_NEAR(px[0], c[0] * 255.0f, 1.5f);
        EXPECT_NEAR(px[1], c[1] * 255.0f, 1.5f);
        EXPECT_NEAR(px[2], c[2] * 255.0f, 1.5f);
        EXPECT_EQ(px[3], 255);
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    glfwDestroyWindow(window);
    glfwTerminate();
}

} // namespace
