#include "client/rendering/BoardJobQueue.hpp"

#include <exception>

#include "core/Log.hpp"

namespace Kestrelmoor::Client::Rendering {

BoardJobQueue::~BoardJobQueue()
{
    Dispose();
    // Not under the lock: the running job still takes it to release its key. Once disposed no
    // Enqueue starts another thread.
    if (m_drain.joinable())
        m_drain.join();
}

bool BoardJobQueue::Enqueue(Key key, std::function<void()> job)
{
    std::lock_guard guard(m_lock);
    if (m_disposed || m_inFlight.contains(key))
        return false;
    m_inFlight.insert(key);
    m_queue.emplace_back(std::move(key), std::move(job));
    if (!m_running) {
        m_running = true;
        // A previous drain thread has cleared its running mark under this lock and touches
        // nothing after it, so joining it here cannot wait on the lock.
        if (m_drain.joinable())
            m_drain.join();
        m_drain = std::thread([this] { Drain(); });
    }
    return true;
}

bool BoardJobQueue::IsInFlight(const Key& key) const
{
    std::lock_guard guard(m_lock);
    return m_inFlight.contains(key);
}

std::size_t BoardJobQueue::InFlightCount() const
{
    std::lock_guard guard(m_lock);
    return m_inFlight.size();
}

void BoardJobQueue::Dispose()
{
    std::lock_guard guard(m_lock);
    m_disposed = true;
}

void BoardJobQueue::Drain()
{
    for (;;) {
        std::pair<Key, std::function<void()>> next;
        {
            std::lock_guard guard(m_lock);
            if (m_queue.empty() || m_disposed) {
                m_running = false;
                return;
            }
            next = std::move(m_queue.front());
            m_queue.pop_front();
        }
        RunOne(next.first, next.second);
    }
}

void BoardJobQueue::RunOne(const Key& key, const std::function<void()>& job)
{
    try {
        job();
    } catch (const std::exception& error) {
        Core::LogErrorLine("boards", std::string("worker job failed: ") + error.what());
    } catch (...) {
        Core::LogErrorLine("boards", "worker job failed: unknown error");
    }
    std::lock_guard guard(m_lock);
    m_inFlight.erase(key);
}

} // namespace Kestrelmoor::Client::Rendering
