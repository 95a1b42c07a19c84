#include "client/app/StepLinks.hpp"

#include <span>

#include "client/app/AppClock.hpp"
#include "client/app/AppState.hpp"
#include "client/app/FastTravel.hpp"
#include "client/app/GameWindow.hpp"
#include "client/app/InputWiring.hpp"
#include "client/app/MapShell.hpp"
#include "client/app/TravelPrefetch.hpp"
#include "client/app/joining/ConnectFlow.hpp"
#include "client/app/joining/JoinFlightDriver.hpp"
#include "client/app/menu/MenuBackdropShell.hpp"
#include "client/app/menu/MenuInput.hpp"
#include "client/app/probes/ProbeShell.hpp"

namespace Kestrelmoor::Client {

void StepLinks::BeginStep(double stepTime, bool worldBuilt)
{
    m_parts.Probes.FixedStepBegin(stepTime, worldBuilt);
}

void StepLinks::MenuStep()
{
    // A step the time-of-day sweep holds watches no connection.
    const bool sweeping = m_parts.Backdrop.SweepPending();
    m_parts.Backdrop.MenuFixedUpdate();
    m_parts.Connect.MenuFixedStep(sweeping);
}

void StepLinks::ScreenFade(double stepTime)
{
    m_parts.Flight.ScreenFadeFixedUpdate(stepTime);
}

void StepLinks::HeldInput(float dt)
{
    m_parts.Menu.PollRepeatInput(dt);
}

// While the probe feedback panel is open neither touch steering nor the gamepad moves the player;
// a probe's movement input replaces the keyboard's.
FixedStep::MoveInput StepLinks::Input(float dt)
{
    const bool feedbackOpen = m_parts.Probes.Stop().FeedbackOpen();
    GameWindow& window = m_parts.Window;
    FixedStep::MoveInput input =
        m_parts.Probes.Steer(feedbackOpen ? FixedStep::ReadKeys([&window](int key) { return window.IsKeyDown(key); })
                                          : m_parts.Input.SampleHeld(dt));
    // The open map takes the touch interface's contacts and pans with the movement input.
    const std::span<const Platform::TouchPointers::TouchPoint> touches =
        feedbackOpen ? std::span<const Platform::TouchPointers::TouchPoint>{} : m_parts.Input.TouchContacts();
    const auto [width, height] = window.FramebufferSize();
    m_parts.Map.FixedStep(input, dt, touches, static_cast<float>(width), static_cast<float>(height),
                          m_parts.Clock.Seconds());
    return input;
}

void StepLinks::Travel(double stepTime, bool riding)
{
    m_parts.Travel.Tick(riding, stepTime);
    m_parts.Prefetch.FixedStepTick(stepTime, riding, m_parts.State.FastTravel.FastTravelActive);
}

} // namespace Kestrelmoor::Client
