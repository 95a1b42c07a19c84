#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client/input/GamepadState.hpp"
#include "core/Errors.hpp"

struct GLFWwindow;

namespace Kestrelmoor::Client {

// The window cannot open because there is no display to open it on; the message is GLFW's.
class NoDisplayError : public Core::InvalidOperationError {
public:
    using Core::InvalidOperationError::InvalidOperationError;
};

// The client's one window with its OpenGL 3.3 core context (GLFW). Constructing it opens nothing;
// Run opens the window, raises Load once, then per iteration processes events and raises Update
// and Render and presents the frame, until a close is requested. Closing is raised once, when the
// user or the program asks to close; the loop then ends and the window is torn down. Handlers run
// on the calling (main) thread; an error in one ends the loop and leaves the window for Dispose.
class GameWindow {
public:
    struct Settings {
        std::string Title;
        int Width = 1600;
        int Height = 900;
    };

    explicit GameWindow(Settings settings);
    GameWindow(const GameWindow&) = delete;
    GameWindow& operator=(const GameWindow&) = delete;

    // Makes GLFW the windowing and input platform: its errors are kept for the error that
    // reports a window or context that cannot be opened.
    static void RegisterPlatform();

    // Subscribers, raised in subscription order.
    std::vector<std::function<void()>> Load;
    std::vector<std::function<void(double elapsedSeconds)>> Update;
    std::vector<std::function<void(double elapsedSeconds)>> Render;
    std::vector<std::function<void(int width, int height)>> FramebufferResize;
    std::vector<std::function<void()>> Closing;
    // Input, raised from the loop after the window's events were processed, in arrival order.
    // Keys are GLFW key codes, buttons GLFW mouse button numbers (0 left, 1 right, 2 middle),
    // positions window pixels; a gamepad connection change names GLFW's joystick id.
    std::vector<std::function<void(int key)>> KeyDown;
    std::vector<std::function<void(std::uint32_t character)>> CharacterTyped;
    std::vector<std::function<void(int button)>> MouseDown;
    std::vector<std::function<void(int button)>> MouseUp;
    std::vector<std::function<void(float x, float y)>> MouseMove;
    std::vector<std::function<void(float delta)>> MouseWheel;
    std::vector<std::function<void(const GamepadDevice& pad, bool connected)>> GamepadConnectionChanged;

    void Run();
    // Asks the window to close: Closing runs now (once), and the loop ends after this iteration.
    void Close();
    // Centres the window on the primary monitor; raises InvalidOperationError without one.
    void Center();

    bool IsOpen() const { return m_window != nullptr; }
    // Whether a key (GLFW key code) is held now; false while the window is not open.
    bool IsKeyDown(int key) const;
    std::pair<int, int> Size() const;
    std::pair<int, int> FramebufferSize() const;

    // The cursor position in window pixels; (0, 0) while the window is not open.
    std::pair<float, float> CursorPosition() const;
    // Captures the cursor (hidden, unbounded motion) or gives it back.
    void SetCursorCaptured(bool captured);
    bool CursorCaptured() const;

    // Switches between fullscreen on the primary monitor and the windowed size and place it had.
    void ToggleFullscreen();
    bool IsFullscreen() const;

    // The connected joysticks that have a gamepad mapping, by id, with their current states.
    std::vector<GamepadDevice> ConnectedGamepads() const;
    // The window as the system knows it, for platform hooks: the X11 window's id as a
    // pointer-sized value; null while not open or when the window is not an X11 window.
    void* NativeHandle() const;

    // Destroys the window if the loop left it (an error ended it) and releases GLFW before the
    // object goes (it does so itself otherwise). Idempotent.
    void Dispose();

private:
    // GLFW from a successful initialisation to its termination.
    struct GlfwLibrary {
        GlfwLibrary() = default;
        GlfwLibrary(const GlfwLibrary&) = delete;
        GlfwLibrary& operator=(const GlfwLibrary&) = delete;
        ~GlfwLibrary();
    };
    struct WindowDeleter {
        void operator()(GLFWwindow* window) const;
    };

    void Open();
    void RaiseClosing();
    void DispatchInput();

    struct InputEvent {
        enum Kind { Key, Character, ButtonDown, ButtonUp, Move, Wheel, Gamepad } Type = Key;
        int Code = 0;
        float X = 0.0f;
        float Y = 0.0f;
        bool Connected = false;
    };

    Settings m_settings;
    // The library outlives the window: members go in reverse order.
    std::optional<GlfwLibrary> m_glfw;
    std::unique_ptr<GLFWwindow, WindowDeleter> m_window;
    bool m_closingRaised = false;
    bool m_closeRequested = false;
    std::optional<std::pair<int, int>> m_pendingResize;
    std::vector<InputEvent> m_pendingInput;
    // The windowed place and size to return to from fullscreen.
    std::array<int, 4> m_windowedRect{};
};

} // namespace Kestrelmoor::Client
