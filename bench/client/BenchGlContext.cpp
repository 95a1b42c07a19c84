/*
 * Creates one invisible GLFW window on demand and shares it among the benchmarks that need OpenGL.
 */
#include "BenchGlContext.hpp"

// epoxy first: it must come before any GL header, and GLFW includes the system one.
#include <epoxy/gl.h>
#include <GLFW/glfw3.h>

#include "client/rendering/GlThread.hpp"

namespace Kestrelmoor::Bench {

GLFWwindow* HiddenGlContext()
{
    // Runs once, on the first caller's thread: the context becomes current there only, and a null
    // from a failed attempt is returned to later callers without a retry.
    static GLFWwindow* const window = [] {
        if (glfwInit() != GLFW_TRUE)
            return static_cast<GLFWwindow*>(nullptr);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
        glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
        // macOS grants a core profile context only with this hint set.
        glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        GLFWwindow* created = glfwCreateWindow(64, 64, "bench", nullptr, nullptr);
        if (created != nullptr) {
            glfwMakeContextCurrent(created);
            Client::Rendering::GlThread::Claim();
        }
        return created;
    }();
    return window;
}

} // namespace Kestrelmoor::Bench
