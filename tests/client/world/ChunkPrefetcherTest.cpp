#include "client/world/ChunkPrefetcher.hpp"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "client/world/WorkPriority.hpp"
#include "core/Voxels/Chunk32.hpp"
#include "fixtures/WaitUntil.hpp"
#include "platform/ThreadName.hpp"

namespace Kestrelmoor::Client::World {
namespace {

using Core::Worlds::ChunkCoord;

// Records which chunks the prefetch thread asks for and on which thread; throws for X = 13; can be
// held inside a request until the test lets it go.
class RecordingSource : public IChunkSource {
public:
    Core::Voxels::Chunk32Ptr TryGetChunk(const ChunkCoord& coord) override
    {
        std::unique_lock lock(m_mutex);
        Requests.push_back(coord);
        ThreadNames.insert(Platform::CurrentThreadName());
        InRequest = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return !Hold; });
        InRequest = false;
        ++Finished;
        m_changed.notify_all();
        if (coord.X == 13)
            throw std::runtime_error("generator failed");
        return nullptr;
    }

    bool IsSolidAt(std::int64_t, std::int64_t, std::int64_t) override { return false; }

    template <typename Pred>
    void WaitUntil(Pred pred)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return pred(); });
    }

    void SetHold(bool hold)
    {
        std::lock_guard lock(m_mutex);
        Hold = hold;
        m_changed.notify_all();
    }

    // Guarded by the mutex (read them inside WaitUntil or after the prefetcher is disposed).
    std::vector<ChunkCoord> Requests;
    std::set<std::string> ThreadNames;
    bool Hold = false;
    bool InRequest = false;
    int Finished = 0;

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
};

struct Prefetch {
    Prefetch()
        : Source(std::make_shared<RecordingSource>()),
          Prefetcher(Source, [this](std::string_view text) {
              std::lock_guard lock(ErrorMutex);
              Errors.emplace_back(text);
          })
    {}

    std::shared_ptr<RecordingSource> Source;
    std::mutex ErrorMutex;
    std::vector<std::string> Errors;
    ChunkPrefetcher Prefetcher;
};

TEST(ChunkPrefetcherTest, KeysFarFromTheFocusAreStaleUnlessProtectedOrRiding)
{
    Prefetch p;
    const WorkFocus focus{0.5f, 0.5f, 0.5f, 0, 0, 0}; // focus chunk (0, 0, 0)
    // Idle: stale beyond 1 + 2 chunks.
    EXPECT_FALSE(p.Prefetcher.IsStale({3, 0, 0}, focus));
    EXPECT_TRUE(p.Prefetcher.IsStale({4, 0, 0}, focus));
    EXPECT_TRUE(p.Prefetcher.IsStale({0, -4, 0}, focus));
    // A protected arrival region keeps its keys whatever the focus.
    p.Prefetcher.SetProtectCentre({4, 0, 1});
    p.Prefetcher.SetProtectRadius(1);
    EXPECT_FALSE(p.Prefetcher.IsStale({4, 0, 0}, focus));
    EXPECT_FALSE(p.Prefetcher.IsStale({5, 1, 2}, focus));
    EXPECT_TRUE(p.Prefetcher.IsStale({6, 0, 1}, focus));
    p.Prefetcher.SetProtectRadius(0);
    EXPECT_TRUE(p.Prefetcher.IsStale({4, 0, 0}, focus));
    // Riding: 72 + 2 chunks.
    p.Prefetcher.SetRideAhead(true);
    EXPECT_FALSE(p.Prefetcher.IsStale({74, -74, 74}, focus));
    EXPECT_TRUE(p.Prefetcher.IsStale({75, 0, 0}, focus));
    EXPECT_EQ(p.Prefetcher.Scheduler().Focus()->X, 0.0f);
    // A stale radius wider than the mode's reach widens it; a narrower one changes nothing.
    p.Prefetcher.SetStaleRadius(90);
    EXPECT_FALSE(p.Prefetcher.IsStale({92, 0, 0}, focus));
    EXPECT_TRUE(p.Prefetcher.IsStale({93, 0, 0}, focus));
    p.Prefetcher.SetRideAhead(false);
    EXPECT_FALSE(p.Prefetcher.IsStale({92, 0, 0}, focus)) << "on foot too";
    p.Prefetcher.SetStaleRadius(0);
    EXPECT_TRUE(p.Prefetcher.IsStale({4, 0, 0}, focus));
}

TEST(ChunkPrefetcherThreadsTest, FetchesQueuedChunksOnItsThreadAndSurvivesErrors)
{
    Prefetch p;
    auto& scheduler = p.Prefetcher.Scheduler();
    // Held inside the first request, so the others are all pending when the thread takes again.
    p.Source->SetHold(true);
    scheduler.TryEnqueue({0, 0, 0});
    p.Source->WaitUntil([&] { return p.Source->InRequest; });
    scheduler.TryEnqueue({13, 0, 0}); // stale and thrown away before it is asked for
    scheduler.TryEnqueue({2, 0, 0});
    scheduler.TryEnqueue({1, 0, 0});
    p.Prefetcher.SetProtectCentre({13, 0, 0});
    p.Prefetcher.SetProtectRadius(0);
    p.Source->SetHold(false);
    p.Source->WaitUntil([&] { return p.Source->Finished == 3; });
    // Now a failing key inside the protected region, then one more.
    p.Prefetcher.SetProtectRadius(1);
    scheduler.TryEnqueue({13, 0, 0});
    p.Source->WaitUntil([&] { return p.Source->Finished == 4; });
    scheduler.TryEnqueue({0, 1, 0});
    p.Source->WaitUntil([&] { return p.Source->Finished == 5; });
    p.Prefetcher.Dispose();

    EXPECT_EQ(p.Source->Requests, (std::vector<ChunkCoord>{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {13, 0, 0}, {0, 1, 0}}));
    EXPECT_EQ(p.Source->ThreadNames, (std::set<std::string>{"ChunkPrefetch"}));
    EXPECT_EQ(scheduler.DitchedTotal(), 1);
    ASSERT_EQ(p.Errors.size(), 1u);
    EXPECT_EQ(p.Errors[0], "prefetch ChunkCoord { X = 13, Y = 0, Z = 0 }: generator failed");
}

TEST(ChunkPrefetcherThreadsTest, DisposeWaitsForTheChunkInHandAndRefusesMore)
{
    Prefetch p;
    auto& scheduler = p.Prefetcher.Scheduler();
    p.Source->SetHold(true);
    scheduler.TryEnqueue({0, 0, 0});
    p.Source->WaitUntil([&] { return p.Source->InRequest; });

    std::atomic<bool> disposed{false};
    int finishedWhenDisposed = -1;
    std::thread disposer([&] {
        p.Prefetcher.Dispose();
        p.Source->WaitUntil([&] {
            finishedWhenDisposed = p.Source->Finished;
            return true;
        });
        disposed = true;
    });
    // Dispose has begun (the scheduler is shut down) but cannot end while the source is busy.
    const testing::AssertionResult shutDown =
        TestFixtures::WaitUntil([&] { return scheduler.IsShutDown(); }, "Dispose to shut the scheduler down");
    if (!shutDown) {
        p.Source->SetHold(false); // so the disposer can end and be joined
        disposer.join();
    }
    ASSERT_TRUE(shutDown);
    EXPECT_FALSE(disposed.load());
    p.Source->SetHold(false);
    disposer.join();
    EXPECT_EQ(finishedWhenDisposed, 1);
    EXPECT_FALSE(scheduler.TryEnqueue({1, 0, 0}));
    p.Prefetcher.Dispose(); // a second time is harmless
}

} // namespace
} // namespace Kestrelmoor::Client::World
