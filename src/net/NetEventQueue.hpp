#pragma once

#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "net/NetEvent.hpp"

namespace Kestrelmoor::Net {

// The events waiting for the application, the free events kept for reuse and the delivered
// events whose reader the application still holds; all under one lock, held only for the list
// operations themselves.
class NetEventQueue {
public:
    // A free event (or a new one bound to `owner`) of the kind.
    std::unique_ptr<NetEvent> Take(NetManagerBase& owner, NetEventKind kind);
    // Appends at the tail.
    void Push(std::unique_ptr<NetEvent> event);
    // The whole queue, oldest first; the queue is empty afterwards.
    std::vector<std::unique_ptr<NetEvent>> DetachAll();
    // A cleared event back to the free list.
    void Free(std::unique_ptr<NetEvent> event);
    // A delivered event whose reader the application keeps until it recycles it.
    void Hold(std::unique_ptr<NetEvent> event);
    // The held event, or none when it was not held (or was already released).
    std::unique_ptr<NetEvent> Release(NetEvent& event);

private:
    std::mutex m_lock;
    std::vector<std::unique_ptr<NetEvent>> m_queue;
    std::vector<std::unique_ptr<NetEvent>> m_free;
    std::unordered_map<NetEvent*, std::unique_ptr<NetEvent>> m_held;
};

} // namespace Kestrelmoor::Net
