/*
 * Keeps generated chunks as compressed blobs, in memory and in one file per region, to save
 * generating them again. GetOrGenerate loads the region, decodes the blob and checks its checksum;
 * on a miss it runs the generator and calls Append, which queues a frame for FlushRegion to write.
 * Memory and disk each have a cap, and exceeding one drops least recently used regions, aiming for
 * nine tenths of it. m_mutex guards the region map and the statistics, while region loads and
 * appends run under FileMutex; where both are held, the file mutex is taken first.
 */
#include "core/Worlds/GenChunkCache.hpp"

#include <algorithm>
#include <set>
#include <system_error>

#include <fmt/format.h>

#include "core/Errors.hpp"
#include "core/Worlds/ChunkBlob.hpp"
#include "core/Worlds/RegionFile.hpp"
#include "core/Worlds/RegionPackfile.hpp"

namespace Kestrelmoor::Core::Worlds {

namespace fs = std::filesystem;
using Voxels::Chunk32;
using Voxels::Chunk32Ptr;

// State of one region. It is held by shared pointer, so a thread still working on it keeps it
// alive after eviction has taken it out of m_regions.
struct GenChunkCache::Region {
    explicit Region(const RegionCoord& coord) : Coord(coord) {}

    RegionCoord Coord;
    std::unordered_map<ChunkCoord, BlobPtr> Blobs;
    std::unordered_set<ChunkCoord> Served; // served or written in the current residency
    // Framed blobs waiting for FlushRegion, in the order they were appended; PendingBytes is their
    // total size.
    std::vector<std::vector<std::uint8_t>> PendingFrames;
    std::int64_t PendingBytes = 0;
    // This region's share of m_stats.OnDiskBytes.
    std::int64_t DiskBytes = 0;
    // The value of m_useCounter at the last access; the lowest goes first when a cap is exceeded.
    std::int64_t LastUse = 0;
    // The sizes of the blobs plus BlobOverhead for each, which is this region's share of
    // m_stats.ResidentBytes.
    std::int64_t ResidentBytes = 0;
    // Set once the region file, if there is a readable one, has been merged into Blobs. When
    // false, Blobs may still hold entries, because a thread that kept the region can append after
    // it was dropped from memory.
    bool Resident = false;
    // When the oldest waiting frame was queued; empty while nothing waits.
    std::optional<std::chrono::steady_clock::time_point> FirstPendingTime;
    // Where this cache last left the file (the end of its last whole frame), when known. Guarded
    // by the region file's mutex, not by m_mutex.
    std::optional<std::int64_t> FileEnd;
};

// The directories held by caches of this process, by canonical path: flock would refuse a second
// cache too, but this says why.
class GenChunkCache::DirectoryClaim {
public:
    explicit DirectoryClaim(std::string directory) : m_directory(std::move(directory))
    {
        std::lock_guard lock(HeldMutex());
        // If this throws, the destructor does not run, so the entry of the first holder stays in
        // place.
        if (!Held().insert(m_directory).second)
            throw InvalidOperationError("cache directory " + m_directory + " is already open in this process");
    }
    ~DirectoryClaim()
    {
        std::lock_guard lock(HeldMutex());
        Held().erase(m_directory);
    }
    DirectoryClaim(const DirectoryClaim&) = delete;
    DirectoryClaim& operator=(const DirectoryClaim&) = delete;

private:
    static std::mutex& HeldMutex()
    {
        static std::mutex mutex;
        return mutex;
    }
    static std::set<std::string>& Held()
    {
        static std::set<std::string> held;
        return held;
    }

    std::string m_directory;
};

// Marks one region-file read in flight for the read-health figures.
class GenChunkCache::ReadTimer {
public:
    explicit ReadTimer(GenChunkCache& cache) : m_cache(cache)
    {
        std::lock_guard lock(m_cache.m_healthMutex);
        // List iterators stay valid while other entries come and go, so each timer can erase its
        // own entry in whatever order the reads finish.
        m_start = m_cache.m_readsInFlight.insert(m_cache.m_readsInFlight.end(), m_cache.m_clock());
    }
    ~ReadTimer()
    {
        const auto now = m_cache.m_clock();
        std::lock_guard lock(m_cache.m_healthMutex);
        const double ms = std::chrono::duration<double, std::milli>(now - *m_start).count();
        m_cache.m_readsInFlight.erase(m_start);
        double& latency = m_cache.m_readLatencyMs;
        // The first sample is taken whole, and later ones move the average by 30 percent of the
        // difference: 10 ms followed by a 20 ms read gives 13 ms.
        latency = latency <= 0 ? ms : latency + 0.3 * (ms - latency);
    }
    ReadTimer(const ReadTimer&) = delete;
    ReadTimer& operator=(const ReadTimer&) = delete;

private:
    GenChunkCache& m_cache;
    std::list<std::chrono::steady_clock::time_point>::iterator m_start;
};

namespace {

// floor(cap * 0.9) without overflow.
std::int64_t LowWaterMark(std::int64_t cap)
{
    // For 1005 this is 100 * 9 + 5 * 9 / 10 = 900 + 4 = 904.
    return cap / 10 * 9 + cap % 10 * 9 / 10;
}

// Bytes as KiB, rounded to the nearest.
std::int64_t KiB(std::int64_t bytes)
{
    // 1535 bytes give 1 and 1536 give 2.
    return (bytes + 512) / 1024;
}

// Returns the regions with the oldest use first. The result holds its own shared pointers, so a
// caller may erase from the map while walking it. Call it with m_mutex held, as the map and
// LastUse change under that lock.
template <typename Map>
std::vector<typename Map::mapped_type> ByLastUse(const Map& regions)
{
    std::vector<typename Map::mapped_type> sorted;
    sorted.reserve(regions.size());
    for (const auto& [rc, region] : regions)
        sorted.push_back(region);
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a->LastUse < b->LastUse; });
    return sorted;
}

} // namespace

// Returns null when the cache is disabled or its constructor throws a standard exception, so a
// caller must be ready to work without a cache.
std::unique_ptr<GenChunkCache> GenChunkCache::MaybeCreate(const fs::path& parentDir, std::uint64_t seed,
                                                          const GenChunkCacheOptions& options, LogFn log, Clock clock)
{
    if (!options.Enabled)
        return nullptr;
    try {
        // log is copied rather than moved because the handler below still needs it.
        return std::make_unique<GenChunkCache>(parentDir, seed, options, log, std::move(clock));
    } catch (const std::exception& e) {
        if (log)
            log(std::string("disabled (init failed): ") + e.what());
        return nullptr;
    }
}

GenChunkCache::GenChunkCache(const fs::path& parentDir, std::uint64_t seed, const GenChunkCacheOptions& options,
                             LogFn log, Clock clock)
    : m_log(std::move(log)),
      m_clock(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); })),
      m_seed(seed),
      m_diskCap(std::max(options.DiskCap, MinDiskCap)),
      m_verify(options.Verify)
{
    m_stats.DiskCap = m_diskCap;
    m_stats.ResidentCap = std::max(options.ResidentCap, MinResidentCap);
    const fs::path directory = parentDir / "gencache";
    fs::create_directories(directory);
    // canonical needs an existing path, hence the creation just before. It resolves links and
    // relative parts, so two spellings of one directory lead to the same claim.
    m_directory = fs::canonical(directory);
    // Claimed before the lock is tried; if the lock is refused, the exception destroys m_claim and
    // the directory is free again.
    m_claim = std::make_unique<DirectoryClaim>(m_directory.string());
    m_directoryLock = Platform::FileLock::TryAcquire(m_directory);
    if (!m_directoryLock)
        throw InvalidOperationError("cache directory " + m_directory.string() + " is locked by another process");
}

GenChunkCache::~GenChunkCache()
{
    try {
        // Frames that have not reached their size or age limit are still queued at this point.
        Flush();
    } catch (...) {
        // Nothing may escape a destructor; a failed write was already logged.
    }
}

Chunk32Ptr GenChunkCache::GetOrGenerate(const ChunkCoord& coord, const Generator& generator)
{
    RunLegacyCleanupOnce();
    const RegionPtr region = ResidentRegion(RegionCoord::Of(coord));
    // A shared pointer taken under the lock keeps the bytes alive, so decoding can run without
    // m_mutex even if another thread replaces the entry.
    BlobPtr blob;
    {
        std::lock_guard lock(m_mutex);
        region->LastUse = ++m_useCounter;
        if (const auto it = region->Blobs.find(coord); it != region->Blobs.end())
            blob = it->second;
    }

    if (blob) {
        Chunk32Ptr cached;
        std::uint64_t stored = 0;
        // The order matters: cached is set only when decoding succeeds, so the checksum is
        // computed on a real chunk.
        if (ChunkBlob::TryDeserialize(coord, *blob, cached, stored, GeneratorVersion) &&
            cached->ComputeChecksum() == stored) {
            bool verifyNow;
            {
                std::lock_guard lock(m_mutex);
                ++m_stats.Hits;
                // Append adds to Served as well, so FirstHits counts only chunks that came from
                // the file, once per residency.
                if (region->Served.insert(coord).second)
                    ++m_stats.FirstHits;
                // A hit is compared with fresh output when the masked bits of the new count are 0;
                // a mask of 7, for instance, would pick each eighth hit.
                verifyNow = m_verify && (m_stats.Hits & VerifyMask) == 0;
            }
            if (!verifyNow)
                return cached;
            Chunk32Ptr fresh = Generate(generator, coord);
            const std::uint64_t freshChecksum = fresh->ComputeChecksum();
            if (freshChecksum == stored)
                return cached;
            {
                std::lock_guard lock(m_mutex);
                ++m_stats.VerifyFailures;
            }
            // On a mismatch the generator's result wins: it replaces the blob in memory and is
            // queued for the file.
            Append(region, *fresh, freshChecksum);
            EnforceResidentCap();
            return fresh;
        }
        // Corrupt, stale or of another version: drop it (unless another thread already replaced
        // it) and generate afresh.
        std::lock_guard lock(m_mutex);
        ++m_stats.VerifyFailures;
        if (const auto it = region->Blobs.find(coord); it != region->Blobs.end() && it->second == blob) {
            // The same sum that was added when the blob was stored has to come off, or the totals
            // would drift.
            const auto charge = static_cast<std::int64_t>(blob->size()) + BlobOverhead;
            region->ResidentBytes -= charge;
            m_stats.ResidentBytes -= charge;
            region->Blobs.erase(it);
        }
    }

    // Generation runs without m_mutex, so a slow generator does not hold up other threads. Two
    // threads that miss the same chunk may both get here; the later Append then replaces the
    // earlier blob.
    Chunk32Ptr chunk = Generate(generator, coord);
    Append(region, *chunk, chunk->ComputeChecksum());
    {
        std::lock_guard lock(m_mutex);
        ++m_stats.Misses;
    }
    EnforceResidentCap();
    return chunk;
}

Chunk32Ptr GenChunkCache::Generate(const Generator& generator, const ChunkCoord& coord)
{
    Chunk32Ptr chunk = generator(coord);
    if (!chunk)
        throw InvalidOperationError("the chunk generator returned no chunk");
    // Append files the blob under the chunk's own coordinate, so a wrong one would be stored under
    // the wrong key and perhaps in the wrong region.
    if (chunk->Coord() != coord)
        throw InvalidOperationError("the chunk generator returned a chunk for another coordinate");
    return chunk;
}

void GenChunkCache::Append(const RegionPtr& region, const Chunk32& chunk, std::uint64_t checksum)
{
    // Compression and framing work on local data and are done before m_mutex is taken, to keep the
    // locked part short.
    auto blob =
        std::make_shared<const std::vector<std::uint8_t>>(ChunkBlob::Serialize(chunk, checksum, GeneratorVersion));
    std::vector<std::uint8_t> frame = RegionPackfile::FrameEntry(*blob);
    const auto now = m_clock();
    bool due;
    {
        std::lock_guard lock(m_mutex);
        const ChunkCoord coord = chunk.Coord();
        // Creates an empty slot for a new chunk. For a known one the old blob's charge comes off
        // before the new one is added.
        BlobPtr& slot = region->Blobs[coord];
        if (slot) {
            const auto old = static_cast<std::int64_t>(slot->size()) + BlobOverhead;
            region->ResidentBytes -= old;
            m_stats.ResidentBytes -= old;
        }
        // Worked out before the move below, which leaves blob null.
        const auto charge = static_cast<std::int64_t>(blob->size()) + BlobOverhead;
        slot = std::move(blob);
        region->ResidentBytes += charge;
        m_stats.ResidentBytes += charge;
        region->Served.insert(coord);
        region->PendingBytes += static_cast<std::int64_t>(frame.size());
        region->PendingFrames.push_back(std::move(frame));
        // Only the first frame of an empty queue sets the time, so the age limit runs from the
        // oldest frame.
        if (!region->FirstPendingTime)
            region->FirstPendingTime = now;
        ++m_stats.Writes;
        // Age is tested only when a chunk is appended; a region that gets no new chunks keeps its
        // frames until Flush or EnforceResidentCap writes them.
        due = region->PendingBytes >= FlushBytes || now - *region->FirstPendingTime >= FlushAge;
    }
    // m_mutex must be free here, because FlushRegion takes the file mutex first and m_mutex inside
    // it.
    if (due)
        FlushRegion(region);
}

void GenChunkCache::FlushRegion(const RegionPtr& region)
{
    std::vector<std::vector<std::uint8_t>> frames;
    std::optional<RegionFile::Appended> appended;
    std::string error;
    {
        // Taking the frames under the file's mutex keeps them in order on disk when two threads
        // flush one region.
        std::lock_guard fileLock(FileMutex(region->Coord));
        {
            std::lock_guard lock(m_mutex);
            if (region->PendingFrames.empty())
                return;
            // The swap empties the queue at once, so other threads can go on appending while the
            // file is written.
            frames.swap(region->PendingFrames);
            region->PendingBytes = 0;
            region->FirstPendingTime.reset();
        }
        try {
            appended = RegionFile::Append(PathOf(region->Coord), region->Coord, LayoutVersion, GeneratorVersion,
                                          region->FileEnd, frames, RegionReadLimit());
            region->FileEnd = appended->End;
        } catch (const std::exception& e) {
            region->FileEnd.reset(); // the next append scans for the last whole frame
            error = e.what();
        }
    }

    const std::string name = RegionPackfile::FileName(region->Coord);
    bool logFailure = false;
    {
        std::lock_guard lock(m_mutex);
        if (!appended) {
            // The insertion succeeds only for the region's first failure, which limits the log to
            // one line per region.
            logFailure = m_writeFailureLogged.insert(region->Coord).second;
        } else if (const auto it = m_regions.find(region->Coord); it != m_regions.end() && it->second == region) {
            // Adds only the growth: a region counted with 1000 bytes whose file now ends at 1200
            // adds 200. The test above skips a region that was evicted, or replaced by a new
            // object, during the write.
            m_stats.OnDiskBytes += appended->End - region->DiskBytes;
            region->DiskBytes = appended->End;
            if (m_stats.OnDiskBytes > m_diskCap)
                EvictLocked();
        }
    }
    if (logFailure)
        Log(fmt::format("write of {} failed, {} chunk(s) kept in memory only (later failures of this region are not "
                        "logged): {}",
                        name, frames.size(), error));
    if (appended && appended->CutBytes > 0)
        Log(fmt::format("{}: cut {} byte(s) of a torn tail before appending", name, appended->CutBytes));
}

GenChunkCache::RegionPtr GenChunkCache::ResidentRegion(const RegionCoord& rc)
{
    {
        // A resident region is returned without touching the disk.
        std::lock_guard lock(m_mutex);
        if (const auto it = m_regions.find(rc); it != m_regions.end()) {
            it->second->LastUse = ++m_useCounter;
            if (it->second->Resident)
                return it->second;
        }
    }

    std::optional<RegionFile::Loaded> loaded;
    {
        // The file is read without m_mutex, so threads working on resident regions are not held up
        // by the disk.
        std::lock_guard fileLock(FileMutex(rc));
        const fs::path path = PathOf(rc);
        try {
            std::error_code ec;
            if (fs::exists(path, ec)) {
                ReadTimer timer(*this);
                loaded = RegionFile::Load(path, rc, LayoutVersion, GeneratorVersion, RegionReadLimit());
            }
            if (loaded && !loaded->ValidHeader) {
                loaded.reset();
                fs::remove(path);
            }
        } catch (const std::exception&) {
            loaded.reset(); // unreadable: the region starts with nothing from disk
        }
    }

    std::lock_guard lock(m_mutex);
    // Looked up again, because another thread may have added or loaded the region during the read.
    // If it is already resident, the entries read here are not used.
    RegionPtr& slot = m_regions[rc];
    if (!slot) {
        slot = std::make_shared<Region>(rc);
        // The file is counted only when the region enters the map. A region dropped from memory
        // stays in the map with its DiskBytes, so counting it on reload would double it.
        if (loaded) {
            slot->DiskBytes = loaded->FileSize;
            slot->FileEnd = loaded->GoodEnd;
            m_stats.OnDiskBytes += loaded->FileSize;
        }
    }
    const RegionPtr region = slot;
    region->LastUse = ++m_useCounter;
    if (!region->Resident) {
        if (loaded) {
            std::unordered_map<ChunkCoord, BlobPtr> blobs;
            blobs.reserve(loaded->Entries.size() + region->Blobs.size());
            for (auto& [coord, bytes] : loaded->Entries)
                blobs[coord] = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
            for (const auto& [coord, blob] : region->Blobs)
                blobs[coord] = blob; // written this run: newer than the file's
            region->Blobs = std::move(blobs);
            ++m_stats.RegionLoads;
        }
        region->Resident = true;
        // Recounted from the merged map, since a blob from this run may have replaced one from the
        // file; the total then moves by the difference.
        std::int64_t resident = 0;
        for (const auto& [coord, blob] : region->Blobs)
            resident += static_cast<std::int64_t>(blob->size()) + BlobOverhead;
        m_stats.ResidentBytes += resident - region->ResidentBytes;
        region->ResidentBytes = resident;
    }
    // This region has just received the highest LastUse, so it is the last one eviction would
    // reach.
    if (m_stats.OnDiskBytes > m_diskCap)
        EvictLocked();
    return region;
}

void GenChunkCache::EnforceResidentCap()
{
    std::vector<RegionPtr> chosen;
    {
        std::lock_guard lock(m_mutex);
        if (m_stats.ResidentBytes <= m_stats.ResidentCap)
            return;
        const std::int64_t target = LowWaterMark(m_stats.ResidentCap);
        std::int64_t remaining = m_stats.ResidentBytes;
        // With a cap of 1000 and 1100 bytes held, the target is 900. If the two oldest regions
        // hold 150 and 120, remaining goes to 950 and then 830, and the choice stops there.
        for (const RegionPtr& region : ByLastUse(m_regions)) {
            if (remaining <= target)
                break;
            if (region->ResidentBytes != 0) {
                chosen.push_back(region);
                remaining -= region->ResidentBytes;
            }
        }
    }
    // Written out before anything is cleared, and without m_mutex, which FlushRegion takes itself.
    for (const RegionPtr& region : chosen)
        FlushRegion(region);

    std::lock_guard lock(m_mutex);
    for (const RegionPtr& region : chosen) {
        // New frames since the flush keep the region resident: its blobs are their only copy.
        if (!region->PendingFrames.empty() || region->ResidentBytes == 0)
            continue;
        m_stats.ResidentBytes -= region->ResidentBytes;
        region->ResidentBytes = 0;
        region->Blobs.clear();
        // Cleared with the blobs, so the next hit after a reload counts as a first hit again.
        region->Served.clear();
        region->Resident = false;
        ++m_stats.Dehydrations;
    }
}

// Call with m_mutex held. Drops whole regions, both the file and the part in memory, until the
// disk total is at or below the low-water mark.
void GenChunkCache::EvictLocked()
{
    const std::int64_t target = LowWaterMark(m_diskCap);
    for (const RegionPtr& region : ByLastUse(m_regions)) {
        if (m_stats.OnDiskBytes <= target)
            break;
        m_stats.OnDiskBytes -= region->DiskBytes;
        m_stats.ResidentBytes -= region->ResidentBytes;
        // The sorted list still holds the region, so its coordinate can be used for the path
        // below.
        m_regions.erase(region->Coord);
        std::error_code ignored;
        fs::remove(PathOf(region->Coord), ignored);
        ++m_stats.Evictions;
    }
}

void GenChunkCache::RunLegacyCleanupOnce()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_opened)
            return;
        // Set before the scan, so later calls return at once even if the scan fails.
        m_opened = true;
    }
    // The older layout kept one "*.chunk" file per chunk in subdirectories. Symbolic links are
    // never followed (the iterator does not descend into them and they are removed as links), so
    // nothing outside the cache directory is touched.
    try {
        std::vector<fs::path> files;
        std::vector<fs::path> subdirectories;
        bool legacy = false;
        for (auto it = fs::recursive_directory_iterator(m_directory); it != fs::recursive_directory_iterator(); ++it) {
            const fs::file_status status = it->symlink_status();
            if (fs::is_directory(status)) {
                // A directory at any depth counts as a sign of the old layout, but only top-level
                // ones are listed, because remove_all takes whatever lies below them.
                legacy = true;
                if (it.depth() == 0)
                    subdirectories.push_back(it->path());
            } else {
                const std::string name = it->path().filename().string();
                legacy = legacy || name.ends_with(".chunk");
                // Region files at the top level are kept.
                if (!name.ends_with(".kmr"))
                    files.push_back(it->path());
            }
        }
        if (!legacy)
            return;

        std::int64_t reclaimed = 0;
        // Files are removed one by one ahead of the directories, so that the bytes freed can be
        // added up.
        for (const fs::path& file : files) {
            std::error_code ec;
            const fs::file_status status = fs::symlink_status(file, ec);
            if (ec)
                continue;
            // Links and other special files are removed too, but count as 0 bytes.
            std::uintmax_t size = 0;
            if (fs::is_regular_file(status)) {
                size = fs::file_size(file, ec);
                if (ec)
                    continue;
            }
            if (fs::remove(file, ec) && !ec)
                reclaimed += static_cast<std::int64_t>(size);
        }
        for (const fs::path& directory : subdirectories) {
            std::error_code ec;
            // remove_all does not follow symbolic links below it either.
            fs::remove_all(directory, ec);
        }
        Log(fmt::format("format migration: dropped legacy v1 per-chunk cache (~{} MiB reclaimed), re-packing as v2 "
                        "region files",
                        reclaimed / 1048576));
    } catch (const std::exception&) {
        // Clean-up is best effort; the cache works without it.
    }
}

void GenChunkCache::Flush()
{
    // Regions are only collected under m_mutex and written after it is released, as FlushRegion
    // locks for itself. It also checks again for an empty queue, in case another thread wrote the
    // frames first.
    std::vector<RegionPtr> dirty;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& [rc, region] : m_regions)
            if (!region->PendingFrames.empty())
                dirty.push_back(region);
    }
    for (const RegionPtr& region : dirty)
        FlushRegion(region);
}

std::int64_t GenChunkCache::ResidentBytes() const
{
    std::lock_guard lock(m_mutex);
    return m_stats.ResidentBytes;
}

void GenChunkCache::SetResidentByteCap(std::int64_t bytes)
{
    {
        std::lock_guard lock(m_mutex);
        m_stats.ResidentCap = std::max(bytes, MinResidentCap);
    }
    // Applies a lowered cap at once, after the lock is released because this call takes it again.
    EnforceResidentCap();
}

GenChunkCache::ReadHealth GenChunkCache::IoReadHealth() const
{
    const auto now = m_clock();
    std::lock_guard lock(m_healthMutex);
    ReadHealth health;
    health.LatencyMs = m_readLatencyMs;
    if (!m_readsInFlight.empty()) {
        // A read that hangs shows up here, while the average takes it in only once it has ended.
        const auto oldest = *std::min_element(m_readsInFlight.begin(), m_readsInFlight.end());
        health.OldestInFlightMs = std::chrono::duration<double, std::milli>(now - oldest).count();
    }
    return health;
}

GenChunkCache::Stats GenChunkCache::GetStats() const
{
    std::lock_guard lock(m_mutex);
    Stats stats = m_stats;
    // The region count is taken from the map at this moment, under the same lock as the copied
    // figures.
    stats.Regions = static_cast<std::int64_t>(m_regions.size());
    return stats;
}

std::string GenChunkCache::Summary() const
{
    const Stats s = GetStats();
    // specLoads prints RegionLoads and specHits prints FirstHits.
    return fmt::format("gencache-v2 seed={} regions={} onDisk={}KiB resident={}KiB dehydrations={} hits={} misses={} "
                       "writes={} verifyFail={} evict={} specLoads={} specHits={}",
                       m_seed, s.Regions, KiB(s.OnDiskBytes), KiB(s.ResidentBytes), s.Dehydrations, s.Hits, s.Misses,
                       s.Writes, s.VerifyFailures, s.Evictions, s.RegionLoads, s.FirstHits);
}

void GenChunkCache::Log(const std::string& line) const
{
    if (m_log)
        m_log(line);
}

fs::path GenChunkCache::PathOf(const RegionCoord& rc) const
{
    return m_directory / RegionPackfile::FileName(rc);
}

std::mutex& GenChunkCache::FileMutex(const RegionCoord& rc)
{
    // Regions share a fixed set of mutexes by hash. Two regions that fall on the same one merely
    // wait for each other, while one region always gets the same mutex.
    return m_fileMutexes[std::hash<RegionCoord>{}(rc) % m_fileMutexes.size()];
}

} // namespace Kestrelmoor::Core::Worlds
