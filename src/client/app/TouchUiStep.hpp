#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "client/app/FixedStep.hpp"
#include "client/input/TouchControls.hpp"

namespace Kestrelmoor::Client {

// A fixed step's share of the touch interface while it is active: the contacts of the touch hook
// and, while the left button acts as a finger, the mouse as one more contact; the context button's
// label and the lift buttons; the controls' update; then what their taps and sticks do: the map
// and minimap buttons, the lift floor buttons, the context button and the verb buttons, walking
// from the stick (sprinting near full deflection), jumping and turning the camera. While the
// full map is open the map takes the contacts instead (the shell hands them on) and the taps of
// the context and verb buttons are dropped. Main thread.
class TouchUiStep {
public:
    using TouchPoint = Platform::TouchPointers::TouchPoint;
    using InteractVerb = Protocol::Messages::InteractVerb;

    // The mouse's contact id while the left button acts as a finger.
    static constexpr std::int32_t MouseContactId = -2;
    // A stick pushed further than this sprints.
    static constexpr float SprintLength = 0.9f;
    // The look area at full deflection turns the camera this fast.
    static constexpr float LookRadiansPerSecond = 2.6f;

    // Where the player is, for the context button's label and the lift buttons.
    struct Situation {
        bool Online = false;
        bool RidingVehicle = false;
        bool InLift = false;
        bool BoardableNearby = false;
        bool LiftCallNear = false;
        bool TaxiNearby = false;
    };

    // What the controls drive: the full map and the minimap, the lift's floor buttons, the
    // interaction, and the camera. The input layer implements it; tests record it.
    class Targets {
    public:
        virtual bool MapOpen() const = 0;
        virtual void ToggleMap() = 0;
        virtual void ToggleMinimap() = 0;
        virtual void AdjustLiftFloor(std::int32_t delta) = 0;
        virtual void CommitLiftFloor() = 0;
        virtual void ContextInteract() = 0;
        virtual void Interact(InteractVerb verb) = 0;
        // Camera turn by (yaw, pitch) radians.
        virtual void Turn(float deltaYaw, float deltaPitch) = 0;

    protected:
        ~Targets() = default;
    };

    // "EXIT" riding a vehicle or a lift, else "BOARD", "CALL" or "TAXI" by what is near; none
    // offline or with the map open.
    static std::optional<std::string> ContextLabel(const Situation& situation, bool mapOpen);

    // One step. `mouse` is the pointer while the left button acts as a finger.
    void Step(std::span<const TouchPoint> hookContacts, std::optional<glm::vec2> mouse, const Situation& situation,
              float width, float height, float dt, FixedStep::MoveInput& input, Targets& targets);
    // The step ran without the touch interface: no contacts this step.
    void Idle() { m_contacts.clear(); }

    // This step's contacts (the hook's and the mouse's).
    std::span<const TouchPoint> Contacts() const { return m_contacts; }
    TouchControls& Controls() { return m_controls; }
    const TouchControls& Controls() const { return m_controls; }

private:
    TouchControls m_controls;
    // Kept to reuse its storage from step to step.
    std::vector<TouchPoint> m_contacts;
};

} // namespace Kestrelmoor::Client
