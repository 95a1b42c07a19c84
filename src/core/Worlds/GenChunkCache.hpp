#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/Voxels/Chunk32.hpp"
#include "core/Worlds/ChunkCoord.hpp"
#include "core/Worlds/GenChunkCacheOptions.hpp"
#include "core/Worlds/RegionCoord.hpp"
#include "platform/FileLock.hpp"

namespace Kestrelmoor::Core::Worlds {

// The on-disk cache of generated chunks of one world seed: region pack files under
// parent/"gencache", with recently used regions' blobs kept in memory. Writes are batched per
// region; memory and disk are bounded by caps, dropping least recently used regions first.
//
// One cache owns its directory: a second cache on the same directory, in this process or in
// another (an advisory lock on the directory), fails to construct, so MaybeCreate returns none.
//
// Thread-safe. One lock guards the maps and counters, a second the read-health figures; file I/O,
// compression and generation run outside both.
class GenChunkCache {
public:
    using LogFn = std::function<void(const std::string&)>;
    using Generator = std::function<Voxels::Chunk32Ptr(const ChunkCoord&)>;
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    static constexpr std::int32_t GeneratorVersion = 33;
    static constexpr std::int32_t LayoutVersion = 2;
    static constexpr std::int64_t MinDiskCap = 64ll << 20;
    static constexpr std::int64_t MinResidentCap = 1ll << 20;
    static constexpr std::int64_t BlobOverhead = 96; // charged per resident blob besides its bytes
    static constexpr std::int64_t FlushBytes = 512 * 1024;
    static constexpr std::chrono::seconds FlushAge{5};
    static constexpr std::int64_t VerifyMask = 63; // verify mode regenerates every 64th hit
    // A region file is read whole even when it alone is larger than the disk cap (it serves the
    // request, then the cap evicts it), up to the larger of the cap and this size; a larger file
    // is treated as unreadable. One region's 1,024 chunks fill far less.
    static constexpr std::int64_t MaxRegionReadBytes = 1ll << 30;

    // Every figure the cache counts, kept in this one record under the lock; GetStats copies it.
    struct Stats {
        std::int64_t DiskCap = 0;
        std::int64_t ResidentCap = 0;
        std::int64_t Regions = 0; // filled in by GetStats
        std::int64_t OnDiskBytes = 0;
        std::int64_t ResidentBytes = 0;
        std::int64_t Dehydrations = 0;
        std::int64_t Hits = 0;
        std::int64_t Misses = 0;
        std::int64_t Writes = 0;
        std::int64_t VerifyFailures = 0;
        std::int64_t Evictions = 0;
        std::int64_t RegionLoads = 0;
        std::int64_t FirstHits = 0; // first hit on a chunk in a region's current residency
    };

    struct ReadHealth {
        double LatencyMs = 0;        // moving average of region-file read times
        double OldestInFlightMs = 0; // age of the oldest read not yet finished, 0 when none
    };

    // None when the options switch the cache off, or, with one log line, when construction fails
    // (including when another cache holds the directory).
    static std::unique_ptr<GenChunkCache> MaybeCreate(const std::filesystem::path& parentDir, std::uint64_t seed,
                                                      const GenChunkCacheOptions& options, LogFn log, Clock clock = {});

    // Creates parent/"gencache" and takes it, whatever options.Enabled says. The clock (steady by
    // default) times the flush age and the reads. Throws when the directory cannot be made or is
    // held by another cache.
    GenChunkCache(const std::filesystem::path& parentDir, std::uint64_t seed, const GenChunkCacheOptions& options,
                  LogFn log, Clock clock = {});
    // Writes what is pending, then lets the directory go.
    ~GenChunkCache();
    GenChunkCache(const GenChunkCache&) = delete;
    GenChunkCache& operator=(const GenChunkCache&) = delete;

    // The cached chunk, or generator(coord) stored in the cache. The generator must return a new
    // chunk at coord.
    Voxels::Chunk32Ptr GetOrGenerate(const ChunkCoord& coord, const Generator& generator);
    void Flush();

    std::int64_t ResidentBytes() const;
    void SetResidentByteCap(std::int64_t bytes);
    ReadHealth IoReadHealth() const;
    Stats GetStats() const;
    std::string Summary() const;

private:
    struct Region;
    using RegionPtr = std::shared_ptr<Region>;
    using BlobPtr = std::shared_ptr<const std::vector<std::uint8_t>>;
    class DirectoryClaim;
    class ReadTimer;

    RegionPtr ResidentRegion(const RegionCoord& rc);
    void Append(const RegionPtr& region, const Voxels::Chunk32& chunk, std::uint64_t checksum);
    void FlushRegion(const RegionPtr& region);
    void EnforceResidentCap();
    void EvictLocked();
    void RunLegacyCleanupOnce();
    void Log(const std::string& line) const;
    std::filesystem::path PathOf(const RegionCoord& rc) const;
    std::int64_t RegionReadLimit() const { return std::max(m_diskCap, MaxRegionReadBytes); }
    std::mutex& FileMutex(const RegionCoord& rc);
    static Voxels::Chunk32Ptr Generate(const Generator& generator, const ChunkCoord& coord);

    // Declared first so they are let go last, after the destructor's flush.
    std::unique_ptr<DirectoryClaim> m_claim;
    std::optional<Platform::FileLock> m_directoryLock;

    std::filesystem::path m_directory;
    LogFn m_log;
    Clock m_clock;
    std::uint64_t m_seed;
    std::int64_t m_diskCap; // fixed at construction, read without the lock
    bool m_verify;

    mutable std::mutex m_mutex;
    std::unordered_map<RegionCoord, RegionPtr> m_regions;
    Stats m_stats;
    std::int64_t m_useCounter = 0;
    bool m_opened = false;
    std::unordered_set<RegionCoord> m_writeFailureLogged;

    // Serialise the reads and writes of one region file (by coordinate, so a region evicted and
    // made again still shares its file's lock). Never taken while holding m_mutex.
    std::array<std::mutex, 16> m_fileMutexes;

    mutable std::mutex m_healthMutex;
    std::list<std::chrono::steady_clock::time_point> m_readsInFlight;
    double m_readLatencyMs = 0;
};

} // namespace Kestrelmoor::Core::Worlds
