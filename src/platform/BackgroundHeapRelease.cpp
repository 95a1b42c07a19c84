#include "platform/BackgroundHeapRelease.hpp"

#include <utility>

#include "platform/ProcessMemory.hpp"
#include "platform/ThreadName.hpp"

namespace Kestrelmoor::Platform {

BackgroundHeapRelease::BackgroundHeapRelease() : BackgroundHeapRelease(ProcessMemory::ReleaseUnusedHeap) {}

BackgroundHeapRelease::BackgroundHeapRelease(Release release) : m_release(std::move(release)) {}

BackgroundHeapRelease::~BackgroundHeapRelease()
{
    if (m_thread.joinable())
        m_thread.join();
}

bool BackgroundHeapRelease::Request()
{
    if (m_running.exchange(true, std::memory_order_acq_rel))
        return false;
    // The previous thread has finished its release (it cleared the flag last), so this join
    // does not wait.
    if (m_thread.joinable())
        m_thread.join();
    m_thread = std::thread([this] {
        SetCurrentThreadName("HeapRelease");
        m_release();
        m_running.store(false, std::memory_order_release);
    });
    return true;
}

} // namespace Kestrelmoor::Platform
