/*
 * Turns one fixed step's contacts into game actions. The step first sets the label and lift flag
 * on the controls and updates them with the contacts, then hands their taps to the targets and
 * merges stick and jump into the caller's movement input. Tap flags are cleared as they are read,
 * so one tap acts once. With the map open, only lift, map and minimap taps get through.
 */
#include "client/app/TouchUiStep.hpp"

#include <cmath>
#include <utility>

namespace Kestrelmoor::Client {

std::optional<std::string> TouchUiStep::ContextLabel(const Situation& situation, bool mapOpen)
{
    if (!situation.Online || mapOpen)
        return std::nullopt;
    // Tested first, so a rider with a taxi nearby still reads EXIT.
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
                       Targets& targets)
{
    m_contacts.assign(hookContacts.begin(), hookContacts.end());
    if (mouse)
        m_contacts.push_back({MouseContactId, mouse->x, mouse->y});

    m_controls.ContextLabel = ContextLabel(situation, targets.MapOpen());
    m_controls.LiftControlsShown = situation.InLift && !targets.MapOpen();
    m_controls.Update(m_contacts, width, height);

    if (std::exchange(m_controls.LiftUpTapped, false))
        targets.AdjustLiftFloor(1);
    if (std::exchange(m_controls.LiftDownTapped, false))
        targets.AdjustLiftFloor(-1);
    if (std::exchange(m_controls.LiftGoTapped, false))
        targets.CommitLiftFloor();
    if (std::exchange(m_controls.MapTapped, false))
        targets.ToggleMap();
    if (std::exchange(m_controls.MinimapTapped, false))
        targets.ToggleMinimap();

    // The open map takes the contacts: the buttons that act on the world wait for it to close.
    if (targets.MapOpen()) {
        // MapOpen is asked afresh after the map tap was handled. Clearing the taps keeps them from
        // firing once the map closes.
        m_controls.VerbQueue.clear();
        m_controls.ContextTapped = false;
        return;
    }
    const glm::vec2 move = m_controls.MoveVector;
    // A resting stick leaves the movement already in the input.
    if (move.x != 0.0f || move.y != 0.0f) {
        input.Movement = {move.x, move.y};
        // Deflection (0.7, 0.7) has length 0.99 and sprints; (0.6, 0.6) has 0.85 and keeps the
        // input's own sprint flag.
        if (std::sqrt(move.x * move.x + move.y * move.y) > SprintLength)
            input.Sprint = true;
    }
    input.Jump = input.Jump || m_controls.JumpHeld;
    const glm::vec2 look = m_controls.LookVector;
    if (look.x != 0.0f || look.y != 0.0f)
        targets.Turn(-LookRadiansPerSecond * look.x * dt, LookRadiansPerSecond * look.y * dt);
    if (std::exchange(m_controls.ContextTapped, false))
        targets.ContextInteract();
    for (const InteractVerb verb : m_controls.VerbQueue)
        targets.Interact(verb);
    m_controls.VerbQueue.clear();
}

} // namespace Kestrelmoor::Client
