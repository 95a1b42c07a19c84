/*
 * Opens one GLFW window with an OpenGL 3.3 core context, runs the main loop and turns GLFW's
 * callbacks into calls of the handler lists. While glfwPollEvents runs, the callbacks only queue
 * input and note a resize or close request; Run then delivers the resize, the input in order of
 * arrival, the update and the render, and swaps the buffers. A close request and Close both end in
 * RaiseClosing, which calls the Closing handlers once while the context still exists. Run disposes
 * the window after that, but an exception from a handler leaves it open for the owner to dispose.
 */
#include "client/app/GameWindow.hpp"

#include <chrono>

#include <epoxy/gl.h>
#include <GLFW/glfw3.h>
#include <fmt/format.h>

#include "client/rendering/GlThread.hpp"
#include "core/Errors.hpp"

namespace Kestrelmoor::Client {

namespace {

// A static inside the function is built at first use, so an error reported very early still has a
// string to go to. It keeps the latest error only.
std::string& LastGlfwError()
{
    static std::string text;
    return text;
}

// GLFW owns the description and may reuse it at the next error, so the text is copied.
void OnGlfwError(int code, const char* description)
{
    LastGlfwError() = fmt::format("GLFW error {}: {}", code, description != nullptr ? description : "");
}

// Adds GLFW's own reason in brackets when there is one; otherwise the message is the given text
// alone.
[[noreturn]] void ThrowOpenFailure(std::string_view what)
{
    const std::string& glfw = LastGlfwError();
    throw Core::InvalidOperationError(glfw.empty() ? std::string(what) : fmt::format("{} ({})", what, glfw));
}

// Valid in callbacks because Open sets the user pointer before installing them. The pointer is the
// object's address, so the GameWindow must stay where it is while open.
GameWindow* Owner(GLFWwindow* window)
{
    return static_cast<GameWindow*>(glfwGetWindowUserPointer(window));
}

// GLFW reports joystick changes to one process-wide callback; the open window takes them.
GameWindow* g_joystickOwner = nullptr;

// GLFW's triggers rest at -1 and reach +1 fully pulled; the client reads 0..1.
float TriggerValue(float axis)
{
    // At half travel the axis is 0, which gives (0 + 1) * 0.5 = 0.5.
    return (axis + 1.0f) * 0.5f;
}

// Empty when nothing is connected under the id, when the joystick has no gamepad mapping, or when
// it disappears between the two calls. The raw state is read only after GLFW has filled it.
std::optional<GamepadDevice> ReadGamepad(int id)
{
    GLFWgamepadstate raw;
    if (glfwJoystickIsGamepad(id) != GLFW_TRUE || glfwGetGamepadState(id, &raw) != GLFW_TRUE)
        return std::nullopt;
    GamepadDevice pad;
    pad.Id = id;
    // GLFW may return null here, and a std::string must not be built from null.
    const char* name = glfwGetGamepadName(id);
    pad.Name = name != nullptr ? name : "gamepad";
    // Copied index by index, so GamepadState's buttons follow GLFW's order and ButtonCount must
    // not exceed the size of GLFW's array, 15.
    for (int b = 0; b < GamepadState::ButtonCount; ++b)
        pad.State.Buttons[static_cast<std::size_t>(b)] = raw.buttons[b] == GLFW_PRESS;
    // Sticks keep GLFW's range of -1 to 1, with no dead zone applied at this point.
    pad.State.Sticks[0] = {raw.axes[GLFW_GAMEPAD_AXIS_LEFT_X], raw.axes[GLFW_GAMEPAD_AXIS_LEFT_Y]};
    pad.State.Sticks[1] = {raw.axes[GLFW_GAMEPAD_AXIS_RIGHT_X], raw.axes[GLFW_GAMEPAD_AXIS_RIGHT_Y]};
    pad.State.Triggers[0] = TriggerValue(raw.axes[GLFW_GAMEPAD_AXIS_LEFT_TRIGGER]);
    pad.State.Triggers[1] = TriggerValue(raw.axes[GLFW_GAMEPAD_AXIS_RIGHT_TRIGGER]);
    return pad;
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

// Has to be called before Open: GLFW accepts an error callback before glfwInit, and without it a
// failed start carries only the general text.
void GameWindow::RegisterPlatform()
{
    glfwSetErrorCallback(OnGlfwError);
}

// Throws when already open, when there is no display, or when the context can't be had. A failure
// after glfwInit leaves the library started, so another attempt skips that step; Dispose ends it.
void GameWindow::Open()
{
    if (m_window != nullptr)
        throw Core::InvalidOperationError("The window is already open.");
    if (!m_glfw) {
        // On this platform the windowing system fails to start only when there is no X display
        // to talk to (DISPLAY unset or naming no running server).
        if (glfwInit() != GLFW_TRUE)
            throw NoDisplayError(LastGlfwError().empty() ? "the windowing system could not start" : LastGlfwError());
        // Set only after a successful start, so that glfwTerminate is paired with it.
        m_glfw.emplace();
    }
    // Hints persist from one window to the next, so they are reset before the ones needed here are
    // set.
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
    // The version query below needs a current context. It returns ten times the major version plus
    // the minor: a 3.2 context gives 32, is refused, and is printed as 3.2 by the division and
    // remainder.
    glfwMakeContextCurrent(window);
    Rendering::GlThread::Claim();
    // The context must really be 3.3 or newer; asking for it is not proof.
    if (epoxy_gl_version() < 33)
        ThrowOpenFailure(fmt::format("The OpenGL context is version {}.{}, 3.3 is needed", epoxy_gl_version() / 10,
                                     epoxy_gl_version() % 10));
    // Makes a buffer swap wait for the display's refresh. Run has no sleep of its own, so this is
    // what paces the loop.
    glfwSwapInterval(1);
    glfwSetWindowUserPointer(window, this);
    // GLFW callbacks only note what happened; handlers run from the loop, outside GLFW's C code.
    glfwSetWindowCloseCallback(window, [](GLFWwindow* w) { Owner(w)->m_closeRequested = true; });
    // Only the latest size is kept; several changes during one poll reach the handlers as one.
    glfwSetFramebufferSizeCallback(window, [](GLFWwindow* w, int width, int height) {
        Owner(w)->m_pendingResize = std::pair{width, height};
    });
    // Repeats and releases are not queued. Code that needs to know whether a key is held asks
    // IsKeyDown.
    glfwSetKeyCallback(window, [](GLFWwindow* w, int key, int, int action, int) {
        if (action == GLFW_PRESS && key != GLFW_KEY_UNKNOWN)
            Owner(w)->m_pendingInput.push_back({InputEvent::Key, key});
    });
    glfwSetCharCallback(window, [](GLFWwindow* w, unsigned int character) {
        Owner(w)->m_pendingInput.push_back({InputEvent::Character, static_cast<int>(character)});
    });
    glfwSetMouseButtonCallback(window, [](GLFWwindow* w, int button, int action, int) {
        Owner(w)->m_pendingInput.push_back(
            {action == GLFW_PRESS ? InputEvent::ButtonDown : InputEvent::ButtonUp, button});
    });
    glfwSetCursorPosCallback(window, [](GLFWwindow* w, double x, double y) {
        Owner(w)->m_pendingInput.push_back({InputEvent::Move, 0, static_cast<float>(x), static_cast<float>(y)});
    });
    // Only vertical scrolling is passed on; the horizontal offset is dropped.
    glfwSetScrollCallback(window, [](GLFWwindow* w, double, double y) {
        Owner(w)->m_pendingInput.push_back({InputEvent::Wheel, 0, 0.0f, static_cast<float>(y)});
    });
    // The joystick callback has no window argument, hence the global pointer. A window opened
    // later would take the events over.
    g_joystickOwner = this;
    glfwSetJoystickCallback([](int id, int event) {
        if (g_joystickOwner != nullptr)
            g_joystickOwner->m_pendingInput.push_back({InputEvent::Gamepad, id, 0.0f, 0.0f, event == GLFW_CONNECTED});
    });
}

void GameWindow::Run()
{
    using Clock = std::chrono::steady_clock;
    Open();
    for (auto& handler : Load)
        handler();
    // Started after the Load handlers, so that loading time doesn't count as the first elapsed
    // time.
    Clock::time_point lastUpdate = Clock::now();
    Clock::time_point lastRender = lastUpdate;
    while (!m_closingRaised) {
        glfwPollEvents();
        // Handled before input, update and render, so that the frame is drawn at the new size. The
        // pending value is cleared first, which lets a handler cause another resize for the next
        // turn.
        if (m_pendingResize) {
            const auto [width, height] = *m_pendingResize;
            m_pendingResize.reset();
            for (auto& handler : FramebufferResize)
                handler(width, height);
        }
        DispatchInput();
        if (m_closeRequested) {
            RaiseClosing();
            break;
        }
        const Clock::time_point updateStart = Clock::now();
        // Measured from the start of one update to the start of the next, so it includes rendering
        // and the wait in the swap. Render keeps its own pair of times.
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

void GameWindow::DispatchInput()
{
    // Handlers may close the window or change the cursor; the queue is swapped out first.
    std::vector<InputEvent> events;
    // A handler can trigger a callback that queues more input. That lands in the now empty member
    // and waits for the next turn, instead of growing the vector this loop is walking.
    events.swap(m_pendingInput);
    for (const InputEvent& e : events) {
        switch (e.Type) {
        case InputEvent::Key:
            for (auto& handler : KeyDown)
                handler(e.Code);
            break;
        case InputEvent::Character:
            for (auto& handler : CharacterTyped)
                handler(static_cast<std::uint32_t>(e.Code));
            break;
        case InputEvent::ButtonDown:
            for (auto& handler : MouseDown)
                handler(e.Code);
            break;
        case InputEvent::ButtonUp:
            for (auto& handler : MouseUp)
                handler(e.Code);
            break;
        case InputEvent::Move:
            for (auto& handler : MouseMove)
                handler(e.X, e.Y);
            break;
        case InputEvent::Wheel:
            for (auto& handler : MouseWheel)
                handler(e.Y);
            break;
        case InputEvent::Gamepad: {
            // A joystick without a gamepad mapping is not a gamepad; one that went away can no
            // longer be read, so it is named by its id alone.
            std::optional<GamepadDevice> pad = e.Connected ? ReadGamepad(e.Code) : std::nullopt;
            // This skips the handlers for a joystick that can't be read as a gamepad. Its
            // disconnection is still announced, so handlers must accept an id they were never told
            // of.
            if (e.Connected && !pad)
                break;
            if (!pad) {
                pad.emplace();
                pad->Id = e.Code;
            }
            for (auto& handler : GamepadConnectionChanged)
                handler(*pad, e.Connected);
            break;
        }
        }
        // Once closing has been raised the handlers' resources may be released, so the rest of the
        // batch is dropped.
        if (m_closingRaised)
            break;
    }
}

std::pair<float, float> GameWindow::CursorPosition() const
{
    double x = 0.0;
    double y = 0.0;
    if (m_window != nullptr)
        glfwGetCursorPos(m_window.get(), &x, &y);
    return {static_cast<float>(x), static_cast<float>(y)};
}

// The disabled mode hides the cursor and holds it in the window while movement goes on being
// reported without limit, as mouse look needs.
void GameWindow::SetCursorCaptured(bool captured)
{
    if (m_window != nullptr)
        glfwSetInputMode(m_window.get(), GLFW_CURSOR, captured ? GLFW_CURSOR_DISABLED : GLFW_CURSOR_NORMAL);
}

bool GameWindow::CursorCaptured() const
{
    return m_window != nullptr && glfwGetInputMode(m_window.get(), GLFW_CURSOR) == GLFW_CURSOR_DISABLED;
}

// Does nothing when there is no window, or no monitor mode to switch to.
void GameWindow::ToggleFullscreen()
{
    if (m_window == nullptr)
        return;
    GLFWwindow* window = m_window.get();
    if (IsFullscreen()) {
        // Always filled by now, since the window is created windowed and only the code below makes
        // it fullscreen.
        const auto [x, y, width, height] = m_windowedRect;
        glfwSetWindowMonitor(window, nullptr, x, y, width, height, GLFW_DONT_CARE);
        return;
    }
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    const GLFWvidmode* mode = monitor != nullptr ? glfwGetVideoMode(monitor) : nullptr;
    if (mode == nullptr)
        return;
    // Must be read before the switch, which replaces the position and size.
    glfwGetWindowPos(window, &m_windowedRect[0], &m_windowedRect[1]);
    glfwGetWindowSize(window, &m_windowedRect[2], &m_windowedRect[3]);
    // Uses the monitor's current mode, so the desktop resolution and refresh rate stay as they
    // are.
    glfwSetWindowMonitor(window, monitor, 0, 0, mode->width, mode->height, mode->refreshRate);
}

bool GameWindow::IsFullscreen() const
{
    return m_window != nullptr && glfwGetWindowMonitor(m_window.get()) != nullptr;
}

std::vector<GamepadDevice> GameWindow::ConnectedGamepads() const
{
    std::vector<GamepadDevice> pads;
    if (m_window == nullptr)
        return pads;
    // Every slot is asked, because unplugging a pad can leave a gap before the next one.
    for (int id = GLFW_JOYSTICK_1; id <= GLFW_JOYSTICK_LAST; ++id)
        if (std::optional<GamepadDevice> pad = ReadGamepad(id))
            pads.push_back(std::move(*pad));
    return pads;
}

// The Closing handlers run inside this call, before it returns to its caller.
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
    // Set before the handlers run, so that one of them calling Close doesn't start the round
    // again.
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
    // The monitor's own position counts on a desktop of several. With the primary at x 2560 and
    // 1920 wide, a window 1280 wide goes to 2560 + 320 = 2880.
    glfwSetWindowPos(m_window.get(), monitorX + (mode->width - width) / 2, monitorY + (mode->height - height) / 2);
}

// In screen coordinates, which can differ from the pixels of FramebufferSize. Both return 0 by 0
// without a window.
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

// Can be called again without effect. The joystick callback is removed only while GLFW is running,
// as the call requires.
void GameWindow::Dispose()
{
    if (g_joystickOwner == this) {
        g_joystickOwner = nullptr;
        if (m_glfw)
            glfwSetJoystickCallback(nullptr);
    }
    // The window must go before the library, since destroying a window needs GLFW still running.
    m_window.reset();
    m_glfw.reset();
}

} // namespace Kestrelmoor::Client
