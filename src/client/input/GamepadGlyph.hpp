#pragma once

#include <cstdint>
#include <iterator>
#include <string_view>

namespace Kestrelmoor::Client {

// A button or control of the gamepad as on-screen hints name it.
enum class GamepadGlyph : std::int32_t {
    A = 0,
    B = 1,
    X = 2,
    Y = 3,
    LB = 4,
    RB = 5,
    LT = 6,
    RT = 7,
    LStick = 8,
    RStick = 9,
    LStickPress = 10,
    DPad = 11,
    DPadUpDown = 12,
    DPadLeftRight = 13,
    View = 14,
    Menu = 15,
};

// The member's name; empty for a value outside the enumeration.
constexpr std::string_view EnumName(GamepadGlyph glyph)
{
    constexpr std::string_view Names[] = {
        "A",    "B",      "X",      "Y",           "LB",   "RB",         "LT",
        "RT",   "LStick", "RStick", "LStickPress", "DPad", "DPadUpDown", "DPadLeftRight",
        "View", "Menu"};
    const auto i = static_cast<std::int32_t>(glyph);
    return i >= 0 && static_cast<std::size_t>(i) < std::size(Names) ? Names[i] : std::string_view{};
}

} // namespace Kestrelmoor::Client
