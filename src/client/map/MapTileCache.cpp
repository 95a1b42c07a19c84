/*
 * Builds map tile images on worker threads and keeps their textures in a table. Update publishes
 * the range in view, queues tiles that are missing and uploads a limited number of finished
 * images; the workers take keys from the queue, call the tile source and append to the finished
 * list. The range bounds are atomic and the finished and dropped lists have a mutex each, but the
 * table and the uploader have no lock here, so Update, TextureFor, Find and Dispose belong on one
 * thread.
 */
#include "client/map/MapTileCache.hpp"

#include <algorithm>
#include <exception>
#include <string>
#include <tuple>

#include <fmt/format.h>

#include "platform/ThreadName.hpp"
#include "platform/ThreadPriority.hpp"

namespace Kestrelmoor::Client {

MapTileCache::MapTileCache(IMapTileUploader& uploader, TileSource source, std::int32_t workerCount)
    : m_uploader(uploader),
      m_source(std::move(source)),
      m_queue(Priority{}, Stale{this}, TieBreak{})
{
    // A negative count means automatic, while zero is raised to one worker so that tiles still get
    // built. An unknown processor count is reported as 0 and ends up as two workers.
    if (workerCount < 0)
        workerCount = AutomaticWorkerCount(static_cast<std::int32_t>(std::thread::hardware_concurrency()));
    workerCount = std::max(workerCount, 1);
    m_workers.reserve(static_cast<std::size_t>(workerCount));
    // Threads start last because they use the queue and the source at once.
    for (std::int32_t i = 0; i < workerCount; ++i)
        m_workers.emplace_back([this, i] { Work(i); });
}

MapTileCache::~MapTileCache()
{
    Dispose();
}

std::int32_t MapTileCache::AutomaticWorkerCount(std::int32_t processors)
{
    // Four processors are left for other work: 8 give 2 workers, 12 give 4, and 16 are capped at
    // 5.
    const std::int32_t n = processors - 4;
    if (n < 4)
        return 2;
    if (n > 10)
        return 5;
    return std::max(n / 2, 2);
}

bool MapTileCache::IsStale(const Key& key)
{
    // The bounds are read one by one, so a check during Update may mix old and new ranges. A tile
    // dropped that way is queued again by a later Update if it is in view.
    const bool stale = key.X < m_minX.load(std::memory_order_acquire) - StaleMargin ||
                       key.X > m_maxX.load(std::memory_order_acquire) + StaleMargin ||
                       key.Z < m_minZ.load(std::memory_order_acquire) - StaleMargin ||
                       key.Z > m_maxZ.load(std::memory_order_acquire) + StaleMargin;
    if (stale) {
        // The queue drops every key judged stale in the same scan, so each drop is told once.
        std::lock_guard lock(m_droppedMutex);
        m_dropped.push_back(key);
    }
    return stale;
}

void MapTileCache::Work(std::int32_t index)
{
    Platform::SetCurrentThreadName("MapTileBuilder" + std::to_string(index));
    Platform::ThreadPriority::SetCurrentBelowNormal();
    Key key;
    while (m_queue.TryDequeue(key)) {
        MapTileImage image{};
        try {
            image = m_source(key.X, key.Z);
        } catch (const std::exception& e) {
            fmt::print(stderr, "[map] tile ({},{}): {}\n", key.X, key.Z, e.what());
            // A failed build still delivers an all-zero image; without one the tile would stay
            // Pending and never be finished.
            image.fill(0);
        }
        std::lock_guard lock(m_finishedMutex);
        m_finished.emplace_back(key, image);
    }
}

void MapTileCache::Update(std::int64_t minX, std::int64_t minZ, std::int64_t maxX, std::int64_t maxZ)
{
    if (m_disposed)
        return;
    ++m_stamp;
    m_minX.store(minX, std::memory_order_release);
    m_minZ.store(minZ, std::memory_order_release);
    m_maxX.store(maxX, std::memory_order_release);
    m_maxZ.store(maxZ, std::memory_order_release);
    // The maximum is inclusive, hence the + 1: tiles 2 to 5 have their middle at 4.0.
    m_queue.SetFocus(World::WorkFocus{.X = static_cast<float>(static_cast<double>(minX + maxX + 1) * 0.5),
                                      .Z = static_cast<float>(static_cast<double>(minZ + maxZ + 1) * 0.5)});

    {
        // Drops are marked before the request loop below, so a tile back in view is requeued in
        // this same call.
        std::vector<Key> dropped;
        {
            std::lock_guard lock(m_droppedMutex);
            dropped.swap(m_dropped);
        }
        for (const Key& key : dropped)
            if (const auto it = m_table.find(key); it != m_table.end() && it->second.Pending)
                it->second.Dropped = true;
    }

    for (std::int64_t z = minZ; z <= maxZ; ++z)
        for (std::int64_t x = minX; x <= maxX; ++x) {
            // An existing entry is left as it is, so a tile still being built is not queued twice,
            // and its LastUsed is not refreshed here.
            const auto [it, added] = m_table.try_emplace(Key{x, z}, Tile{.LastUsed = m_stamp});
            if (added || it->second.Dropped) {
                it->second.Dropped = false;
                m_queue.TryEnqueue(it->first);
            }
        }

    for (std::int32_t uploads = 0; uploads < MaxUploadsPerUpdate;) {
        std::pair<Key, MapTileImage> done;
        {
            std::lock_guard lock(m_finishedMutex);
            if (m_finished.empty())
                break;
            done = std::move(m_finished.front());
            m_finished.pop_front();
        }
        const auto it = m_table.find(done.first);
        // The tile may have been evicted during its build, or evicted, requested again and built
        // twice. The second image is skipped, as uploading it would lose the first texture's
        // handle. Skipped images do not count towards the upload limit.
        if (it == m_table.end() || !it->second.Pending)
            continue;
        it->second.Pending = false;
        it->second.Dropped = false;
        it->second.Texture = m_uploader.Upload(done.second);
        ++uploads;
    }

    if (m_table.size() > MaxEntries)
        Evict(minX, minZ, maxX, maxZ);
}

// Must be called with the table above MaxEntries, or the unsigned subtraction below wraps. Tiles
// in view are never removed, so with 5 entries too many and 3 out of view, only those 3 go, and
// the table stays over the limit.
void MapTileCache::Evict(std::int64_t minX, std::int64_t minZ, std::int64_t maxX, std::int64_t maxZ)
{
    m_evictScratch.clear();
    for (const auto& [key, tile] : m_table)
        if (key.X < minX || key.X > maxX || key.Z < minZ || key.Z > maxZ)
            m_evictScratch.emplace_back(tile.LastUsed, key.X, key.Z);
    std::sort(m_evictScratch.begin(), m_evictScratch.end(),
              [](const auto& a, const auto& b) { return std::get<0>(a) < std::get<0>(b); });
    const std::size_t count = std::min(m_evictScratch.size(), m_table.size() - MaxEntries);
    for (std::size_t k = 0; k < count; ++k) {
        const Key key{std::get<1>(m_evictScratch[k]), std::get<2>(m_evictScratch[k])};
        const auto it = m_table.find(key);
        // A build already running may still finish; Update then finds no entry for it.
        if (it->second.Pending)
            m_queue.Cancel(key);
        if (it->second.Texture != 0)
            m_uploader.Delete(it->second.Texture);
        m_table.erase(it);
    }
}

// Returns 0 both for an unknown tile and for one without a texture yet. Asking counts as use and
// postpones eviction; Find does not.
std::uint32_t MapTileCache::TextureFor(std::int64_t x, std::int64_t z)
{
    const auto it = m_table.find(Key{x, z});
    if (it == m_table.end())
        return 0;
    it->second.LastUsed = m_stamp;
    return it->second.Texture;
}

const MapTileCache::Tile* MapTileCache::Find(std::int64_t x, std::int64_t z) const
{
    const auto it = m_table.find(Key{x, z});
    return it == m_table.end() ? nullptr : &it->second;
}

std::size_t MapTileCache::FinishedCount() const
{
    std::lock_guard lock(m_finishedMutex);
    return m_finished.size();
}

void MapTileCache::Dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    // The workers must have ended before the table and lists are cleared, since they still append
    // images until joined.
    m_queue.Shutdown();
    for (auto& worker : m_workers)
        worker.join();
    m_workers.clear();
    for (const auto& [key, tile] : m_table)
        if (tile.Texture != 0)
            m_uploader.Delete(tile.Texture);
    m_table.clear();
    m_queue.Dispose();
    std::lock_guard lock(m_finishedMutex);
    m_finished.clear();
}

} // namespace Kestrelmoor::Client
