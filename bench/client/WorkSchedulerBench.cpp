// Take latency of the work scheduler at 1k, 10k and 50k pending chunk keys, with one consumer and
// with eight contending ones. Each taken key is offered again, so the queue stays at its size; the
// figures therefore include one (cheap) enqueue per take. Besides the steady focus, two cases show
// what the queue's ranking costs where it must do more: a staleness rule that reads its owner's
// state (checked over every key at each take, or once per state when the rule hands the state
// over) and a focus that moves every 16 takes (a frame's worth of takes by a few meshers).
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

#include <benchmark/benchmark.h>

#include "client/world/WorkPriority.hpp"
#include "client/world/WorkScheduler.hpp"
#include "core/Worlds/ChunkCoord.hpp"

namespace {

using Kestrelmoor::Client::World::ChunkPriorityOrder;
using Kestrelmoor::Client::World::WorkFocus;
using Kestrelmoor::Client::World::WorkPriority;
using Kestrelmoor::Client::World::WorkScheduler;
using Kestrelmoor::Core::Worlds::ChunkCoord;

// Staleness as the prefetcher has it while riding: 72 + 2 chunks around the focus.
struct RideStaleness {
    static constexpr bool FocusOnly = true; // the answer depends on the key and the focus alone
    bool operator()(const ChunkCoord& c, const WorkFocus& f) const
    {
        return WorkPriority::IsStaleChunk(c, f, 72, 72, 72, 2);
    }
};

// The same rule with the radius read from its owner at each call, as the prefetcher's own rule
// does (the radius may change at any time).
struct OwnerStaleness {
    const std::atomic<std::int32_t>* Radius = nullptr;
    bool operator()(const ChunkCoord& c, const WorkFocus& f) const
    {
        const std::int32_t r = Radius->load(std::memory_order_relaxed);
        return WorkPriority::IsStaleChunk(c, f, r, r, r, 2);
    }
};

// The same rule handing the owner's radius to the queue as its state, as the prefetcher's rule
// hands over its reach: the queue checks a key again only when the focus or the radius changes.
struct OwnerStateStaleness {
    const std::atomic<std::int32_t>* Radius = nullptr;
    std::int32_t State() const { return Radius->load(std::memory_order_relaxed); }
    bool operator()(const ChunkCoord& c, const WorkFocus& f, std::int32_t r) const
    {
        return WorkPriority::IsStaleChunk(c, f, r, r, r, 2);
    }
    bool operator()(const ChunkCoord& c, const WorkFocus& f) const { return (*this)(c, f, State()); }
};

using ChunkScheduler = WorkScheduler<ChunkCoord, ChunkPriorityOrder, RideStaleness, ChunkPriorityOrder>;
using OwnerChunkScheduler = WorkScheduler<ChunkCoord, ChunkPriorityOrder, OwnerStaleness, ChunkPriorityOrder>;
using OwnerStateChunkScheduler = WorkScheduler<ChunkCoord, ChunkPriorityOrder, OwnerStateStaleness, ChunkPriorityOrder>;
// The same formulas behind std::function, as an owner with callables chosen at run time has them.
using DynamicChunkScheduler = WorkScheduler<ChunkCoord>;

WorkFocus FocusAt(float x)
{
    return WorkPriority::ChunkFocus(x, 70.0f, -3.0f, 0.6f, -0.1f, 0.8f);
}

template <typename Queue>
void Fill(Queue& queue, std::int64_t pending)
{
    queue.SetFocus(FocusAt(5.0f));
    for (std::int64_t i = 0; i < pending; ++i)
        queue.TryEnqueue({static_cast<std::int32_t>(i % 64) - 32, static_cast<std::int32_t>(i / 4096) - 6,
                          static_cast<std::int32_t>((i / 64) % 64) - 32});
}

// A queue in a ride-ahead box: nothing in it is stale, so every take scans it all.
std::unique_ptr<ChunkScheduler> MakeQueue(std::int64_t pending)
{
    auto queue = std::make_unique<ChunkScheduler>(ChunkPriorityOrder{}, RideStaleness{}, ChunkPriorityOrder{});
    Fill(*queue, pending);
    return queue;
}

std::unique_ptr<ChunkScheduler> g_shared;

template <typename Queue>
void TakeOne(Queue& queue, benchmark::State& state)
{
    ChunkCoord key;
    if (!queue.TryDequeue(key, Queue::NoTimeout)) {
        state.SkipWithError("the queue handed out nothing");
        return;
    }
    benchmark::DoNotOptimize(key);
    queue.TryEnqueue(key);
}

void BM_WorkSchedulerTake(benchmark::State& state)
{
    const auto queue = MakeQueue(state.range(0));
    for (auto _ : state)
        TakeOne(*queue, state);
    state.counters["pending"] = static_cast<double>(queue->PendingCount());
}
BENCHMARK(BM_WorkSchedulerTake)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);

void BM_WorkSchedulerTakeStdFunction(benchmark::State& state)
{
    DynamicChunkScheduler queue(&WorkPriority::ChunkPriority, RideStaleness{}, &ChunkCoord::Compare);
    Fill(queue, state.range(0));
    for (auto _ : state)
        TakeOne(queue, state);
}
BENCHMARK(BM_WorkSchedulerTakeStdFunction)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_WorkSchedulerTakeOwnerStaleness(benchmark::State& state)
{
    const std::atomic<std::int32_t> radius{72};
    OwnerChunkScheduler queue(ChunkPriorityOrder{}, OwnerStaleness{&radius}, ChunkPriorityOrder{});
    Fill(queue, state.range(0));
    for (auto _ : state)
        TakeOne(queue, state);
}
BENCHMARK(BM_WorkSchedulerTakeOwnerStaleness)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);

// The owner's radius handed over as the rule's state; it changes (to a value that keeps every key
// fresh) before every 64th take, so the time per take includes the full checks those changes cost.
void BM_WorkSchedulerTakeOwnerState(benchmark::State& state)
{
    std::atomic<std::int32_t> radius{72};
    OwnerStateChunkScheduler queue(ChunkPriorityOrder{}, OwnerStateStaleness{&radius}, ChunkPriorityOrder{});
    Fill(queue, state.range(0));
    std::int64_t takes = 0;
    for (auto _ : state) {
        if (takes++ % 64 == 0)
            radius.store(72 + static_cast<std::int32_t>(takes / 64 % 2));
        TakeOne(queue, state);
    }
}
BENCHMARK(BM_WorkSchedulerTakeOwnerState)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);

// The focus steps one voxel along x before every 16th take (within the same chunk column, so no
// key goes stale); the time is per take, the moves' share included.
void BM_WorkSchedulerTakeMovingFocus(benchmark::State& state)
{
    const auto queue = MakeQueue(state.range(0));
    std::int64_t takes = 0;
    for (auto _ : state) {
        if (takes++ % 16 == 0)
            queue->SetFocus(FocusAt(5.0f + static_cast<float>(takes % 512) / 16.0f));
        TakeOne(*queue, state);
    }
}
BENCHMARK(BM_WorkSchedulerTakeMovingFocus)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);

// Eight consumers on one queue. The reported time is wall time over all takes (the queue's
// throughput per take); "wait_us" is what one consumer waits for each of its takes, lock
// contention included.
void BM_WorkSchedulerTakeEightConsumers(benchmark::State& state)
{
    if (state.thread_index() == 0)
        g_shared = MakeQueue(state.range(0));
    std::int64_t takes = 0;
    std::chrono::steady_clock::time_point start;
    for (auto _ : state) {
        if (takes == 0)
            start = std::chrono::steady_clock::now();
        TakeOne(*g_shared, state);
        ++takes;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["wait_us"] = benchmark::Counter(takes > 0 ? seconds * 1e6 / static_cast<double>(takes) : 0.0,
                                                   benchmark::Counter::kAvgThreads);
    if (state.thread_index() == 0)
        g_shared.reset();
}
BENCHMARK(BM_WorkSchedulerTakeEightConsumers)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(50000)
    ->Threads(8)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

} // namespace
