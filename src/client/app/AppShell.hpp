/*
 * Puts several application objects behind the ShellServices interface, so that a caller needs only
 * the interface to read time and input or to act on the window, toasts, mouse and options.
 */
#pragma once

#include "client/app/ShellServices.hpp"

namespace Kestrelmoor::Client {

// Forward declarations are enough, since only references are held here; the source file includes
// the full types.
class AppClock;
class FixedStep;
class GameWindow;
class InputWiring;
class ToastQueue;

// The application's ShellServices over its clock, the fixed step's time, toasts, window, input and options. Holds
// references only. Main thread.
class AppShell final : public ShellServices {
public:
    // All the objects passed in must outlive the shell.
    AppShell(const AppClock& clock, const FixedStep& step, ToastQueue& toasts, GameWindow& window, InputWiring& input,
             ClientOptions& options)
        : m_clock(clock),
          m_step(step),
          m_toasts(toasts),
          m_window(window),
          m_input(input),
          m_options(options)
    {}

    // Now reads the running clock, while StepTime asks the fixed step for its own time.
    double Now() const override;
    double StepTime() const override;
    void Toast(std::string_view text) override;
    void CloseWindow() override;
    bool IsKeyDown(int key) const override;
    std::pair<int, int> FramebufferSize() const override;
    std::pair<float, float> CursorPosition() const override;
    void ReleaseMouse() override;
    void ReplaceOptions(const ClientOptions& options) override;

private:
    const AppClock& m_clock;
    const FixedStep& m_step;
    ToastQueue& m_toasts;
    GameWindow& m_window;
    InputWiring& m_input;
    ClientOptions& m_options;
};

} // namespace Kestrelmoor::Client
