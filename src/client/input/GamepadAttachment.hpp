#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "client/input/GamepadState.hpp"

namespace Kestrelmoor::Client {

// The one gamepad the client listens to. The first gamepad becomes the attached one; others are
// ignored until it is unplugged, when the first one still connected takes over. The windowing
// layer reports no button events for gamepads, so the attachment compares each poll's state
// with the previous one and hands out the buttons that went down. Main thread.
class GamepadAttachment {
public:
    using ToastSink = std::function<void(std::string_view)>;

    explicit GamepadAttachment(ToastSink toast) : m_toast(std::move(toast)) {}

    // `GameApp.AttachGamepad`: ignored while a gamepad is attached; otherwise this one is, with
    // the toast "gamepad connected: " + name and a "[gamepad]" line listing its controls.
    void Attach(const GamepadDevice& pad);

    // `GameApp.OnDeviceConnectionChanged` for a gamepad: a connected pad is attached (when none
    // is); the attached pad going away toasts "gamepad disconnected" and attaches the first of
    // `stillConnected`, if any.
    void OnConnectionChanged(const GamepadDevice& pad, bool connected, std::span<const GamepadDevice> stillConnected);

    // Takes the newest states of the connected gamepads and returns the buttons of the attached
    // one that are down now and were not at the previous poll, in button order.
    std::vector<std::int32_t> Poll(std::span<const GamepadDevice> connected);

    bool HasGamepad() const { return m_attached.has_value(); }
    const std::optional<GamepadDevice>& Attached() const { return m_attached; }

    // `GameApp.IsGamepadPressed`: the attached pad's button as of the last poll; false without a
    // pad or for a button outside the layout.
    bool IsPressed(std::int32_t button) const;

    // The "[gamepad]" line of an attached pad.
    static std::string DescribeLine(const GamepadDevice& pad);

private:
    ToastSink m_toast;
    std::optional<GamepadDevice> m_attached;
};

} // namespace Kestrelmoor::Client
