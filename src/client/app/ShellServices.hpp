#pragma once

#include <string_view>
#include <utility>

namespace Kestrelmoor::Client {

struct ClientOptions;

// The shell's own services, for the parts that need them: the application and step clocks, the toasts, the
// window (its close, its key state, its framebuffer and cursor), the mouse capture and the options
// the menu replaces. AppShell implements it over the application's members; tests script it. Main
// thread.
class ShellServices {
public:
    virtual ~ShellServices() = default;

    // The application clock: seconds since the application was created.
    virtual double Now() const = 0;
    // The application time at the start of the current fixed step (seconds).
    virtual double StepTime() const = 0;
    // Shows a toast from now on.
    virtual void Toast(std::string_view text) = 0;
    // Asks the window to close; the main loop ends after the current frame.
    virtual void CloseWindow() = 0;
    virtual bool IsKeyDown(int key) const = 0;
    virtual std::pair<int, int> FramebufferSize() const = 0;
    virtual std::pair<float, float> CursorPosition() const = 0;
    // Gives the mouse back to the desktop (the camera stops taking it).
    virtual void ReleaseMouse() = 0;
    // The menu's connect and its options page replace the options every part reads.
    virtual void ReplaceOptions(const ClientOptions& options) = 0;
};

} // namespace Kestrelmoor::Client
