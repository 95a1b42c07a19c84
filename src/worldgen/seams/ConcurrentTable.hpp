#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "worldgen/seams/SharedWork.hpp"

namespace Kestrelmoor::WorldGen::Seams {

// The key of the tables keyed by a pair of signed 64-bit coordinates (a cell, a block, a window).
using CellKey = std::pair<std::int64_t, std::int64_t>;

struct CellKeyHash {
    // The multiplicative key hash of the tables keyed by two coordinates.
    static constexpr std::uint64_t Mixed(std::int64_t a, std::int64_t b)
    {
        return (static_cast<std::uint64_t>(a) * 0x9E3779B97F4A7C15ull) ^
               (static_cast<std::uint64_t>(b) * 0xC2B2AE3D27D4EB4Full);
    }
    std::size_t operator()(const CellKey& k) const noexcept { return static_cast<std::size_t>(Mixed(k.first, k.second)); }
};

// A grow-only memo table of immutable values, filled on first demand: each key's value is computed
// once. The first thread to ask for a key computes its value outside every lock; a thread that asks
// for the same key meanwhile waits for that value instead of computing it again, so first-touch
// work is shared rather than repeated by every thread that arrives at once. The values of world
// generation are pure functions of their key, so which thread computes one cannot change it.
//
// A hit takes no lock and writes nothing shared: the entries are found through an open-addressed
// array of entry pointers that readers probe with acquire loads. Only a miss takes the table's
// lock, long enough to claim its key (and, when the array fills, to publish a twice as large copy;
// the old arrays are kept until the table dies, so a reader still probing one stays safe). Entries
// never move or die before the table, so a returned reference stays valid as long as the table.
//
// A value's computation may ask other tables, and this one for other keys. Waiting cannot deadlock:
// a thread waits only for a key whose computation has started, and a cycle of waits would be a
// cycle of keys each needing the next, which one thread alone would recurse through forever. A
// computation that asks for its own key again (on its own thread) is such a cycle, reported as a
// logic error instead of a hang. A computation that throws stores nothing: the error reaches its
// caller and a waiting thread computes the value itself. While it waits, a thread runs the items
// that the computation it waits for offers through SharedWork::ForEach.
//
// The table has no bound on purpose: callers hold the references it returns (a city, a window of
// cells), so an entry may never be dropped while the table lives, and the entries are per coarse
// cell or route (a window of 16 x 16 tier cells, a city block, a route of the rail network), so they
// grow only with the ground a session explores.
template <typename TValue, typename TKey = CellKey, typename THash = CellKeyHash>
class ConcurrentTable {
public:
    ConcurrentTable() : m_slots(NewSlots(InitialSlots)) { m_current.store(m_slots.back().get(), std::memory_order_relaxed); }
    ConcurrentTable(const ConcurrentTable&) = delete;
    ConcurrentTable& operator=(const ConcurrentTable&) = delete;

    static constexpr std::uint64_t Mixed(std::int64_t a, std::int64_t b) { return CellKeyHash::Mixed(a, b); }

    // The value of the key, computed by compute() on first demand.
    template <typename TCompute>
    const TValue& GetOrAdd(const TKey& key, TCompute&& compute) const
    {
        const std::size_t h = Spread(THash{}(key));
        Entry* entry = Probe(*m_current.load(std::memory_order_acquire), h, key);
        if (entry != nullptr) {
            if (entry->State.load(std::memory_order_acquire) == Ready)
                return *entry->Value;
            return Resolve(*entry, false, compute);
        }
        const auto [claim, claimed] = Claim(h, key);
        return Resolve(claim, claimed, compute);
    }
    template <typename TCompute>
    const TValue& GetOrAdd(std::int64_t a, std::int64_t b, TCompute&& compute) const
        requires std::is_same_v<TKey, CellKey>
    {
        return GetOrAdd(CellKey{a, b}, std::forward<TCompute>(compute));
    }

    // The key's value when it is stored; null when it is not (or still being computed).
    const TValue* TryGet(const TKey& key) const
    {
        const Entry* entry = Probe(*m_current.load(std::memory_order_acquire), Spread(THash{}(key)), key);
        if (entry == nullptr || entry->State.load(std::memory_order_acquire) != Ready)
            return nullptr;
        return &*entry->Value;
    }

    // Whether the key has a value or a computation of it is under way.
    bool IsClaimed(const TKey& key) const
    {
        const Entry* entry = Probe(*m_current.load(std::memory_order_acquire), Spread(THash{}(key)), key);
        return entry != nullptr && entry->State.load(std::memory_order_acquire) != Empty;
    }

    // Stores the value unless the key has one (or is being computed), and returns the stored one.
    const TValue& Add(const TKey& key, TValue value) const
    {
        return GetOrAdd(key, [&value]() -> TValue { return std::move(value); });
    }

    // Values stored so far.
    std::size_t Size() const
    {
        std::lock_guard lock(m_lock);
        std::size_t ready = 0;
        for (const auto& e : m_entries)
            ready += e->State.load(std::memory_order_acquire) == Ready ? std::size_t{1} : std::size_t{0};
        return ready;
    }

private:
    static constexpr std::uint32_t Empty = 0;
    static constexpr std::uint32_t Computing = 1;
    static constexpr std::uint32_t Ready = 2;
    // Computed again, by a thread that claimed the key after the first computation failed. A state
    // of its own: a thread that came to help the first computation just before it failed waits
    // for that state to change, and must not go on waiting through the second.
    static constexpr std::uint32_t Retrying = 3;
    static constexpr std::size_t InitialSlots = 64;

    struct Entry {
        explicit Entry(const TKey& key)
            : Key(key),
              Worker(SharedWork::ThisWorker()),
              Ticket(SharedWork::StartComputation(Worker))
        {}

        const TKey Key;
        // Empty (no value and nobody computing it), Computing or Retrying (by Owner) or Ready (Value
        // is final).
        std::atomic<std::uint32_t> State{Computing};
        std::atomic<std::thread::id> Owner{std::this_thread::get_id()};
        // The first claim's thread record and computation, whose offered items a waiting thread
        // runs. A computation that failed and was claimed again offers nothing to its waiters.
        SharedWork::Worker& Worker;
        const std::uint64_t Ticket;
        std::atomic<bool> Helpable{true};
        // Threads that wait for this entry while helping its computation.
        std::atomic<std::uint32_t> Helpers{0};
        std::optional<TValue> Value;
    };

    struct Slots {
        explicit Slots(std::size_t count) : Mask(count - 1), Cells(new std::atomic<Entry*>[count]) {
            for (std::size_t i = 0; i < count; ++i)
                Cells[i].store(nullptr, std::memory_order_relaxed);
        }
        const std::size_t Mask;
        const std::unique_ptr<std::atomic<Entry*>[]> Cells;
    };

    static std::vector<std::unique_ptr<Slots>> NewSlots(std::size_t count)
    {
        std::vector<std::unique_ptr<Slots>> all;
        all.push_back(std::make_unique<Slots>(count));
        return all;
    }

    // A finaliser over the key hash, so that linear probing sees well spread low bits.
    static constexpr std::size_t Spread(std::size_t h)
    {
        std::uint64_t x = static_cast<std::uint64_t>(h);
        x ^= x >> 32;
        x *= 0xD6E8FEB86659FD93ull;
        x ^= x >> 32;
        return static_cast<std::size_t>(x);
    }

    static Entry* Probe(const Slots& slots, std::size_t h, const TKey& key)
    {
        for (std::size_t i = h & slots.Mask;; i = (i + 1) & slots.Mask) {
            Entry* e = slots.Cells[i].load(std::memory_order_acquire);
            if (e == nullptr || e->Key == key)
                return e;
        }
    }

    // The key's entry and whether this thread inserted it (and so holds its claim).
    std::pair<Entry&, bool> Claim(std::size_t h, const TKey& key) const
    {
        std::lock_guard lock(m_lock);
        Slots* slots = m_current.load(std::memory_order_relaxed);
        if (Entry* found = Probe(*slots, h, key))
            return {*found, false};
        m_entries.push_back(std::make_unique<Entry>(key));
        Entry* entry = m_entries.back().get();
        if (m_entries.size() * 2 > slots->Mask + 1) {
            // Half full: a copy twice as large, filled before it is published.
            m_slots.push_back(std::make_unique<Slots>((slots->Mask + 1) * 2));
            slots = m_slots.back().get();
            for (const auto& e : m_entries)
                Place(*slots, Spread(THash{}(e->Key)), e.get());
            m_current.store(slots, std::memory_order_release);
        } else {
            Place(*slots, h, entry);
        }
        return {*entry, true};
    }

    static void Place(Slots& slots, std::size_t h, Entry* entry)
    {
        std::size_t i = h & slots.Mask;
        while (slots.Cells[i].load(std::memory_order_relaxed) != nullptr)
            i = (i + 1) & slots.Mask;
        slots.Cells[i].store(entry, std::memory_order_release);
    }

    // Waits for the entry's value, or computes it when this thread claims it.
    template <typename TCompute>
    const TValue& Resolve(Entry& entry, bool claimed, TCompute& compute) const
    {
        const std::thread::id self = std::this_thread::get_id();
        while (!claimed) {
            std::uint32_t state = entry.State.load(std::memory_order_acquire);
            if (state == Ready)
                return *entry.Value;
            if (state == Computing || state == Retrying) {
                // Computed further up this thread's own stack: the key needs itself.
                if (entry.Owner.load(std::memory_order_relaxed) == self)
                    throw std::logic_error("a memo table's value asked for itself while it was computed");
                if (state == Computing && entry.Helpable.load(std::memory_order_acquire))
                    SharedWork::HelpUntilChanged(entry.Worker, entry.Ticket, entry.State, Computing, entry.Helpers);
                else
                    entry.State.wait(state, std::memory_order_acquire);
            } else if (entry.State.compare_exchange_strong(state, Retrying, std::memory_order_acquire)) {
                // The thread that held the claim failed: this one computes the value.
                entry.Owner.store(self, std::memory_order_relaxed);
                claimed = true;
            }
        }
        const bool helpable = entry.Helpable.load(std::memory_order_relaxed);
        try {
            entry.Value.emplace(compute());
        } catch (...) {
            entry.Owner.store(std::thread::id(), std::memory_order_relaxed);
            entry.Helpable.store(false, std::memory_order_relaxed);
            entry.State.store(Empty);
            entry.State.notify_all();
            if (helpable)
                SharedWork::Finished(entry.Worker, entry.Helpers);
            throw;
        }
        // Sequentially consistent, as is the waiters' count that Finished reads after it.
        entry.State.store(Ready);
        entry.State.notify_all();
        if (helpable)
            SharedWork::Finished(entry.Worker, entry.Helpers);
        return *entry.Value;
    }

    mutable std::mutex m_lock;
    mutable std::vector<std::unique_ptr<Entry>> m_entries;
    mutable std::vector<std::unique_ptr<Slots>> m_slots;
    mutable std::atomic<Slots*> m_current{nullptr};
};

} // namespace Kestrelmoor::WorldGen::Seams
