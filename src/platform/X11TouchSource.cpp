/*
 * Turns the XInput 2 touch events of one window into calls on a TouchPointers. Open builds a
 * private display connection and hands out a source only after its checks have passed; on an early
 * return the Connection's destructor closes the display. Pump then drains that connection's queue.
 * Sequences remembers which kind of device began each touch, until its end or a focus loss, so the
 * events in between need no further server query.
 */
#include "platform/X11TouchSource.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <array>

#include "platform/TouchPointers.hpp"

namespace Kestrelmoor::Platform {

namespace X11TouchDetail {

// The error of the request being checked; Xlib reports errors to one process-wide handler, which
// is swapped in only around the checked requests on this connection.
int TrappedError = 0;

int TrapError(Display*, XErrorEvent* error)
{
    // Xlib ignores the return value of an error handler; the code is kept here for Open to read
    // after its second XSync.
    TrappedError = error->error_code;
    return 0;
}

// Touch ids are 32-bit unsigned; contacts keep the non-negative range (the mouse-as-finger
// contact is negative).
std::int32_t ContactId(int detail)
{
    // Clearing the top bit keeps the id from turning negative: a detail with the bits 0x80000005
    // gives 5.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(detail) & 0x7FFFFFFFu);
}

} // namespace X11TouchDetail

struct X11TouchSource::Connection {
    Display* Server = nullptr;
    ::Window Target = 0;
    int Opcode = 0;
    // The kind of device of each touch sequence in progress, asked of the server when it begins.
    std::map<std::int32_t, TouchPointers::PointerType> Sequences;

    ~Connection()
    {
        if (Server != nullptr)
            XCloseDisplay(Server);
    }

    TouchPointers::PointerType TypeOf(int device) const
    {
        int count = 0;
        XIDeviceInfo* info = XIQueryDevice(Server, device, &count);
        // Mouse stays the answer when the query fails or the device has no touch class.
        TouchPointers::PointerType type = TouchPointers::PointerType::Mouse;
        for (int i = 0; info != nullptr && i < count; ++i)
            for (int c = 0; c < info[i].num_classes; ++c) {
                if (info[i].classes[c]->type != XITouchClass)
                    continue;
                const auto* touch = reinterpret_cast<const XITouchClassInfo*>(info[i].classes[c]);
                type = touch->mode == XIDirectTouch ? TouchPointers::PointerType::Touch
                                                    : TouchPointers::PointerType::Touchpad;
            }
        if (info != nullptr)
            XIFreeDeviceInfo(info);
        return type;
    }
};

X11TouchSource::X11TouchSource(std::unique_ptr<Connection> connection) : m_connection(std::move(connection)) {}

X11TouchSource::~X11TouchSource() = default;

std::unique_ptr<X11TouchSource> X11TouchSource::Open(unsigned long window)
{
    if (window == 0)
        return nullptr;
    auto connection = std::make_unique<Connection>();
    connection->Server = XOpenDisplay(nullptr);
    if (connection->Server == nullptr)
        return nullptr;
    connection->Target = static_cast<::Window>(window);
    int event = 0, error = 0;
    if (!XQueryExtension(connection->Server, "XInputExtension", &connection->Opcode, &event, &error))
        return nullptr;
    int major = 2, minor = 2;
    if (XIQueryVersion(connection->Server, &major, &minor) != Success || major < 2 || (major == 2 && minor < 2))
        return nullptr;

    // One bit per event type, sized to hold XI_LASTEVENT and zeroed first, so that just the types
    // set below are selected.
    std::array<unsigned char, XIMaskLen(XI_LASTEVENT)> bits{};
    XISetMask(bits.data(), XI_TouchBegin);
    XISetMask(bits.data(), XI_TouchUpdate);
    XISetMask(bits.data(), XI_TouchEnd);
    XISetMask(bits.data(), XI_FocusOut);
    XIEventMask mask{XIAllMasterDevices, static_cast<int>(bits.size()), bits.data()};
    // A window that is gone, or touch events another client holds, fail here.
    XSync(connection->Server, False);
    // The sync before this lets errors of earlier requests reach the previous handler. The one
    // after the selection waits until the server has processed it, so that a refusal arrives while
    // TrapError is still installed.
    X11TouchDetail::TrappedError = 0;
    const auto previous = XSetErrorHandler(X11TouchDetail::TrapError);
    XISelectEvents(connection->Server, connection->Target, &mask, 1);
    XSync(connection->Server, False);
    XSetErrorHandler(previous);
    if (X11TouchDetail::TrappedError != 0)
        return nullptr;
    return std::unique_ptr<X11TouchSource>(new X11TouchSource(std::move(connection)));
}

void X11TouchSource::Pump(TouchPointers& contacts)
{
    Connection& c = *m_connection;
    // XNextEvent blocks on an empty queue, so it runs only when XPending reports an event.
    while (XPending(c.Server) > 0) {
        XEvent event;
        XNextEvent(c.Server, &event);
        XGenericEventCookie& cookie = event.xcookie;
        if (cookie.type != GenericEvent || cookie.extension != c.Opcode || !XGetEventData(c.Server, &cookie))
            continue;
        if (cookie.evtype == XI_FocusOut) {
            contacts.CaptureChanged();
            c.Sequences.clear();
        } else if (cookie.evtype == XI_TouchBegin || cookie.evtype == XI_TouchUpdate || cookie.evtype == XI_TouchEnd) {
            const auto* touch = static_cast<const XIDeviceEvent*>(cookie.data);
            const std::int32_t id = X11TouchDetail::ContactId(touch->detail);
            auto sequence = c.Sequences.find(id);
            // An update or end may find no entry, for instance after a focus loss cleared the map,
            // so the device is asked again. A begin replaces an entry left under a reused id.
            if (cookie.evtype == XI_TouchBegin || sequence == c.Sequences.end())
                sequence = c.Sequences.insert_or_assign(id, c.TypeOf(touch->sourceid)).first;
            const TouchPointers::PointerType type = sequence->second;
            const auto x = static_cast<float>(touch->event_x);
            const auto y = static_cast<float>(touch->event_y);
            if (cookie.evtype == XI_TouchBegin)
                contacts.PointerDown(id, type, x, y);
            else if (cookie.evtype == XI_TouchUpdate)
                contacts.PointerUpdate(id, type, x, y);
            else {
                contacts.PointerUp(id, type);
                c.Sequences.erase(sequence);
            }
        }
        // Event data that was fetched must be freed; the events skipped above hold none.
        XFreeEventData(c.Server, &cookie);
    }
}

} // namespace Kestrelmoor::Platform
