#include "platform/TouchPointers.hpp"

namespace Kestrelmoor::Platform {

bool TouchPointers::TryAttach(void* nativeWindow)
{
    if (nativeWindow == nullptr || m_attached)
        return false;
    // X11 windows get touch only through the X Input extension's events, which reach the
    // windowing library's own event loop and never this hook: there is nothing to install.
    return false;
}

void TouchPointers::Dispose()
{
    m_attached = false;
    m_contacts.clear();
    m_active.clear();
}

bool TouchPointers::PointerDown(std::int32_t id, PointerType type, float x, float y)
{
    return PointerUpdate(id, type, x, y);
}

bool TouchPointers::PointerUpdate(std::int32_t id, PointerType type, float x, float y)
{
    if (!IsContact(type))
        return false;
    m_contacts[id] = TouchPoint{id, x, y};
    m_contactSeen = true;
    return true;
}

bool TouchPointers::PointerUp(std::int32_t id, PointerType type)
{
    if (!IsContact(type))
        return false;
    m_contacts.erase(id);
    return true;
}

void TouchPointers::CaptureChanged()
{
    m_contacts.clear();
}

std::span<const TouchPointers::TouchPoint> TouchPointers::Active()
{
    m_active.clear();
    for (const auto& [id, point] : m_contacts)
        m_active.push_back(point);
    return m_active;
}

} // namespace Kestrelmoor::Platform
