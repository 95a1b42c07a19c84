#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace Kestrelmoor::WorldGen::Outdoor {

// Memoises the solved windows of one tier. A window is computed outside any lock on first demand
// and published as an immutable record; under contention it may be computed twice, which is
// harmless because the result is a pure function of the window coordinates. Windows are kept for
// the cache's lifetime, so the reference Get returns stays valid as long as the cache.
template <typename TCells>
class WindowCache {
public:
    using ComputeFunction = std::function<TCells(std::int64_t wx, std::int64_t wz)>;

    // One published window: its coordinates and its cells.
    struct Memo {
        std::int64_t X;
        std::int64_t Z;
        TCells Cells;
    };

    static constexpr std::size_t SlotCount = 1024;

    explicit WindowCache(ComputeFunction compute) : m_compute(std::move(compute))
    {
        for (auto& slot : m_slots)
            slot.store(nullptr, std::memory_order_relaxed);
    }

    WindowCache(const WindowCache&) = delete;
    WindowCache& operator=(const WindowCache&) = delete;

    const TCells& Get(std::int64_t wx, std::int64_t wz) const
    {
        const std::uint64_t h = KeyHash{}.Mixed(wx, wz);
        std::atomic<const Memo*>& slot = m_slots[((h >> 29) ^ h) & (SlotCount - 1)];
        const Memo* memo = slot.load(std::memory_order_acquire);
        if (memo != nullptr && memo->X == wx && memo->Z == wz)
            return memo->Cells;
        memo = &GetOrAdd(wx, wz, h);
        slot.store(memo, std::memory_order_release);
        return memo->Cells;
    }

    // Windows computed and kept so far.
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
    struct KeyHash {
        static constexpr std::uint64_t Mixed(std::int64_t wx, std::int64_t wz)
        {
            return (static_cast<std::uint64_t>(wx) * 0x9E3779B97F4A7C15ull) ^
                   (static_cast<std::uint64_t>(wz) * 0xC2B2AE3D27D4EB4Full);
        }
        std::size_t operator()(const std::pair<std::int64_t, std::int64_t>& k) const noexcept
        {
            const std::uint64_t h = Mixed(k.first, k.second);
            return static_cast<std::size_t>(h ^ (h >> 29) ^ (h >> 47));
        }
    };

    struct Stripe {
        mutable std::mutex Lock;
        std::unordered_map<std::pair<std::int64_t, std::int64_t>, std::shared_ptr<const Memo>, KeyHash> Map;
    };

    static constexpr std::size_t StripeCount = 16;

    const Memo& GetOrAdd(std::int64_t wx, std::int64_t wz, std::uint64_t h) const
    {
        Stripe& stripe = m_stripes[(h >> 56) & (StripeCount - 1)];
        const std::pair key{wx, wz};
        {
            std::lock_guard lock(stripe.Lock);
            if (const auto it = stripe.Map.find(key); it != stripe.Map.end())
                return *it->second;
        }
        auto computed = std::make_shared<const Memo>(Memo{wx, wz, m_compute(wx, wz)});
        std::lock_guard lock(stripe.Lock);
        // The first value stored wins; a duplicate computed meanwhile is identical and dropped.
        return *stripe.Map.try_emplace(key, std::move(computed)).first->second;
    }

    ComputeFunction m_compute;
    mutable std::array<std::atomic<const Memo*>, SlotCount> m_slots;
    mutable std::array<Stripe, StripeCount> m_stripes;
};

} // namespace Kestrelmoor::WorldGen::Outdoor
