#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <vector>

namespace Kestrelmoor::Platform {

// The touch and pen contacts currently down on the game window, in client-area pixels (origin top
// left, y down), kept from the system's pointer events. Mouse and touchpad pointers are not
// contacts: their events are left to the windowing layer. On X11, the windowing layer owns the
// window's event stream and delivers no pointer events of its own, so attaching fails there and
// the client runs without a touch hook; the event entry points are what a pointer source calls.
// One per window; main thread (the thread that runs the window's events).
class TouchPointers {
public:
    enum class PointerType : std::int32_t { Mouse = 1, Touch = 2, Pen = 3, Touchpad = 5 };

    struct TouchPoint {
        std::int32_t Id = 0;
        float X = 0.0f;
        float Y = 0.0f;
        friend bool operator==(const TouchPoint&, const TouchPoint&) = default;
    };

    TouchPointers() = default;
    TouchPointers(const TouchPointers&) = delete;
    TouchPointers& operator=(const TouchPointers&) = delete;

    // Installs the hook on the native window; false when the handle is null, a hook is already
    // installed or the platform offers no pointer events for it.
    bool TryAttach(void* nativeWindow);
    bool Attached() const { return m_attached; }
    // Removes the hook (nothing when none is installed); the contacts are forgotten.
    void Dispose();

    // A pointer went down or moved; true when it is a touch or pen contact (then it is stored and
    // marks a contact as seen), false when the event is not ours.
    bool PointerDown(std::int32_t id, PointerType type, float x, float y);
    bool PointerUpdate(std::int32_t id, PointerType type, float x, float y);
    // A pointer went up or left the window; true for a touch or pen contact (it is removed).
    bool PointerUp(std::int32_t id, PointerType type);
    // The window lost the pointer capture: every contact is gone.
    void CaptureChanged();

    // The current contacts, by id; the same list object is refilled on every call.
    std::span<const TouchPoint> Active();
    // A touch or pen contact went down or moved at least once; never reset.
    bool ContactSeen() const { return m_contactSeen; }

private:
    static bool IsContact(PointerType type) { return type == PointerType::Touch || type == PointerType::Pen; }

    std::map<std::int32_t, TouchPoint> m_contacts;
    std::vector<TouchPoint> m_active;
    bool m_attached = false;
    bool m_contactSeen = false;
};

} // namespace Kestrelmoor::Platform
