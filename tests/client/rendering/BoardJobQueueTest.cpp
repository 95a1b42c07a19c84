/*
 * Exercises a queue that runs jobs in the background one at a time and refuses a key that is still
 * waiting or running. The tests hold a job at a Signal's gate to fix the moment at which they
 * look, and count jobs through a Signal to know how far the queue has come. A job counts itself
 * before the queue releases its key, so the tests poll IsInFlight before they queue the same key
 * again.
 */
#include "client/rendering/BoardJobQueue.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/WaitUntil.hpp"

namespace {

using Kestrelmoor::Client::Rendering::BoardJobQueue;
using BoardKey = BoardJobQueue::Key;
namespace TestFixtures = Kestrelmoor::TestFixtures;

// A gate the test opens to let a blocked job finish, and a counter it can wait on.
class Signal {
public:
    void Open()
    {
        std::lock_guard guard(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    void WaitOpen()
    {
        std::unique_lock lock(m_mutex);
        // The predicate covers spurious wake-ups and a gate opened before the wait began; once
        // open, the gate stays open.
        m_changed.wait(lock, [&] { return m_open; });
    }
    void Count()
    {
        std::lock_guard guard(m_mutex);
        ++m_count;
        m_changed.notify_all();
    }
    // The guard only stops a hung queue.
    testing::AssertionResult WaitCount(int count)
    {
        std::unique_lock lock(m_mutex);
        // The count is never reset, so callers ask for the running total: 3 after three jobs, then
        // 4 after one more.
        if (m_changed.wait_for(lock, TestFixtures::HangGuard, [&] { return m_count >= count; }))
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << TestFixtures::WaitedFor(std::to_string(count) + " finished jobs");
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
    int m_count = 0;
};

TEST(BoardJobQueueTest, AKeyInFlightIsNotQueuedTwiceAndJobsRunInOrderOneAtATime)
{
    BoardJobQueue queue;
    Signal gate, done;
    std::vector<int> order;
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    auto job = [&](int id, bool blocks) {
        return [&, id, blocks] {
            if (running.fetch_add(1) != 0)
                overlapped = true;
            if (blocks)
                gate.WaitOpen();
            // The vector has no lock because jobs must not overlap. Counting after the push lets
            // the test thread see the entry, through the Signal's mutex.
            order.push_back(id);
            running.fetch_sub(1);
            done.Count();
        };
    };
    const BoardKey dest{"dest", {7, 1, 0}};
    EXPECT_TRUE(queue.Enqueue(dest, job(1, true)));
    EXPECT_TRUE(queue.IsInFlight(dest));
    // Job 1 still blocks at the gate, so its key is taken; 99 must not appear in the order below.
    EXPECT_FALSE(queue.Enqueue(dest, job(99, false)));
    // The name and the numbers together form the key: changing 1 to -1, or only the name, gives a
    // different one.
    EXPECT_TRUE(queue.Enqueue({"dest", {7, -1, 0}}, job(2, false)));
    EXPECT_TRUE(queue.Enqueue({"calling", {7, 1, 0}}, job(3, false)));
    gate.Open();
    ASSERT_TRUE(done.WaitCount(3));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(overlapped);

    // Once finished, the key is released and the job can be queued again.
    EXPECT_TRUE(TestFixtures::WaitUntil([&] { return !queue.IsInFlight(dest); }, "the finished job to release its key"));
    EXPECT_TRUE(queue.Enqueue(dest, job(4, false)));
    ASSERT_TRUE(done.WaitCount(4));
}

TEST(BoardJobQueueTest, AFailingJobIsLoggedOnceAndCanBeQueuedAgain)
{
    BoardJobQueue queue;
    Signal done;
    const BoardKey key{"dest", {3, 1, 0}};
    testing::internal::CaptureStderr();
    EXPECT_TRUE(queue.Enqueue(key, [&] {
        // The count comes before the throw, so it proves that the job ran but not that its failure
        // has been logged.
        done.Count();
        throw std::runtime_error("no such route");
    }));
    ASSERT_TRUE(done.WaitCount(1));
    EXPECT_TRUE(TestFixtures::WaitUntil([&] { return !queue.IsInFlight(key); }, "the failed job to release its key"));
    EXPECT_TRUE(queue.Enqueue(key, [&] { done.Count(); }));
    ASSERT_TRUE(done.WaitCount(2));
    EXPECT_TRUE(queue.Enqueue({"later", {0, 0, 0}}, [&] { done.Count(); }));
    ASSERT_TRUE(done.WaitCount(3));
    // The whole text is compared, so a second line for the same failure, or one from the jobs that
    // succeed afterwards, fails the test.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[boards] worker job failed: no such route\n");
}

TEST(BoardJobQueueTest, DisposeStopsAfterTheCurrentJob)
{
    Signal gate, started;
    std::atomic<int> ran{0};
    {
        BoardJobQueue queue;
        queue.Enqueue({"a", {}}, [&] {
            started.Count();
            gate.WaitOpen();
            ++ran;
        });
        queue.Enqueue({"b", {}}, [&] { ++ran; });
        // Job a must be running and not merely queued when Dispose comes; otherwise it could be
        // dropped as well and nothing would run.
        ASSERT_TRUE(started.WaitCount(1));
        queue.Dispose();
        EXPECT_FALSE(queue.Enqueue({"c", {}}, [&] { ++ran; }));
        // The gate has to open before the scope ends, because the destructor waits for job a and
        // would hang on a closed gate.
        gate.Open();
    } // the destructor waits for the drain task
    // Only a ran: b was still queued at Dispose, and c was refused.
    EXPECT_EQ(ran.load(), 1);
}

TEST(BoardJobQueueTest, ConcurrencyEveryQueuedJobRunsExactlyOnce)
{
    constexpr int threads = 6;
    constexpr int keys = 40;
    std::mutex mutex;
    std::map<std::int64_t, int> queued, ran;
    Signal done;
    int totalQueued = 0;
    {
        BoardJobQueue queue;
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t)
            workers.emplace_back([&, t] {
                for (int round = 0; round < 5; ++round)
                    for (int k = 0; k < keys; ++k) {
                        // Each thread starts at its own id, so the threads compete for the same
                        // keys at different moments: thread 2 asks for 2, 9, 16. As 7 and 40 share
                        // no factor, one round visits each id once.
                        const std::int64_t id = (k * 7 + t) % keys;
                        const bool ok = queue.Enqueue({"calling", {id, 0, 1}}, [&, id] {
                            {
                                std::lock_guard guard(mutex);
                                ++ran[id];
                            }
                            done.Count();
                        });
                        if (ok) {
                            std::lock_guard guard(mutex);
                            ++queued[id];
                            ++totalQueued;
                        }
                    }
            });
        for (auto& worker : workers)
            worker.join();
        int expected = 0;
        {
            std::lock_guard guard(mutex);
            expected = totalQueued;
        }
        ASSERT_TRUE(done.WaitCount(expected));
    }
    // The queue is gone and the workers are joined, so both maps can be read without the mutex.
    EXPECT_EQ(ran, queued);
    // The first request for each of the 40 ids finds its key free; how many repeats are accepted
    // depends on timing.
    EXPECT_GE(totalQueued, keys);
}

} // namespace
