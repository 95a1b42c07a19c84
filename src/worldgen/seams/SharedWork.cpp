#include "worldgen/seams/SharedWork.hpp"

#include <algorithm>
#include <memory>

namespace Kestrelmoor::WorldGen::Seams {

namespace {

// Records outlive their threads: a table entry may still name the record of a thread that has
// ended. A record whose thread ended serves the next thread that starts, and none is ever freed.
struct WorkerPool {
    std::mutex Lock;
    std::vector<std::unique_ptr<SharedWork::Worker>> All;
    std::vector<SharedWork::Worker*> Free;
};

WorkerPool& Pool()
{
    static WorkerPool* const pool = new WorkerPool();
    return *pool;
}

struct WorkerHandle {
    SharedWork::Worker* Record = nullptr;

    WorkerHandle()
    {
        WorkerPool& pool = Pool();
        std::lock_guard lock(pool.Lock);
        if (pool.Free.empty()) {
            pool.All.push_back(std::make_unique<SharedWork::Worker>());
            Record = pool.All.back().get();
            Record->Index = pool.All.size() - 1;
        } else {
            Record = pool.Free.back();
            pool.Free.pop_back();
        }
    }
    ~WorkerHandle()
    {
        WorkerPool& pool = Pool();
        std::lock_guard lock(pool.Lock);
        pool.Free.push_back(Record);
    }
    WorkerHandle(const WorkerHandle&) = delete;
    WorkerHandle& operator=(const WorkerHandle&) = delete;
};

// What the thread's helped items hold: their nesting and the values kept until they end.
struct HelpedItems {
    int Depth = 0;
    std::vector<std::shared_ptr<const void>> Kept;
};
thread_local HelpedItems t_helped;

// The item that the worker's batches of `count` items take first. The golden-ratio sequence
// spreads the records' starts evenly over any count; the first record starts at item 0.
std::size_t FirstItem(const SharedWork::Worker& worker, std::size_t count)
{
    const std::uint64_t spread = static_cast<std::uint64_t>(worker.Index) * 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>((static_cast<unsigned __int128>(spread) * count) >> 64);
}

// The item of a batch taken as its i-th.
std::size_t ItemAt(const SharedWork::Batch& batch, std::size_t i)
{
    const std::size_t item = batch.First + i;
    return item < batch.Count ? item : item - batch.Count;
}

} // namespace

bool SharedWork::Helping()
{
    return t_helped.Depth > 0;
}

void SharedWork::KeepUntilItemEnds(std::shared_ptr<const void> value)
{
    t_helped.Kept.push_back(std::move(value));
}

SharedWork::Worker& SharedWork::ThisWorker()
{
    thread_local WorkerHandle handle;
    return *handle.Record;
}

void SharedWork::ForEach(std::size_t count, const std::function<void(std::size_t)>& body)
{
    if (count == 0)
        return;
    Worker& self = ThisWorker();
    Batch batch;
    batch.Body = &body;
    batch.Count = count;
    batch.First = FirstItem(self, count);
    batch.Ticket = self.Started;
    {
        std::lock_guard lock(self.Lock);
        self.Open.push_back(&batch);
        if (self.Waiters.load() > 0)
            self.Changed.notify_all();
    }
    std::exception_ptr ownError;
    for (std::size_t i = batch.Next.fetch_add(1); i < count; i = batch.Next.fetch_add(1)) {
        try {
            body(ItemAt(batch, i));
        } catch (...) {
            ownError = std::current_exception();
            batch.Next.store(count);
            break;
        }
    }
    std::unique_lock lock(self.Lock);
    self.Drained.wait(lock, [&] { return batch.Running == 0; });
    self.Open.erase(std::find(self.Open.begin(), self.Open.end(), &batch));
    lock.unlock();
    if (ownError)
        std::rethrow_exception(ownError);
    if (batch.Error)
        std::rethrow_exception(batch.Error);
}

void SharedWork::HelpUntilChanged(Worker& owner, std::uint64_t ticket, const std::atomic<std::uint32_t>& state,
                                  std::uint32_t computing, std::atomic<std::uint32_t>& waiting)
{
    std::unique_lock lock(owner.Lock);
    owner.Waiters.fetch_add(1);
    // Counted before the state is read: the owner reads the count after storing the new state.
    waiting.fetch_add(1);
    while (state.load() == computing) {
        // The innermost batch offered under the awaited computation that still has items.
        Batch* batch = nullptr;
        for (auto it = owner.Open.rbegin(); it != owner.Open.rend() && (*it)->Ticket >= ticket; ++it)
            if ((*it)->Next.load(std::memory_order_relaxed) < (*it)->Count) {
                batch = *it;
                break;
            }
        if (batch == nullptr) {
            owner.Changed.wait(lock);
            continue;
        }
        const std::size_t i = batch->Next.fetch_add(1);
        if (i >= batch->Count)
            continue;
        ++batch->Running;
        lock.unlock();
        std::exception_ptr error;
        const std::size_t kept = t_helped.Kept.size();
        ++t_helped.Depth;
        try {
            (*batch->Body)(ItemAt(*batch, i));
        } catch (...) {
            error = std::current_exception();
        }
        --t_helped.Depth;
        // Released outside the lock: a value's last owner may be long to destroy.
        t_helped.Kept.resize(kept);
        lock.lock();
        if (error) {
            // The items not yet taken are dropped; the owner rethrows the first error.
            batch->Next.store(batch->Count);
            if (!batch->Error)
                batch->Error = error;
        }
        if (--batch->Running == 0)
            owner.Drained.notify_all();
    }
    waiting.fetch_sub(1);
    owner.Waiters.fetch_sub(1);
}

void SharedWork::Finished(Worker& owner, const std::atomic<std::uint32_t>& waiting)
{
    if (waiting.load() == 0)
        return;
    {
        std::lock_guard lock(owner.Lock);
    }
    owner.Changed.notify_all();
}

} // namespace Kestrelmoor::WorldGen::Seams
