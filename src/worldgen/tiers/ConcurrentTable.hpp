#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace Kestrelmoor::WorldGen::Outdoor {

// A grow-only table of immutable values keyed by a pair of signed 64-bit coordinates, filled on
// first demand. The value is computed outside any lock; under contention it may be computed twice,
// which is harmless because the values of world generation are pure functions of their key. The
// first value stored is kept, and a returned reference stays valid as long as the table.
//
// Generators ask the same few keys again and again (the 3 x 3 city blocks around a cell, the
// window of a tier cell), so a hit must not take a lock: a direct-mapped array of slots remembers
// the entry last found for each slot's keys, and a reader that finds its key there returns without
// touching the locked map. An entry is published to a slot only after it is stored in the map, and
// entries never move or die before the table, so a slot always points at a whole, final entry.
//
// The table has no bound on purpose: callers hold the references it returns (a city, a window of
// cells), so an entry may never be dropped while the table lives, and the entries are per coarse
// cell (a window of 16 x 16 tier cells, a city block, a terrain cell), so they grow only with the
// ground a session explores, under a kilobyte per square kilometre for all tables together.
template <typename TValue>
class ConcurrentTable {
public:
    static constexpr std::size_t SlotCount = 1024;

    ConcurrentTable()
    {
        for (auto& slot : m_slots)
            slot.store(nullptr, std::memory_order_relaxed);
    }
    ConcurrentTable(const ConcurrentTable&) = delete;
    ConcurrentTable& operator=(const ConcurrentTable&) = delete;

    // The multiplicative key hash of the slots and the stripes.
    static constexpr std::uint64_t Mixed(std::int64_t a, std::int64_t b)
    {
        return (static_cast<std::uint64_t>(a) * 0x9E3779B97F4A7C15ull) ^
               (static_cast<std::uint64_t>(b) * 0xC2B2AE3D27D4EB4Full);
    }

    template <typename TCompute>
    const TValue& GetOrAdd(std::int64_t a, std::int64_t b, TCompute&& compute) const
    {
        const std::uint64_t h = Mixed(a, b);
        std::atomic<const Entry*>& slot = m_slots[((h >> 29) ^ h) & (SlotCount - 1)];
        const Entry* entry = slot.load(std::memory_order_acquire);
        if (entry == nullptr || entry->A != a || entry->B != b) {
            entry = &Find(h, a, b, compute);
            slot.store(entry, std::memory_order_release);
        }
        return entry->Value;
    }

    // Values stored so far.
    std::size_t Size() const
    {
        std::size_t total = 0;
        for (auto& stripe : m_stripes) {
            std::lock_guard lock(stripe.Lock);
            total += stripe.Map.size();
        }
        return total;
    }

private:
    using Key = std::pair<std::int64_t, std::int64_t>;

    // One stored value with its key, so that a slot can tell whose entry it holds.
    struct Entry {
        std::int64_t A;
        std::int64_t B;
        TValue Value;
    };

    struct KeyHash {
        std::size_t operator()(const Key& k) const noexcept
        {
            const std::uint64_t h = Mixed(k.first, k.second);
            return static_cast<std::size_t>(h ^ (h >> 29) ^ (h >> 47));
        }
    };

    struct Stripe {
        mutable std::mutex Lock;
        std::unordered_map<Key, std::unique_ptr<const Entry>, KeyHash> Map;
    };

    template <typename TCompute>
    const Entry& Find(std::uint64_t h, std::int64_t a, std::int64_t b, TCompute& compute) const
    {
        Stripe& stripe = m_stripes[(h >> 56) & (StripeCount - 1)];
        const Key key{a, b};
        {
            std::lock_guard lock(stripe.Lock);
            if (const auto it = stripe.Map.find(key); it != stripe.Map.end())
                return *it->second;
        }
        auto computed = std::make_unique<const Entry>(Entry{a, b, compute()});
        std::lock_guard lock(stripe.Lock);
        return *stripe.Map.try_emplace(key, std::move(computed)).first->second;
    }

    static constexpr std::size_t StripeCount = 16;

    mutable std::array<Stripe, StripeCount> m_stripes;
    mutable std::array<std::atomic<const Entry*>, SlotCount> m_slots;
};

} // namespace Kestrelmoor::WorldGen::Outdoor
