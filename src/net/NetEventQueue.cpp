/*
 * Moves ownership of events between their users, the waiting queue, the held map and the free
 * list. Take hands out an event, Push queues it until DetachAll, and Free makes it reusable once
 * the caller has cleared it.
 */
#include "net/NetEventQueue.hpp"

namespace Kestrelmoor::Net {

std::unique_ptr<NetEvent> NetEventQueue::Take(NetManagerBase& owner, NetEventKind kind)
{
    std::unique_ptr<NetEvent> event;
    {
        std::lock_guard guard(m_lock);
        if (!m_free.empty()) {
            event = std::move(m_free.back());
            m_free.pop_back();
        }
    }
    // The allocation happens after the lock is released, so other threads do not wait for it.
    if (!event)
        event = std::make_unique<NetEvent>(owner);
    event->Kind = kind;
    return event;
}

void NetEventQueue::Push(std::unique_ptr<NetEvent> event)
{
    std::lock_guard guard(m_lock);
    m_queue.push_back(std::move(event));
}

std::vector<std::unique_ptr<NetEvent>> NetEventQueue::DetachAll()
{
    std::vector<std::unique_ptr<NetEvent>> events;
    std::lock_guard guard(m_lock);
    events.swap(m_queue);
    return events;
}

void NetEventQueue::Free(std::unique_ptr<NetEvent> event)
{
    std::lock_guard guard(m_lock);
    m_free.push_back(std::move(event));
}

void NetEventQueue::Hold(std::unique_ptr<NetEvent> event)
{
    // The event's address is the key; it stays valid because only ownership moves, not the object.
    NetEvent* key = event.get();
    std::lock_guard guard(m_lock);
    m_held.emplace(key, std::move(event));
}

std::unique_ptr<NetEvent> NetEventQueue::Release(NetEvent& event)
{
    std::lock_guard guard(m_lock);
    const auto it = m_held.find(&event);
    if (it == m_held.end())
        return nullptr;
    auto owned = std::move(it->second);
    m_held.erase(it);
    return owned;
}

} // namespace Kestrelmoor::Net
