#pragma once

#include <cstdint>
#include <functional>
#include <utility>

#include "worldgen/seams/ConcurrentTable.hpp"

namespace Kestrelmoor::WorldGen::Outdoor {

// Memoises the solved windows of one tier. A window is computed outside any lock on first demand,
// once: a thread that asks for a window another thread is solving waits for that result, a pure
// function of the window coordinates published as an immutable record. Windows are kept for the
// cache's lifetime, so the reference Get returns stays valid as long as the cache; the table of
// windows is unbounded for the reasons ConcurrentTable gives (a zone window, the finest, is 512
// bytes for 4096 x 4096 voxels), and a window asked again is found without a lock.
template <typename TCells>
class WindowCache {
public:
    using ComputeFunction = std::function<TCells(std::int64_t wx, std::int64_t wz)>;

    explicit WindowCache(ComputeFunction compute) : m_compute(std::move(compute)) {}

    WindowCache(const WindowCache&) = delete;
    WindowCache& operator=(const WindowCache&) = delete;

    const TCells& Get(std::int64_t wx, std::int64_t wz) const
    {
        return m_windows.GetOrAdd(wx, wz, [&] { return m_compute(wx, wz); });
    }

    // Windows computed and kept so far.
    std::size_t Size() const { return m_windows.Size(); }

private:
    ComputeFunction m_compute;
    Seams::ConcurrentTable<TCells> m_windows;
};

} // namespace Kestrelmoor::WorldGen::Outdoor
