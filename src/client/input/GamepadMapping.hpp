#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include <glm/vec2.hpp>

#include "protocol/Messages/InteractVerb.hpp"

namespace Kestrelmoor::Client {

// How gamepad sticks and buttons become movement, look and interaction.
class GamepadMapping {
public:
    // Stick deflections up to this length count as rest.
    static constexpr float DeadZone = 0.15f;

    // One thumbstick as the gamepad reports it: its own index (0 left, 1 right) and its deflection.
    struct Thumbstick {
        std::int32_t Index = 0;
        glm::vec2 Position{0.0f};
    };

    // Zero within the dead zone; beyond it the same direction with a length rising linearly from 0
    // at the dead-zone edge to 1 at full deflection (and held at 1 past it).
    static glm::vec2 ApplyDeadzone(glm::vec2 stick);

    // The stick whose own index is i; failing that the one at position i of the list; (0, 0) when
    // there is neither.
    static glm::vec2 StickByIndex(std::span<const Thumbstick> sticks, std::int32_t index);

    // Walking from the left stick: beyond the dead zone, scaled by its own length (a gentle start
    // around rest) and with y turned to point forward.
    static glm::vec2 MoveFromStick(glm::vec2 stick);

    // The camera turn (yaw, pitch in radians) of the right stick over `dt` seconds: 3 radians a
    // second at full deflection, pushing right turns right, pushing down looks down.
    static glm::vec2 LookFromStick(glm::vec2 stick, float dt);

    static constexpr float LookRadiansPerSecond = 3.0f;

    // B talks, X trades, Y steals (GLFW's standard gamepad button numbers 1, 2, 3); other buttons
    // send no verb.
    static std::optional<Protocol::Messages::InteractVerb> VerbFor(std::int32_t button);
};

} // namespace Kestrelmoor::Client
