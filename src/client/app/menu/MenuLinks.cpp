/*
 * Answers the menu's questions and carries out its requests by forwarding each call to the
 * application part that owns the matter. The object keeps only the references in m_parts, so those
 * parts must outlive it, and an answer can differ from one call to the next.
 */
#include "client/app/menu/MenuLinks.hpp"

#include "client/app/InputWiring.hpp"
#include "client/app/MapShell.hpp"
#include "client/app/frame/WorldView.hpp"
#include "client/app/joining/ConnectFlow.hpp"
#include "client/app/joining/JoinFlightDriver.hpp"
#include "client/app/joining/WorldConstruction.hpp"
#include "client/app/probes/ProbeShell.hpp"

namespace Kestrelmoor::Client {

std::optional<glm::vec2> MenuLinks::LeftStick() const
{
    const std::optional<GamepadDevice>& pad = m_parts.Input.Gamepads().Attached();
    // With no gamepad attached the result is empty, which the caller can tell from a stick at
    // rest.
    return pad ? std::optional(pad->State.Sticks[0]) : std::nullopt;
}

void MenuLinks::NoteGamepad()
{
    m_parts.Input.NoteGamepad();
}

bool MenuLinks::MapOpen() const
{
    return m_parts.Map.IsOpen();
}

bool MenuLinks::ProbePanelOpen() const
{
    return m_parts.Probes.Stop().FeedbackOpen();
}

bool MenuLinks::JoinFlightExists() const
{
    return m_parts.Flight.FlightExists();
}

bool MenuLinks::MouseCaptured() const
{
    return m_parts.Input.Camera().MouseCaptured();
}

void MenuLinks::BeginConnect()
{
    m_parts.Connect.MenuBeginConnect();
}

void MenuLinks::ConnectFailed(std::string_view message)
{
    m_parts.Connect.MenuConnectFailed(message);
}

void MenuLinks::ReturnToMenu()
{
    m_parts.Connect.ReturnToMenu(std::nullopt);
}

// The budgets of the current world's chunk renderer and generated source, when there are any.
void MenuLinks::ApplyMemoryBudget(std::int64_t bytes)
{
    const BuiltWorld* world = m_parts.Construction.Current().get();
    // The renderer and the generated source are handed over as pointers that may be null, so the
    // call is made without a world too.
    m_parts.Construction.Budgets().Apply(bytes, m_parts.Options, m_parts.World.Chunks(),
                                         world != nullptr ? world->Generated.get() : nullptr);
}

} // namespace Kestrelmoor::Client
