#pragma once

#include <atomic>
#include <functional>
#include <thread>

namespace Kestrelmoor::Platform {

// Hands unused heap memory back to the system on a background thread, so the caller never waits
// for the allocator's walk over its free lists. One release runs at a time: a request while one
// is still running is refused. The destructor waits for a running release.
class BackgroundHeapRelease {
public:
    using Release = std::function<void()>;

    // The process heap's release (ProcessMemory::ReleaseUnusedHeap) unless another is given.
    BackgroundHeapRelease();
    explicit BackgroundHeapRelease(Release release);
    ~BackgroundHeapRelease();
    BackgroundHeapRelease(const BackgroundHeapRelease&) = delete;
    BackgroundHeapRelease& operator=(const BackgroundHeapRelease&) = delete;

    // Starts a release and returns at once; false (nothing started) while one still runs.
    bool Request();
    bool Running() const { return m_running.load(std::memory_order_acquire); }

private:
    Release m_release;
    std::atomic<bool> m_running{false};
    std::thread m_thread;
};

} // namespace Kestrelmoor::Platform
