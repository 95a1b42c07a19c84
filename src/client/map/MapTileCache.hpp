#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "client/map/MapTileRasterizer.hpp"
#include "client/world/TileKey.hpp"
#include "client/world/WorkFocus.hpp"
#include "client/world/WorkPriority.hpp"
#include "client/world/WorkScheduler.hpp"

namespace Kestrelmoor::Client {

// Where finished tile images become textures. The GL form runs on the main thread; tests count.
class IMapTileUploader {
public:
    virtual ~IMapTileUploader() = default;
    // A new texture holding the image; its name, never 0.
    virtual std::uint32_t Upload(const MapTileImage& image) = 0;
    virtual void Delete(std::uint32_t texture) = 0;
};

// The map tiles of one map as textures: missing tiles in view are built on "MapTileBuilder"
// threads, nearest to the view centre first; finished images are uploaded a bounded number per
// frame; tiles out of view are forgotten, least recently used first, once the table grows too
// large. Everything but the builders runs on the main thread.
class MapTileCache {
public:
    // Tile (x, z) → its image; called from several builder threads at once.
    using TileSource = std::function<MapTileImage(std::int64_t x, std::int64_t z)>;

    struct Tile {
        std::uint64_t LastUsed = 0;
        std::uint32_t Texture = 0;
        bool Pending = true;
        // The builders dropped it as stale: offered again when it is back in view.
        bool Dropped = false;
    };

    static constexpr std::int32_t MaxUploadsPerUpdate = 24;
    static constexpr std::size_t MaxEntries = 2400;
    // Queued tiles further than this many tiles outside the view are dropped unbuilt.
    static constexpr std::int64_t StaleMargin = 6;

    // A negative worker count picks AutomaticWorkerCount of the machine's processors; 0 or 1 starts one.
    MapTileCache(IMapTileUploader& uploader, TileSource source, std::int32_t workerCount);
    ~MapTileCache();
    MapTileCache(const MapTileCache&) = delete;
    MapTileCache& operator=(const MapTileCache&) = delete;

    static std::int32_t AutomaticWorkerCount(std::int32_t processors);

    // Once per drawn frame with the inclusive tile range in view.
    void Update(std::int64_t minX, std::int64_t minZ, std::int64_t maxX, std::int64_t maxZ);
    // The tile's texture, 0 when it is unknown or not uploaded yet; marks a known tile as used.
    std::uint32_t TextureFor(std::int64_t x, std::int64_t z);
    // Stops the builders and deletes every texture; the cache is empty and idle afterwards.
    void Dispose();

    std::size_t EntryCount() const { return m_table.size(); }
    std::int32_t WorkerCount() const { return static_cast<std::int32_t>(m_workers.size()); }
    // Images built and waiting for an upload.
    std::size_t FinishedCount() const;
    const Tile* Find(std::int64_t x, std::int64_t z) const;

private:
    using Key = World::TileKey;
    struct Priority {
        static constexpr bool FocusOnly = true;
        float operator()(const Key& key, const World::WorkFocus& focus) const
        {
            return World::WorkPriority::TilePriority(key, focus);
        }
    };
    struct Stale {
        MapTileCache* Owner;
        bool operator()(const Key& key, const World::WorkFocus&) const { return Owner->IsStale(key); }
    };
    struct TieBreak {
        int operator()(const Key& a, const Key& b) const { return Key::Compare(a, b); }
    };

    bool IsStale(const Key& key);
    void Work(std::int32_t index);
    void Evict(std::int64_t minX, std::int64_t minZ, std::int64_t maxX, std::int64_t maxZ);

    IMapTileUploader& m_uploader;
    TileSource m_source;
    std::unordered_map<Key, Tile> m_table;
    World::WorkScheduler<Key, Priority, Stale, TieBreak> m_queue;
    mutable std::mutex m_finishedMutex;
    std::deque<std::pair<Key, MapTileImage>> m_finished;
    // Keys the builders dropped as stale, for the main thread to mark.
    std::mutex m_droppedMutex;
    std::vector<Key> m_dropped;
    std::vector<std::thread> m_workers;
    std::vector<std::tuple<std::uint64_t, std::int64_t, std::int64_t>> m_evictScratch;
    std::uint64_t m_stamp = 0;
    std::atomic<std::int64_t> m_minX{0}, m_minZ{0}, m_maxX{-1}, m_maxZ{-1};
    bool m_disposed = false;
};

// Uploads tiles as 64x64 RGBA8 textures, nearest filtering, clamped at the edges. Main thread,
// with the GL context current.
class GlMapTileUploader final : public IMapTileUploader {
public:
    std::uint32_t Upload(const MapTileImage& image) override;
    void Delete(std::uint32_t texture) override;
};

} // namespace Kestrelmoor::Client
