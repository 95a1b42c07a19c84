#pragma once

#include <cstdint>
#include <map>
#include <memory>

namespace Kestrelmoor::Platform {

class TouchPointers;

// Touch contacts of one X11 window through a connection of the client's own: it selects the
// XInput 2.2 touch events (begin, update, end) and the focus loss on the window. A window whose
// touch events a client selects gets no pointer emulation for them, so fingers leave the mouse
// alone. The windowing library's connection is never touched; this one is read when pumped.
// Touchscreens give contacts; touchpad touches are handed on as not ours; pens arrive as the
// core pointer and stay the mouse. Main thread.
class X11TouchSource {
public:
    // Connects to the display the windowing library uses (DISPLAY) and selects the events on
    // `window`; none when there is no display, no XInput 2.2, or the window does not exist.
    static std::unique_ptr<X11TouchSource> Open(unsigned long window);
    ~X11TouchSource();
    X11TouchSource(const X11TouchSource&) = delete;
    X11TouchSource& operator=(const X11TouchSource&) = delete;

    // Hands every queued event to the contacts' entry points: a sequence's begin and updates
    // store the contact, its end removes it, a focus loss clears them all. Never blocks.
    void Pump(TouchPointers& contacts);

private:
    struct Connection;
    explicit X11TouchSource(std::unique_ptr<Connection> connection);

    std::unique_ptr<Connection> m_connection;
};

} // namespace Kestrelmoor::Platform
