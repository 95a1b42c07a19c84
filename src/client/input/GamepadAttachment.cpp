/*
 * Keeps a copy of one gamepad and turns its sampled states into button presses.
 * OnConnectionChanged decides which pad is held, through Attach, and Poll compares each new sample
 * with the held copy before replacing it. IsPressed reads the same copy, so its answer changes
 * only after a Poll or a change of pad.
 */
#include "client/input/GamepadAttachment.hpp"

#include <fmt/format.h>

#include "core/Log.hpp"

namespace Kestrelmoor::Client {

std::string GamepadAttachment::DescribeLine(const GamepadDevice& pad)
{
    std::string buttons;
    for (std::int32_t b = 0; b < GamepadState::ButtonCount; ++b) {
        if (b > 0)
            buttons += ',';
        buttons += GamepadButton::Name(b);
    }
    return fmt::format("{}: {} thumbsticks [{}], {} triggers", pad.Name, GamepadState::ThumbstickCount, buttons,
                       GamepadState::TriggerCount);
}

void GamepadAttachment::Attach(const GamepadDevice& pad)
{
    if (m_attached)
        return;
    // The copy includes the pad's current state, which becomes the baseline for Poll: a button
    // already down now is not reported until it is released and pressed again.
    m_attached = pad;
    if (m_toast)
        m_toast("gamepad connected: " + pad.Name);
    Core::LogLine("gamepad", DescribeLine(pad));
}

void GamepadAttachment::OnConnectionChanged(const GamepadDevice& pad, bool connected,
                                            std::span<const GamepadDevice> stillConnected)
{
    if (connected) {
        Attach(pad);
        return;
    }
    if (!m_attached || m_attached->Id != pad.Id)
        return;
    // Must come before the search for a successor, because Attach returns at once while a pad is
    // held.
    m_attached.reset();
    if (m_toast)
        m_toast("gamepad disconnected");
    for (const GamepadDevice& other : stillConnected) {
        // Skips the departing pad in case the list still contains it.
        if (other.Id != pad.Id) {
            Attach(other);
            break;
        }
    }
}

std::vector<std::int32_t> GamepadAttachment::Poll(std::span<const GamepadDevice> connected)
{
    std::vector<std::int32_t> pressed;
    if (!m_attached)
        return pressed;
    for (const GamepadDevice& pad : connected) {
        if (pad.Id != m_attached->Id)
            continue;
        for (std::int32_t b = 0; b < GamepadState::ButtonCount; ++b)
            if (pad.State.Pressed(b) && !m_attached->State.Pressed(b))
                pressed.push_back(b);
        // Stored only after the comparison, otherwise no press would ever be found. If the held
        // pad is not in the list, its old state stays and nothing is returned.
        m_attached->State = pad.State;
        break;
    }
    return pressed;
}

bool GamepadAttachment::IsPressed(std::int32_t button) const
{
    return m_attached && m_attached->State.Pressed(button);
}

} // namespace Kestrelmoor::Client
