#pragma once

#include <cstdint>
#include <iterator>
#include <string_view>

namespace Kestrelmoor::Protocol::Messages {

// How an actor is marked on the map for the active quest.
enum class QuestMarkKind : std::uint8_t {
    None = 0,
    Available = 1,
    Collect = 2,
    ReturnPending = 3,
    TurnInReady = 4,
};

// The member's name; empty for a value outside the enumeration.
constexpr std::string_view EnumName(QuestMarkKind kind)
{
    constexpr std::string_view Names[] = {"None", "Available", "Collect", "ReturnPending", "TurnInReady"};
    const auto i = static_cast<std::uint8_t>(kind);
    return i < std::size(Names) ? Names[i] : std::string_view{};
}

} // namespace Kestrelmoor::Protocol::Messages
