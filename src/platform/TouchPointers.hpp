#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <vector>

namespace Kestrelmoor::Platform {

class X11TouchSource;

// The touch and pen contacts currently down on the game window, in client-area pixels (origin top
// left, y down), kept from the system's pointer events. Mouse and touchpad pointers are not
// contacts: their events are left to the windowing layer. On X11 the windowing layer keeps the
// window's event stream to itself, so attaching opens a connection of its own that takes the
// window's touch events (X11TouchSource); Pump hands what arrived to the event entry points.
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

    TouchPointers();
    ~TouchPointers();
    TouchPointers(const TouchPointers&) = delete;
    TouchPointers& operator=(const TouchPointers&) = delete;

    // Installs the hook on the native window (on X11 the window's id as a pointer-sized value);
    // false when the handle is null, a hook is already installed or the platform offers no touch
    // events for it (no display, no XInput 2.2, no such window).
    bool TryAttach(void* nativeWindow);
    bool Attached() const { return m_source != nullptr; }
    // Removes the hook (nothing when none is installed); the contacts are forgotten.
    void Dispose();
    // Takes the touch events that arrived since the last call (nothing without a hook); once per
    // update, on the main thread.
    void Pump();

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
    std::unique_ptr<X11TouchSource> m_source;
    bool m_contactSeen = false;
};

} // namespace Kestrelmoor::Platform
