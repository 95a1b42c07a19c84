/*
 * Forwards each shell service to the object that does the work, keeping no state of its own.
 */
#include "client/app/AppShell.hpp"

#include "client/app/AppClock.hpp"
#include "client/config/ClientOptions.hpp"
#include "client/app/FixedStep.hpp"
#include "client/app/GameWindow.hpp"
#include "client/app/InputWiring.hpp"
#include "client/app/ToastQueue.hpp"

namespace Kestrelmoor::Client {

double AppShell::Now() const
{
    return m_clock.Seconds();
}

double AppShell::StepTime() const
{
    return m_step.StepTime();
}

void AppShell::Toast(std::string_view text)
{
    // Stamped with the same clock that Now reads, not with the step time.
    m_toasts.Push(text, m_clock.Seconds());
}

void AppShell::CloseWindow()
{
    m_window.Close();
}

bool AppShell::IsKeyDown(int key) const
{
    return m_window.IsKeyDown(key);
}

std::pair<int, int> AppShell::FramebufferSize() const
{
    return m_window.FramebufferSize();
}

std::pair<float, float> AppShell::CursorPosition() const
{
    return m_window.CursorPosition();
}

void AppShell::ReleaseMouse()
{
    m_input.Camera().CaptureMouse(false);
}

void AppShell::ReplaceOptions(const ClientOptions& options)
{
    // Assigns into the referenced object rather than rebinding, so everyone else holding a
    // reference to those options sees the new values.
    m_options = options;
}

} // namespace Kestrelmoor::Client
