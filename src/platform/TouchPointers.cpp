/*
 * Keeps a map of the contacts that are down, changed by the pointer event methods. Pump passes
 * this object to the source that TryAttach opened, and Active copies the map into a list for the
 * caller.
 */
#include "platform/TouchPointers.hpp"

#include <cstdint>

#include "platform/X11TouchSource.hpp"

namespace Kestrelmoor::Platform {

TouchPointers::TouchPointers() = default;

// Defined here because the unique_ptr needs the complete X11TouchSource to delete it, and the
// header only declares that class.
TouchPointers::~TouchPointers() = default;

bool TouchPointers::TryAttach(void* nativeWindow)
{
    if (nativeWindow == nullptr || m_source != nullptr)
        return false;
    m_source = X11TouchSource::Open(static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(nativeWindow)));
    return m_source != nullptr;
}

void TouchPointers::Dispose()
{
    m_source.reset();
    m_contacts.clear();
    m_active.clear();
}

void TouchPointers::Pump()
{
    if (m_source != nullptr)
        m_source->Pump(*this);
}

bool TouchPointers::PointerDown(std::int32_t id, PointerType type, float x, float y)
{
    return PointerUpdate(id, type, x, y);
}

bool TouchPointers::PointerUpdate(std::int32_t id, PointerType type, float x, float y)
{
    if (!IsContact(type))
        return false;
    // Inserts or overwrites, so a move whose down event never came still creates the contact.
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
    // The returned span points into m_active, so a later Active or Dispose invalidates it.
    m_active.clear();
    for (const auto& [id, point] : m_contacts)
        m_active.push_back(point);
    return m_active;
}

} // namespace Kestrelmoor::Platform
