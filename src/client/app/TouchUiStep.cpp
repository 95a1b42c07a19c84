#include "client/app/TouchUiStep.hpp"

#include <cmath>
#include <utility>

namespace Kestrelmoor::Client {

std::optional<std::string> TouchUiStep::ContextLabel(const Situation& situation, bool mapOpen)
{
    if (!situation.Online || mapOpen)
        return std::nullopt;
    if (situation.RidingVehicle || situation.InLift)
        return "EXIT";
    if (situation.BoardableNearby)
        return "BOARD";
    if (situation.LiftCallNear)
        return "CALL";
    if (situation.TaxiNearby)
        return "TAXI";
    return std::nullopt;
}

void TouchUiStep::Step(std::span<const TouchPoint> hookContacts, std::optional<glm::vec2> mouse,
                       const Situation& situation, float width, float height, float dt, FixedStep::MoveInput& input,
                       const Hooks& hooks)
{
    m_contacts.assign(hookContacts.begin(), hookContacts.end());
    if (mouse)
        m_contacts.push_back({MouseContactId, mouse->x, mouse->y});

    const auto mapOpen = [&hooks] { return hooks.MapOpen && hooks.MapOpen(); };
    m_controls.ContextLabel = ContextLabel(situation, mapOpen());
    m_controls.LiftControlsShown = situation.InLift && !mapOpen();
    m_controls.Update(m_contacts, width, height);

    if (std::exchange(m_controls.LiftUpTapped, false) && hooks.AdjustLiftFloor)
        hooks.AdjustLiftFloor(1);
    if (std::exchange(m_controls.LiftDownTapped, false) && hooks.AdjustLiftFloor)
        hooks.AdjustLiftFloor(-1);
    if (std::exchange(m_controls.LiftGoTapped, false) && hooks.CommitLiftFloor)
        hooks.CommitLiftFloor();
    if (std::exchange(m_controls.MapTapped, false) && hooks.ToggleMap)
        hooks.ToggleMap();
    if (std::exchange(m_controls.MinimapTapped, false) && hooks.ToggleMinimap)
        hooks.ToggleMinimap();

    // The open map takes the contacts: the buttons that act on the world wait for it to close.
    if (mapOpen()) {
        m_controls.VerbQueue.clear();
        m_controls.ContextTapped = false;
        return;
    }
    const glm::vec2 move = m_controls.MoveVector;
    if (move.x != 0.0f || move.y != 0.0f) {
        input.Movement = {move.x, move.y};
        if (std::sqrt(move.x * move.x + move.y * move.y) > SprintLength)
            input.Sprint = true;
    }
    input.Jump = input.Jump || m_controls.JumpHeld;
    const glm::vec2 look = m_controls.LookVector;
    if ((look.x != 0.0f || look.y != 0.0f) && hooks.Turn)
        hooks.Turn(-LookRadiansPerSecond * look.x * dt, LookRadiansPerSecond * look.y * dt);
    if (std::exchange(m_controls.ContextTapped, false) && hooks.ContextInteract)
        hooks.ContextInteract();
    for (const InteractVerb verb : m_controls.VerbQueue)
        if (hooks.Interact)
            hooks.Interact(verb);
    m_controls.VerbQueue.clear();
}

} // namespace Kestrelmoor::Client
