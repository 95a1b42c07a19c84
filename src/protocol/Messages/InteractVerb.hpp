#pragma once

#include <cstdint>
#include <iterator>
#include <string_view>

namespace Kestrelmoor::Protocol::Messages {

// What the player does in an InteractMsg.
enum class InteractVerb : std::uint8_t {
    Talk = 0,
    Trade = 1,
    Steal = 2,
    UseDoor = 3,
    CallLift = 4,
    Pickup = 5,
    Board = 6,
    Quest = 7,
};

// The member's name; empty for a value outside the enumeration.
constexpr std::string_view EnumName(InteractVerb verb)
{
    constexpr std::string_view Names[] = {"Talk", "Trade", "Steal", "UseDoor", "CallLift", "Pickup", "Board", "Quest"};
    const auto i = static_cast<std::uint8_t>(verb);
    return i < std::size(Names) ? Names[i] : std::string_view{};
}

} // namespace Kestrelmoor::Protocol::Messages
