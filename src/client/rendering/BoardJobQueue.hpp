#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include <thread>

namespace Kestrelmoor::Client::Rendering {

// The departure boards' background work: jobs run one at a time, in the order queued, on one drain
// thread that lives only while there is work, so the render thread never waits for the transit networks. A key (kind
// and integers) is queued only while it is not already in flight, so a frame can ask for the same
// content every time without piling up duplicates.
class BoardJobQueue {
public:
    struct Key {
        std::string Kind;
        std::array<std::int64_t, 3> Values{};

        friend auto operator<=>(const Key&, const Key&) = default;
        friend bool operator==(const Key&, const Key&) = default;
    };

    BoardJobQueue() = default;
    // Stops after the job that is running and joins the drain thread; queued jobs are dropped.
    ~BoardJobQueue();

    BoardJobQueue(const BoardJobQueue&) = delete;
    BoardJobQueue& operator=(const BoardJobQueue&) = delete;

    // Queues the job unless its key is in flight (queued or running); starts the drain thread when
    // none runs. Returns whether the job was queued. A job that throws is logged as
    // "[boards] worker job failed: <message>" on standard error; its key is released either way,
    // so the same job can be queued again.
    bool Enqueue(Key key, std::function<void()> job);

    // Whether the key is queued or running now.
    bool IsInFlight(const Key& key) const;
    // How many jobs are queued or running now (0: the queue has gone idle).
    std::size_t InFlightCount() const;

    // Sets the disposed flag: the drain thread stops after its current job. Later Enqueue calls are
    // refused.
    void Dispose();

private:
    void Drain();
    void RunOne(const Key& key, const std::function<void()>& job);

    mutable std::mutex m_lock;
    std::set<Key> m_inFlight;
    std::deque<std::pair<Key, std::function<void()>>> m_queue;
    bool m_running = false;
    bool m_disposed = false;
    std::thread m_drain;
};

} // namespace Kestrelmoor::Client::Rendering
