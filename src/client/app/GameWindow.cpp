#include "client/app/GameWindow.hpp"

#include <chrono>

#include <epoxy/gl.h>
#include <GLFW/glfw3.h>
#include <fmt/format.h>

#include "client/rendering/GlThread.hpp"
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

GameWindow::GlfwLibrary::~GlfwLibrary()
{
    glfwTerminate();
}

void GameWindow::WindowDeleter::operator()(GLFWwindow* window) const
{
    glfwDestroyWindow(window);
}

bool GameWindow::IsKeyDown(int key) const
{
    return m_window != nullptr && glfwGetKey(m_window.get(), key) == GLFW_PRESS;
}

void GameWindow::RegisterPlatform()
{
    glfwSetErrorCallback(OnGlfwError);
}

void GameWindow::Open()
{
    if (m_window != nullptr)
        throw Core::InvalidOperationError("The window is already open.");
    if (!m_glfw) {
        // On this platform the windowing system fails to start only when there is no X display
        // to talk to (DISPLAY unset or naming no running server).
        if (glfwInit() != GLFW_TRUE)
            throw NoDisplayError(LastGlfwError().empty() ? "the windowing system could not start" : LastGlfwError());
        m_glfw.emplace();
    }
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_FALSE);
    glfwWindowHint(GLFW_OPENGL_DEBUG_CONTEXT, GLFW_FALSE);
    m_window.reset(glfwCreateWindow(m_settings.Width, m_settings.Height, m_settings.Title.c_str(), nullptr, nullptr));
    if (m_window == nullptr)
        ThrowOpenFailure("Could not open the window with an OpenGL 3.3 core context");
    GLFWwindow* window = m_window.get();
    glfwMakeContextCurrent(window);
    Rendering::GlThread::Claim();
    // The context must really be 3.3 or newer; asking for it is not proof.
    if (epoxy_gl_version() < 33)
        ThrowOpenFailure(fmt::format("The OpenGL context is version {}.{}, 3.3 is needed", epoxy_gl_version() / 10,
                                     epoxy_gl_version() % 10));
    glfwSwapInterval(1);
    glfwSetWindowUserPointer(window, this);
    // GLFW callbacks only note what happened; handlers run from the loop, outside GLFW's C code.
    glfwSetWindowCloseCallback(window, [](GLFWwindow* w) { Owner(w)->m_closeRequested = true; });
    glfwSetFramebufferSizeCallback(window, [](GLFWwindow* w, int width, int height) {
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
        glfwSwapBuffers(m_window.get());
    }
    Dispose();
}

void GameWindow::Close()
{
    if (m_window != nullptr)
        glfwSetWindowShouldClose(m_window.get(), GLFW_TRUE);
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
    glfwSetWindowPos(m_window.get(), monitorX + (mode->width - width) / 2, monitorY + (mode->height - height) / 2);
}

std::pair<int, int> GameWindow::Size() const
{
    int width = 0;
    int height = 0;
    if (m_window != nullptr)
        glfwGetWindowSize(m_window.get(), &width, &height);
    return {width, height};
}

std::pair<int, int> GameWindow::FramebufferSize() const
{
    int width = 0;
    int height = 0;
    if (m_window != nullptr)
        glfwGetFramebufferSize(m_window.get(), &width, &height);
    return {width, height};
}

void GameWindow::Dispose()
{
    m_window.reset();
    m_glfw.reset();
}

} // namespace Kestrelmoor::Client
