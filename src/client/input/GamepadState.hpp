#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include <glm/vec2.hpp>

namespace Kestrelmoor::Client {

// One sample of a gamepad in the standard layout: 15 buttons by GLFW's gamepad button numbers
// (0 A, 1 B, 2 X, 3 Y, 4 left bumper, 5 right bumper, 6 Back, 7 Start, 8 Guide, 9 left thumb,
// 10 right thumb, 11..14 d-pad up, right, down, left), two thumbsticks (y points down) and two
// triggers from 0 at rest to 1 fully pulled.
struct GamepadState {
    static constexpr std::int32_t ButtonCount = 15;
    static constexpr std::int32_t ThumbstickCount = 2;
    static constexpr std::int32_t TriggerCount = 2;

    std::array<bool, ButtonCount> Buttons{};
    // 0 left, 1 right.
    std::array<glm::vec2, ThumbstickCount> Sticks{};
    // 0 left, 1 right.
    std::array<float, TriggerCount> Triggers{};

    // False for a button number outside the layout.
    bool Pressed(std::int32_t button) const;

    friend bool operator==(const GamepadState&, const GamepadState&) = default;
};

// The buttons of the standard layout.
namespace GamepadButton {
constexpr std::int32_t A = 0;
constexpr std::int32_t B = 1;
constexpr std::int32_t X = 2;
constexpr std::int32_t Y = 3;
constexpr std::int32_t LeftBumper = 4;
constexpr std::int32_t RightBumper = 5;
constexpr std::int32_t Back = 6;
constexpr std::int32_t Start = 7;
constexpr std::int32_t Guide = 8;
constexpr std::int32_t LeftThumb = 9;
constexpr std::int32_t RightThumb = 10;
constexpr std::int32_t DPadUp = 11;
constexpr std::int32_t DPadRight = 12;
constexpr std::int32_t DPadDown = 13;
constexpr std::int32_t DPadLeft = 14;

// The name of a button of the layout ("A", "LeftBumper", "DPadUp", ...); empty outside it.
std::string_view Name(std::int32_t button);
} // namespace GamepadButton

// A connected gamepad as the input layer sees it: its device id (GLFW's joystick id), its name
// and its latest state.
struct GamepadDevice {
    std::int32_t Id = -1;
    std::string Name;
    GamepadState State;
};

} // namespace Kestrelmoor::Client
