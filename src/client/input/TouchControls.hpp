#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "platform/TouchPointers.hpp"
#include "protocol/Messages/InteractVerb.hpp"

namespace Kestrelmoor::Client {

// The on-screen touch controls: a movement stick on the lower left, a look area on the lower
// right, a cluster of round buttons at the bottom right and the map buttons near the top. Each
// update lays the buttons out for the framebuffer and turns the contacts present into a move
// vector, a look vector, a held jump, taps of the other buttons and a queue of interaction verbs.
// A contact is unassigned (tested again every update), claimed by a tap (ignored until lifted),
// or the stick, look or jump touch (until lifted). Platform-free; main thread.
class TouchControls {
public:
    using TouchPoint = Platform::TouchPointers::TouchPoint;
    using InteractVerb = Protocol::Messages::InteractVerb;

    struct Button {
        std::string Label;
        std::optional<InteractVerb> Verb;
        glm::vec2 Center{0.0f};
        float Radius = 0.0f;
        bool Pressed = false;
        std::string ToString() const;
        friend bool operator==(const Button&, const Button&) = default;
    };

    // The top and left edges of the bottom-right area the button cluster may cover.
    struct Zone {
        float Top = 0.0f;
        float Left = 0.0f;
        friend bool operator==(const Zone&, const Zone&) = default;
    };

    static constexpr std::string_view JumpLabel = "JUMP";
    static constexpr std::string_view MapLabel = "MAP";
    static constexpr std::string_view MinimapLabel = "MINI";
    static constexpr std::string_view LiftUpLabel = "UP";
    static constexpr std::string_view LiftDownLabel = "DN";
    static constexpr std::string_view LiftGoLabel = "GO";

    // Set by the shell before each update: the contextual action's text (none hides its button)
    // and whether the lift buttons show.
    std::optional<std::string> ContextLabel;
    bool LiftControlsShown = false;

    void Update(std::span<const TouchPoint> contacts, float width, float height);
    static Zone ReservedBottomRightZone(float width, float height);

    // Outputs of the last update. The move vector has y up (forward), the look vector y down.
    glm::vec2 MoveVector{0.0f};
    glm::vec2 LookVector{0.0f};
    bool StickActive = false;
    bool LookActive = false;
    bool JumpHeld = false;
    glm::vec2 StickCenter{0.0f};
    glm::vec2 LookCenter{0.0f};

    // Taps: set by an update, cleared by the shell when it acts on them.
    bool MapTapped = false;
    bool MinimapTapped = false;
    bool ContextTapped = false;
    bool LiftUpTapped = false;
    bool LiftDownTapped = false;
    bool LiftGoTapped = false;
    // Verbs tapped since the shell last drained them, in tap order.
    std::vector<InteractVerb> VerbQueue;

    const std::vector<Button>& Buttons() const { return m_buttons; }
    // 0.1 × the shorter framebuffer side: a stick at full deflection is one unit from its origin.
    float Unit() const { return m_unit; }

private:
    struct Role {
        bool Active = false;
        std::int32_t Id = 0;
        glm::vec2 Origin{0.0f};
    };

    void LayoutButtons(float width, float height);
    glm::vec2 StickVector(const Role& role, std::span<const TouchPoint> contacts) const;
    // Taps or takes the first button under the contact; false when no button is there.
    bool HitButton(const TouchPoint& contact);
    bool Holds(std::int32_t id) const;
    bool Claimed(std::int32_t id) const;

    std::vector<Button> m_buttons;
    std::vector<std::int32_t> m_activeIds;
    std::vector<std::int32_t> m_claimedIds;
    float m_unit = 0.0f;
    Role m_stick;
    Role m_look;
    Role m_jump;
};

} // namespace Kestrelmoor::Client
