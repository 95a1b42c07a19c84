#pragma once

#include <atomic>
#include <memory>
#include <thread>
#include <utility>

namespace Kestrelmoor::WorldGen::Outdoor {

// Remembers the last answer of a field asked again and again for neighbouring coordinates: one
// reference to an immutable record of key and values. A reader takes the reference once, checks
// the key and either uses the record or computes a new one and publishes it; concurrent writers
// may replace each other's records, which only costs recomputation. Readers always get a whole
// record, never a torn one, and keep it alive while they use it.
//
// The reference is guarded by a one-bit spin lock held only to copy or swap the pointer. The
// library's std::atomic<std::shared_ptr> does the same, but in GCC 12 its load releases the lock
// with relaxed order, so a reader's copy is not ordered before the next writer's swap (a data race
// by the memory model, and ThreadSanitizer reports it).
template <typename TRecord>
class SingleEntryMemo {
public:
    SingleEntryMemo() = default;
    SingleEntryMemo(const SingleEntryMemo&) = delete;
    SingleEntryMemo& operator=(const SingleEntryMemo&) = delete;

    // The remembered record when matches(record) holds, else make()'s record, which replaces it.
    template <typename TMatches, typename TMake>
    std::shared_ptr<const TRecord> Get(TMatches&& matches, TMake&& make) const
    {
        std::shared_ptr<const TRecord> record = Load();
        if (record && matches(*record))
            return record;
        record = std::make_shared<const TRecord>(make());
        Store(record);
        return record;
    }

private:
    std::shared_ptr<const TRecord> Load() const
    {
        Lock();
        std::shared_ptr<const TRecord> record = m_record;
        Unlock();
        return record;
    }

    void Store(std::shared_ptr<const TRecord> record) const
    {
        Lock();
        m_record.swap(record);
        Unlock();
        // The replaced record is released here, outside the lock.
    }

    void Lock() const
    {
        for (int spins = 0; m_locked.exchange(true, std::memory_order_acquire); ++spins)
            while (m_locked.load(std::memory_order_relaxed))
                if (++spins > 64)
                    std::this_thread::yield();
    }

    void Unlock() const { m_locked.store(false, std::memory_order_release); }

    mutable std::atomic<bool> m_locked{false};
    mutable std::shared_ptr<const TRecord> m_record;
};

} // namespace Kestrelmoor::WorldGen::Outdoor
