#include "client/app/GameWindow.hpp"

#include <chrono>

#include <epoxy/gl.h>
#include <GLFW/glfw3.h>
#include <fmt/format.h>

#include "core/Errors.hpp"

namespace Kestrelmoor::Client {

namespace {

std::string& LastGlfwError()
{
    static std::string text;
    return text;
}

void OnGlfwError(int code, const char* description)
{
    LastGlfwError() = fmt::format("GLFW error {}: {}", code, description != nullptr ? description : "");
}

[[noreturn]] void ThrowOpenFailure(std::string_view what)
{
    const std::string& glfw = LastGlfwError();
    throw Core::InvalidOperationError(glfw.empty() ? std::string(what) : fmt::format("{} ({})", what, glfw));
}

GameWindow* Owner(GLFWwindow* window)
{
    return static_cast<GameWindow*>(glfwGetWindowUserPointer(window));
}

} // namespace

GameWindow::GameWindow(Settings settings) : m_settings(std::move(settings)) {}

GameWindow::~GameWindow()
{
    Dispose();
}

void GameWindow::RegisterPlatform()
{
    glfwSetErrorCallback(OnGlfwError);
}

void GameWindow::Open()
{
    if (m_window != nullptr)
        throw Core::InvalidOperationError("The window is already open.");
    if (glfwInit() != GLFW_TRUE)
        ThrowOpenFailure("Could not initialise the windowing system");
    m_glfwInitialized = true;
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_FALSE);
    glfwWindowHint(GLFW_OPENGL_DEBUG_CONTEXT, GLFW_FALSE);
    m_window = glfwCreateWindow(m_settings.Width, m_settings.Height, m_settings.Title.c_str(), nullptr, nullptr);
    if (m_window == nullptr)
        ThrowOpenFailure("Could not open the window with an OpenGL 3.3 core context");
    glfwMakeContextCurrent(m_window);
    // The context must really be 3.3 or newer; asking for it is not proof.
    if (epoxy_gl_version() < 33)
        ThrowOpenFailure(fmt::format("The OpenGL context is version {}.{}, 3.3 is needed", epoxy_gl_version() / 10,
                                     epoxy_gl_version() % 10));
    glfwSwapInterval(1);
    glfwSetWindowUserPointer(m_window, this);
    // GLFW callbacks only note what happened; handlers run from the loop, outside GLFW's C code.
    glfwSetWindowCloseCallback(m_window, [](GLFWwindow* w) { Owner(w)->m_closeRequested = true; });
    glfwSetFramebufferSizeCallback(m_window, [](GLFWwindow* w, int width, int height) {
        Owner(w)->m_pendingResize = std::pair{width, height};
    });
}

void GameWindow::Run()
{
    using Clock = std::chrono::steady_clock;
    Open();
    for (auto& handler : Load)
        handler();
    Clock::time_point lastUpdate = Clock::now();
    Clock::time_point lastRender = lastUpdate;
    while (!m_closingRaised) {
        glfwPollEvents();
        if (m_pendingResize) {
            const auto [width, height] = *m_pendingResize;
            m_pendingResize.reset();
            for (auto& handler : FramebufferResize)
                handler(width, height);
        }
        if (m_closeRequested) {
            RaiseClosing();
            break;
        }
        const Clock::time_point updateStart = Clock::now();
        const double updateElapsed = std::chrono::duration<double>(updateStart - lastUpdate).count();
        lastUpdate = updateStart;
        for (auto& handler : Update)
            handler(updateElapsed);
        const Clock::time_point renderStart = Clock::now();
        const double renderElapsed = std::chrono::duration<double>(renderStart - lastRender).count();
        lastRender = renderStart;
        for (auto& handler : Render)
            handler(renderElapsed);
        glfwSwapBuffers(m_window);
    }
    Dispose();
}

void GameWindow::Close()
{
    if (m_window != nullptr)
        glfwSetWindowShouldClose(m_window, GLFW_TRUE);
    RaiseClosing();
}

void GameWindow::RaiseClosing()
{
    if (m_closingRaised)
        return;
    m_closingRaised = true;
    for (auto& handler : Closing)
        handler();
}

void GameWindow::Center()
{
    if (m_window == nullptr)
        throw Core::InvalidOperationError("The window is not open.");
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    const GLFWvidmode* mode = monitor != nullptr ? glfwGetVideoMode(monitor) : nullptr;
    if (mode == nullptr)
        throw Core::InvalidOperationError("no monitor to centre the window on");
    int monitorX = 0;
    int monitorY = 0;
    glfwGetMonitorPos(monitor, &monitorX, &monitorY);
    const auto [width, height] = Size();
    glfwSetWindowPos(m_window, monitorX + (mode->width - width) / 2, monitorY + (mode->height - height) / 2);
}

std::pair<int, int> GameWindow::Size() const
{
    int width = 0;
    int height = 0;
    if (m_window != nullptr)
        glfwGetWindowSize(m_window, &width, &height);
    return {width, height};
}

std::pair<int, int> GameWindow::FramebufferSize() const
{
    int width = 0;
    int height = 0;
    if (m_window != nullptr)
        glfwGetFramebufferSize(m_window, &width, &height);
    return {width, height};
}

void GameWindow::Dispose()
{
    if (m_window != nullptr) {
        glfwDestroyWindow(m_window);
        m_window = nullptr;
    }
    if (m_glfwInitialized) {
        glfwTerminate();
        m_glfwInitialized = false;
    }
}

} // namespace Kestrelmoor::Client
