#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <unordered_map>
#include <utility>

namespace Kestrelmoor::Client::World {

// A hash map for many readers and few writers: the keys are spread over 64 stripes, each with
// its own reader-writer lock, so readers of different chunks rarely meet and readers of the same
// chunk never wait for each other. Values are copied out (they are meant to be shared pointers or
// small records); a value factory runs outside every lock, so two threads may build a value for
// the same key and only the first one stored is kept.
template <typename TKey, typename TValue, typename THash = std::hash<TKey>>
class ConcurrentMap {
public:
    ConcurrentMap() = default;
    ConcurrentMap(const ConcurrentMap&) = delete;
    ConcurrentMap& operator=(const ConcurrentMap&) = delete;

    std::optional<TValue> TryGet(const TKey& key) const
    {
        const Stripe& stripe = StripeOf(key);
        std::shared_lock lock(stripe.Lock);
        const auto it = stripe.Map.find(key);
        if (it == stripe.Map.end())
            return std::nullopt;
        return it->second;
    }

    bool Contains(const TKey& key) const
    {
        const Stripe& stripe = StripeOf(key);
        std::shared_lock lock(stripe.Lock);
        return stripe.Map.contains(key);
    }

    // Calls visit(value) under the stripe's shared lock when the key is present, and returns
    // its result. Other readers may visit the same value at once: visit may only read it or
    // change its atomic members.
    template <typename TVisit>
    auto Visit(const TKey& key, TVisit&& visit) const -> std::optional<decltype(visit(std::declval<const TValue&>()))>
    {
        const Stripe& stripe = StripeOf(key);
        std::shared_lock lock(stripe.Lock);
        const auto it = stripe.Map.find(key);
        if (it == stripe.Map.end())
            return std::nullopt;
        return visit(it->second);
    }

    // The stored value, or factory() stored unless another thread stored one first (then that
    // one is returned). The factory runs outside the locks; when it throws nothing is stored.
    template <typename TFactory>
    TValue GetOrAdd(const TKey& key, TFactory&& factory)
    {
        if (std::optional<TValue> found = TryGet(key))
            return std::move(*found);
        TValue made = factory();
        Stripe& stripe = StripeOf(key);
        std::unique_lock lock(stripe.Lock);
        const auto [it, added] = stripe.Map.try_emplace(key, std::move(made));
        if (added)
            m_count.fetch_add(1, std::memory_order_relaxed);
        return it->second;
    }

    // Stores the value when the key is absent; true when it was stored.
    bool TryAdd(const TKey& key, TValue value)
    {
        Stripe& stripe = StripeOf(key);
        std::unique_lock lock(stripe.Lock);
        const bool added = stripe.Map.try_emplace(key, std::move(value)).second;
        if (added)
            m_count.fetch_add(1, std::memory_order_relaxed);
        return added;
    }

    // Stores the value, replacing any earlier one; true when the key was new.
    bool Set(const TKey& key, TValue value)
    {
        Stripe& stripe = StripeOf(key);
        std::unique_lock lock(stripe.Lock);
        const auto [it, added] = stripe.Map.insert_or_assign(key, std::move(value));
        if (added)
            m_count.fetch_add(1, std::memory_order_relaxed);
        return added;
    }

    bool TryRemove(const TKey& key)
    {
        Stripe& stripe = StripeOf(key);
        std::unique_lock lock(stripe.Lock);
        const bool removed = stripe.Map.erase(key) != 0;
        if (removed)
            m_count.fetch_sub(1, std::memory_order_relaxed);
        return removed;
    }

    // Removes every entry for which remove(key, value) holds; returns how many went.
    template <typename TPredicate>
    std::size_t RemoveIf(TPredicate&& remove)
    {
        std::size_t total = 0;
        for (Stripe& stripe : m_stripes) {
            std::unique_lock lock(stripe.Lock);
            total += std::erase_if(stripe.Map, [&](const auto& entry) { return remove(entry.first, entry.second); });
        }
        m_count.fetch_sub(static_cast<std::int64_t>(total), std::memory_order_relaxed);
        return total;
    }

    // Calls visit(key, value) for every entry, one stripe at a time under its shared lock (the
    // same rules as Visit). Entries added or removed meanwhile may or may not be seen.
    template <typename TVisit>
    void ForEach(TVisit&& visit) const
    {
        for (const Stripe& stripe : m_stripes) {
            std::shared_lock lock(stripe.Lock);
            for (const auto& [key, value] : stripe.Map)
                visit(key, value);
        }
    }

    // Entries stored, without taking a lock (exact once writers are quiet).
    std::int64_t Count() const { return m_count.load(std::memory_order_relaxed); }

    void Clear()
    {
        RemoveIf([](const TKey&, const TValue&) { return true; });
    }

private:
    static constexpr std::size_t StripeCount = 64;

    struct Stripe {
        mutable std::shared_mutex Lock;
        std::unordered_map<TKey, TValue, THash> Map;
    };

    Stripe& StripeOf(const TKey& key) { return m_stripes[StripeIndex(key)]; }
    const Stripe& StripeOf(const TKey& key) const { return m_stripes[StripeIndex(key)]; }

    static std::size_t StripeIndex(const TKey& key)
    {
        // The high bits of a remix, so the stripe does not follow the map's own bucket choice.
        const std::uint64_t h = static_cast<std::uint64_t>(THash{}(key)) * 0x9E3779B97F4A7C15ull;
        return static_cast<std::size_t>(h >> 58);
    }

    std::array<Stripe, StripeCount> m_stripes;
    std::atomic<std::int64_t> m_count{0};
};

} // namespace Kestrelmoor::Client::World
