/*
 * Turns raw stick deflections into movement and camera turns, and buttons into interaction verbs.
 * Both stick functions go through ApplyDeadzone first, so a resting stick yields no motion.
 */
#include "client/input/GamepadMapping.hpp"

#include <algorithm>
#include <cmath>

namespace Kestrelmoor::Client {

glm::vec2 GamepadMapping::ApplyDeadzone(glm::vec2 stick)
{
    const float length = std::sqrt(stick.x * stick.x + stick.y * stick.y);
    // Returning here also keeps a zero length out of the division below, and the negated test
    // catches NaN.
    if (!(length > DeadZone))
        return glm::vec2(0.0f);
    // Dividing by the length leaves only the direction, then the rescaled length is applied: 0.575
    // becomes 0.425 / 0.85 = 0.5.
    return stick * (std::min(1.0f, (length - DeadZone) / (1.0f - DeadZone)) / length);
}

glm::vec2 GamepadMapping::MoveFromStick(glm::vec2 stick)
{
    const glm::vec2 s = ApplyDeadzone(stick);
    const float length = std::sqrt(s.x * s.x + s.y * s.y);
    // Multiplying by the length squares the response: a rescaled deflection of 0.5 moves at 0.25,
    // while full deflection stays 1.
    return glm::vec2(s.x * length, -s.y * length);
}

glm::vec2 GamepadMapping::LookFromStick(glm::vec2 stick, float dt)
{
    const glm::vec2 r = ApplyDeadzone(stick);
    return glm::vec2(-LookRadiansPerSecond * r.x * dt, LookRadiansPerSecond * r.y * dt);
}

glm::vec2 GamepadMapping::StickByIndex(std::span<const Thumbstick> sticks, std::int32_t index)
{
    for (const Thumbstick& stick : sticks)
        if (stick.Index == index)
            return stick.Position;
    // Reached only when no stick carries this index; the list position then stands in for it.
    if (index >= 0 && static_cast<std::size_t>(index) < sticks.size())
        return sticks[static_cast<std::size_t>(index)].Position;
    return glm::vec2(0.0f);
}

std::optional<Protocol::Messages::InteractVerb> GamepadMapping::VerbFor(std::int32_t button)
{
    using Protocol::Messages::InteractVerb;
    switch (button) {
    case 1: return InteractVerb::Talk;
    case 2: return InteractVerb::Trade;
    case 3: return InteractVerb::Steal;
    default: return std::nullopt;
    }
}

} // namespace Kestrelmoor::Client
