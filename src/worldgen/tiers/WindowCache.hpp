#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include "worldgen/tiers/ConcurrentTable.hpp"

namespace Kestrelmoor::WorldGen::Outdoor {

// Memoises the solved windows of one tier. A window is computed outside any lock on first demand
// and published as an immutable record; under contention it may be computed twice, which is
// harmless because the result is a pure function of the window coordinates. Windows are kept for
// the cache's lifetime, so the reference Get returns stays valid as long as the cache; the table
// of windows is unbounded for the reasons ConcurrentTable gives (a zone window, the finest, is 512
// bytes for 4096 x 4096 voxels).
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
        const std::uint64_t h = ConcurrentTable<Memo>::Mixed(wx, wz);
        std::atomic<const Memo*>& slot = m_slots[((h >> 29) ^ h) & (SlotCount - 1)];
        const Memo* memo = slot.load(std::memory_order_acquire);
        if (memo != nullptr && memo->X == wx && memo->Z == wz)
            return memo->Cells;
        memo = &GetOrAdd(wx, wz);
        slot.store(memo, std::memory_order_release);
        return memo->Cells;
    }

    // Windows computed and kept so far.
    std::size_t Size() const { return m_windows.Size(); }

private:
    const Memo& GetOrAdd(std::int64_t wx, std::int64_t wz) const
    {
        return m_windows.GetOrAdd(wx, wz, [&] { return Memo{wx, wz, m_compute(wx, wz)}; });
    }

    ComputeFunction m_compute;
    mutable std::array<std::atomic<const Memo*>, SlotCount> m_slots;
    ConcurrentTable<Memo> m_windows;
};

} // namespace Kestrelmoor::WorldGen::Outdoor
