/*
 * Drives a chunk cache through its public calls against real files in a temporary directory. A
 * request is answered from memory, from the region file, or by the generator, whose result waits
 * as a pending frame until size, time, Flush or destruction writes it. Tests tell these sources
 * apart by counting generator calls and reading the statistics, and check files with the region
 * file and packfile helpers. To show what reached the disk they close one cache and open another
 * on the same directory, in that order, because a directory admits one open cache at a time.
 */
#include "core/Worlds/GenChunkCache.hpp"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/Errors.hpp"
#include "core/Worlds/ChunkBlob.hpp"
#include "core/Worlds/RegionFile.hpp"
#include "core/Worlds/RegionPackfile.hpp"
#include "fixtures/TempDirectory.hpp"
#include "fixtures/TerrainChunk.hpp"
#include "platform/FileLock.hpp"

namespace Kestrelmoor::Core::Worlds {
namespace {

namespace fs = std::filesystem;
using Voxels::Chunk32;
using Voxels::Chunk32Ptr;
using Bytes = std::vector<std::uint8_t>;
using ::testing::HasSubstr;

constexpr std::int64_t MiB = 1 << 20;

// A clock that moves only when told.
struct FakeClock {
    // Held by shared pointer so that the function given to a cache and the test's own copy see the
    // same time. This is also why Advance can be const: it changes the time pointed at, not the
    // struct.
    std::shared_ptr<std::chrono::steady_clock::time_point> now =
        std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::time_point{} +
                                                                std::chrono::hours(1));
    GenChunkCache::Clock Fn() const
    {
        return [now = now] { return *now; };
    }
    void Advance(std::chrono::milliseconds ms) const { *now += ms; }
};

// Counts its calls; terrain of one seed unless told to make random chunks.
struct CountingGenerator {
    // Shared with the functions Fn hands out, so their calls are counted here, and atomic because
    // the thread test calls them from several threads at once.
    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
    std::uint64_t seed = 42;
    bool random = false;
    GenChunkCache::Generator Fn() const
    {
        // The seed and the random flag are copied when Fn is called, so setting them later affects
        // only functions made after that. The counter stays shared.
        return [calls = calls, seed = seed, random = random](const ChunkCoord& c) {
            ++*calls;
            return random ? TestFixtures::MakeRandomChunk(seed, c) : TestFixtures::MakeTerrainChunk(seed, c);
        };
    }
    int Calls() const { return calls->load(); }
};

// Holds what the caches of one test have in common. The caches are locals or temporaries of the
// test body, so they are gone, with their pending frames written, before the log, the clock and
// the directory they use are destroyed.
class GenChunkCacheTest : public ::testing::Test {
protected:
    // The world seed is 42, the same as the default of CountingGenerator. Calling this a second
    // time needs the earlier cache destroyed first, since both would claim the same directory. The
    // log function writes into the fixture, so lines of successive caches gather in one list.
    std::unique_ptr<GenChunkCache> Make(std::int64_t diskCap = 8ll << 30, std::int64_t residentCap = 256 * MiB,
                                        bool verify = false)
    {
        const GenChunkCacheOptions options{.Verify = verify, .DiskCap = diskCap, .ResidentCap = residentCap};
        return std::make_unique<GenChunkCache>(
            m_dir.Path(), 42, options, [this](const std::string& line) { m_log.push_back(line); }, m_clock.Fn());
    }
    fs::path CacheDir() const { return m_dir.Path() / "gencache"; }
    fs::path RegionPath(const RegionCoord& r) const { return CacheDir() / RegionPackfile::FileName(r); }

    TestFixtures::TempDirectory m_dir;
    FakeClock m_clock;
    std::vector<std::string> m_log;
};

Bytes ReadFile(const fs::path& path)
{
    // A file that can't be opened reads as an empty vector, not as an error.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A region file holding the given blobs, written as the cache would.
void WriteRegion(const fs::path& path, const RegionCoord& r, const std::vector<Bytes>& blobs)
{
    std::vector<Bytes> frames;
    for (const auto& blob : blobs)
        frames.push_back(RegionPackfile::FrameEntry(blob));
    fs::create_directories(path.parent_path());
    // The region written in the header is the caller's r and need not match the file name, which
    // lets a test plant a file that belongs to another region. With no known end given, Append has
    // to look at the file itself.
    RegionFile::Append(path, r, 2, 33, std::nullopt, frames, 1 << 30);
}

TEST_F(GenChunkCacheTest, MissThenHitReturnsTheSameVoxels)
{
    auto cache = Make();
    CountingGenerator gen;
    const ChunkCoord c(3, 1, 5);
    const Chunk32Ptr first = cache->GetOrGenerate(c, gen.Fn());
    const Chunk32Ptr second = cache->GetOrGenerate(c, gen.Fn());
    EXPECT_EQ(gen.Calls(), 1);
    EXPECT_EQ(second->Voxels, first->Voxels);
    EXPECT_EQ(second->Coord(), c);
    const auto s = cache->GetStats();
    EXPECT_EQ(s.Misses, 1);
    EXPECT_EQ(s.Hits, 1);
    // A write is counted when the frame is made: nothing has been flushed here and the clock has
    // not moved.
    EXPECT_EQ(s.Writes, 1);
    EXPECT_EQ(s.FirstHits, 0) << "a chunk written in this residency is already served";
    EXPECT_EQ(s.Regions, 1);
    EXPECT_EQ(cache->ResidentBytes(), s.ResidentBytes);
    EXPECT_GT(s.ResidentBytes, 96);
}

TEST_F(GenChunkCacheTest, SurvivesARestartWithHitsFromDisk)
{
    CountingGenerator gen;
    std::vector<ChunkCoord> coords;
    // X runs from -2 to 1 and Z is 17, so the 12 chunks fall into regions {-1, 0, 1} and {0, 0,
    // 1}. That gives the two files and the two region loads expected below.
    for (int x = -2; x < 2; ++x)
        for (int y = 0; y < 3; ++y)
            coords.emplace_back(x, y, 17);
    std::vector<std::uint64_t> sums;
    {
        auto cache = Make();
        for (const auto& c : coords)
            sums.push_back(cache->GetOrGenerate(c, gen.Fn())->ComputeChecksum());
        // The scope must end before the next Make, because the directory stays claimed until this
        // cache is destroyed.
        cache->Flush();
    }
    EXPECT_EQ(gen.Calls(), static_cast<int>(coords.size()));
    EXPECT_TRUE(fs::exists(RegionPath({-1, 0, 1})));
    EXPECT_TRUE(fs::exists(RegionPath({0, 0, 1})));

    auto cache = Make();
    for (std::size_t i = 0; i < coords.size(); ++i)
        EXPECT_EQ(cache->GetOrGenerate(coords[i], gen.Fn())->ComputeChecksum(), sums[i]);
    EXPECT_EQ(gen.Calls(), static_cast<int>(coords.size())) << "nothing regenerated";
    const auto s = cache->GetStats();
    EXPECT_EQ(s.Hits, static_cast<std::int64_t>(coords.size()));
    EXPECT_EQ(s.Misses, 0);
    EXPECT_EQ(s.RegionLoads, 2);
    // Chunks read from disk count as first hits, unlike those generated during the same residency.
    EXPECT_EQ(s.FirstHits, static_cast<std::int64_t>(coords.size()));
    std::int64_t files = 0;
    // The sum takes in whatever is in the directory, so the cache's own byte count has to match
    // the real files exactly, headers included.
    for (const auto& entry : fs::directory_iterator(CacheDir()))
        files += static_cast<std::int64_t>(entry.file_size());
    EXPECT_EQ(s.OnDiskBytes, files);
}

TEST_F(GenChunkCacheTest, DestructionWritesWhatIsPending)
{
    CountingGenerator gen;
    // The temporary cache dies at the end of the statement, which writes the pending frame and
    // frees the directory. The next statement can then open it again and find the chunk on disk.
    Make()->GetOrGenerate({0, 0, 0}, gen.Fn());
    Make()->GetOrGenerate({0, 0, 0}, gen.Fn());
    EXPECT_EQ(gen.Calls(), 1);
}

TEST_F(GenChunkCacheTest, SummaryLine)
{
    auto cache = Make();
    EXPECT_EQ(cache->Summary(),
              "gencache-v2 seed=42 regions=0 onDisk=0KiB resident=0KiB dehydrations=0 hits=0 misses=0 "
              "writes=0 verifyFail=0 evict=0 specLoads=0 specHits=0");
    CountingGenerator gen;
    gen.random = true;
    cache->GetOrGenerate({0, 0, 0}, gen.Fn());
    cache->GetOrGenerate({0, 0, 0}, gen.Fn());
    cache->Flush();
    const auto s = cache->GetStats();
    // Sizes are rounded to the nearest KiB, not down: 1535 bytes print as 1 and 1536 bytes as 2.
    EXPECT_EQ(cache->Summary(), fmt::format("gencache-v2 seed=42 regions=1 onDisk={}KiB resident={}KiB dehydrations=0 "
                                            "hits=1 misses=1 writes=1 verifyFail=0 evict=0 specLoads=0 specHits=0",
                                            (s.OnDiskBytes + 512) / 1024, (s.ResidentBytes + 512) / 1024));
    EXPECT_GT(s.OnDiskBytes, 40000);
}

// Which texts of KESTRELMOOR_GENCACHE switch the cache off is the application's reading of its
// environment (AppEnvironmentTest); here, the switch itself.
TEST_F(GenChunkCacheTest, SwitchedOffMakesNoCacheAndNoDirectory)
{
    EXPECT_EQ(GenChunkCache::MaybeCreate(m_dir.Path(), 1, {.Enabled = false}, {}), nullptr);
    EXPECT_FALSE(fs::exists(CacheDir()));
    // Default options leave the cache enabled. The returned cache is destroyed within this
    // statement, but its directory remains for the check that follows.
    EXPECT_NE(GenChunkCache::MaybeCreate(m_dir.Path(), 1, {}, {}), nullptr);
    EXPECT_TRUE(fs::exists(CacheDir()));
}

TEST_F(GenChunkCacheTest, CapsHaveFloors)
{
    // Caps below the floors are raised without an error: 10 MiB becomes 64 MiB on disk, and 1000
    // bytes become 1 MiB in memory.
    auto cache = Make(10 * MiB, 1000);
    EXPECT_EQ(cache->GetStats().DiskCap, 67108864);
    EXPECT_EQ(cache->GetStats().ResidentCap, 1048576);
    cache->SetResidentByteCap(5);
    EXPECT_EQ(cache->GetStats().ResidentCap, 1048576);
    // The setter applies the same floor as construction, so 5 was raised to 1 MiB above, while 3
    // MiB is over the floor and is taken as given.
    cache->SetResidentByteCap(3 * MiB);
    EXPECT_EQ(cache->GetStats().ResidentCap, 3 * MiB);
}

TEST_F(GenChunkCacheTest, InitFailureDisablesWithOneLine)
{
    WriteFile(m_dir.Path() / "gencache", Bytes{1}); // a file where the directory belongs
    std::vector<std::string> lines;
    // MaybeCreate turns a failed start into a null pointer and one log line, so the caller has to
    // handle null and sees no exception.
    EXPECT_EQ(GenChunkCache::MaybeCreate(m_dir.Path(), 1, {}, [&](const std::string& l) { lines.push_back(l); }),
              nullptr);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0], ::testing::StartsWith("disabled (init failed): "));
}

TEST_F(GenChunkCacheTest, OneCachePerDirectoryInTheProcess)
{
    auto first = Make();
    std::vector<std::string> lines;
    auto log = [&](const std::string& l) { lines.push_back(l); };
    EXPECT_EQ(GenChunkCache::MaybeCreate(m_dir.Path(), 42, {}, log), nullptr);
    // The same directory by another spelling is still the same directory.
    EXPECT_EQ(GenChunkCache::MaybeCreate(m_dir.Path() / "." / "", 42, {}, log), nullptr);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_THAT(lines[0], HasSubstr("disabled (init failed): cache directory "));
    EXPECT_THAT(lines[0], HasSubstr("is already open in this process"));
    // The claim on the directory ends with the cache that holds it, after which the same call
    // succeeds.
    first.reset();
    EXPECT_NE(GenChunkCache::MaybeCreate(m_dir.Path(), 42, {}, log), nullptr);
}

TEST_F(GenChunkCacheTest, DirectoryLockedElsewhereDisablesTheCache)
{
    fs::create_directories(CacheDir());
    auto held = Platform::FileLock::TryAcquire(CacheDir()); // as another process would hold it
    // Without the lock in hand the rest would prove nothing, so the test stops here if it was not
    // acquired.
    ASSERT_TRUE(held.has_value());
    std::vector<std::string> lines;
    EXPECT_EQ(GenChunkCache::MaybeCreate(m_dir.Path(), 42, {}, [&](const std::string& l) { lines.push_back(l); }),
              nullptr);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0], HasSubstr("is locked by another process"));
    held.reset();
    EXPECT_NE(GenChunkCache::MaybeCreate(m_dir.Path(), 42, {}, {}), nullptr);
}

TEST_F(GenChunkCacheTest, AnotherProcessCannotTakeAHeldDirectory)
{
    auto cache = Make();
    // The child gets a copy of this process, including the open cache and the test framework's
    // state. A failed expectation recorded there would not reach the parent, so the child reports
    // through its exit code alone.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A fresh process would find the directory locked; this forked one checks the lock itself.
        int code = 3;
        // Exit code 0 means the lock was refused as it should be, 1 that it was obtained, and 2
        // that the attempt threw. Leaving through _exit skips destructors and exit handlers, so
        // the child neither flushes its copy of the cache nor deletes the shared temporary
        // directory.
        try {
            code = Platform::FileLock::TryAcquire(CacheDir()).has_value() ? 1 : 0;
        } catch (...) {
            code = 2;
        }
        ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child got the lock the cache holds";
}

TEST_F(GenChunkCacheTest, CorruptEntryCountsAVerifyFailureAndAMissAndIsReplaced)
{
    const ChunkCoord c(1, 1, 1);
    const auto chunk = TestFixtures::MakeTerrainChunk(42, c);
    const auto badSum = ChunkBlob::Serialize(*chunk, chunk->ComputeChecksum() ^ 1, 33); // decodes, checksum wrong
    Chunk32 high(c);
    high.Set(0, 0, 0, 700); // an id no material has
    const ChunkCoord c2(2, 1, 1);
    Chunk32 high2(c2);
    // This chunk is stored with its correct checksum, so only a check of the voxel ids can reject
    // it.
    high2.Set(0, 0, 0, 700);
    // Both chunks lie in region {0, 0, 0}, so one file carries the two kinds of damage.
    WriteRegion(RegionPath({0, 0, 0}), {0, 0, 0}, {badSum, ChunkBlob::Serialize(high2, high2.ComputeChecksum(), 33)});

    CountingGenerator gen;
    {
        auto cache = Make();
        EXPECT_EQ(cache->GetOrGenerate(c, gen.Fn())->Voxels, chunk->Voxels);
        const auto fromHigh = cache->GetOrGenerate(c2, gen.Fn());
        EXPECT_EQ(fromHigh->Voxels, TestFixtures::MakeTerrainChunk(42, c2)->Voxels);
        const auto s = cache->GetStats();
        // An entry that fails its check counts as a verify failure and as a miss, not as a hit,
        // and the caller gets the generated chunk.
        EXPECT_EQ(s.VerifyFailures, 2);
        EXPECT_EQ(s.Misses, 2);
        EXPECT_EQ(s.Hits, 0);
        EXPECT_EQ(gen.Calls(), 2);
    }
    auto cache = Make();
    cache->GetOrGenerate(c, gen.Fn());
    cache->GetOrGenerate(c2, gen.Fn());
    // The first cache wrote its replacements when its scope ended. Two hits without another
    // generator call show that a later cache finds those and not the corrupt entries, although the
    // coordinates are the same.
    EXPECT_EQ(cache->GetStats().Hits, 2);
    EXPECT_EQ(gen.Calls(), 2);
}

TEST_F(GenChunkCacheTest, VerifyModeRegeneratesEvery64thHit)
{
    auto cache = Make(8ll << 30, 256 * MiB, true);
    CountingGenerator gen;
    const ChunkCoord c(0, 1, 0);
    // This first request is a miss and does not count towards the 64, so the loop below makes hits
    // 1 to 63 and the request after it is the 64th.
    const auto original = cache->GetOrGenerate(c, gen.Fn());
    for (int i = 1; i <= 63; ++i)
        cache->GetOrGenerate(c, gen.Fn());
    EXPECT_EQ(gen.Calls(), 1);
    const auto at64 = cache->GetOrGenerate(c, gen.Fn());
    EXPECT_EQ(gen.Calls(), 2);
    EXPECT_EQ(at64->Voxels, original->Voxels);
    EXPECT_EQ(cache->GetStats().Writes, 1) << "equal checksums write nothing";
    EXPECT_EQ(cache->GetStats().VerifyFailures, 0);

    // A generator that now disagrees: the 128th hit counts a failure and rewrites the entry.
    CountingGenerator other;
    other.seed = 43;
    // Hits 65 to 127 are served from the cache although the generator would now give other voxels,
    // so a disagreement is noticed only at the next multiple of 64.
    for (int i = 65; i < 128; ++i)
        cache->GetOrGenerate(c, other.Fn());
    EXPECT_EQ(other.Calls(), 0);
    const auto at128 = cache->GetOrGenerate(c, other.Fn());
    EXPECT_EQ(other.Calls(), 1);
    // On a mismatch the caller gets the newly generated chunk, not the stored one.
    EXPECT_EQ(at128->Voxels, TestFixtures::MakeTerrainChunk(43, c)->Voxels);
    EXPECT_EQ(cache->GetStats().VerifyFailures, 1);
    EXPECT_EQ(cache->GetStats().Writes, 2);
    // Hit 129 returns the replacement, so the rewrite reached the entry held in memory as well.
    EXPECT_EQ(cache->GetOrGenerate(c, other.Fn())->Voxels, at128->Voxels);
}

// The texts that turn verify mode on are AppEnvironmentTest's; off, hits never regenerate.
TEST_F(GenChunkCacheTest, WithoutVerifyModeHitsNeverRegenerate)
{
    auto cache = Make();
    CountingGenerator gen;
    // 65 requests are one miss and 64 hits, just enough to reach the hit that would regenerate in
    // verify mode.
    for (int i = 0; i <= 64; ++i)
        cache->GetOrGenerate({0, 0, 0}, gen.Fn());
    EXPECT_EQ(gen.Calls(), 1);
}

TEST_F(GenChunkCacheTest, RegionFileOfAnotherRegionIsDroppedAndRewritten)
{
    const auto chunk = TestFixtures::MakeTerrainChunk(42, {0, 0, 0});
    // The file is named for region {0, 0, 0} but its header says {1, 0, 1}. The blob inside is
    // sound and would match the request, so only the header check can turn it down.
    WriteRegion(RegionPath({0, 0, 0}), {1, 0, 1}, {ChunkBlob::Serialize(*chunk, chunk->ComputeChecksum(), 33)});
    auto cache = Make();
    CountingGenerator gen;
    cache->GetOrGenerate({0, 0, 0}, gen.Fn());
    EXPECT_EQ(gen.Calls(), 1);
    EXPECT_FALSE(fs::exists(RegionPath({0, 0, 0}))) << "deleted on first access";
    cache->Flush();
    const Bytes file = ReadFile(RegionPath({0, 0, 0}));
    EXPECT_TRUE(RegionPackfile::IsValidHeader(file, {0, 0, 0}, 2, 33));
    // One entry, the newly generated one: nothing was carried over from the dropped file.
    EXPECT_EQ(RegionPackfile::ScanEntries(file).size(), 1u);
}

TEST_F(GenChunkCacheTest, FramesWaitFor512KiBOrFiveSeconds)
{
    auto cache = Make();
    CountingGenerator gen;
    cache->GetOrGenerate({0, 1, 0}, gen.Fn());
    // One millisecond short of the limit. The second frame does not restart the wait, so at 4999 +
    // 1 = 5000 ms the third request finds it over, and the three frames go out together.
    m_clock.Advance(std::chrono::milliseconds(4999));
    cache->GetOrGenerate({1, 1, 0}, gen.Fn());
    EXPECT_FALSE(fs::exists(RegionPath({0, 0, 0})));
    m_clock.Advance(std::chrono::milliseconds(1));
    cache->GetOrGenerate({2, 1, 0}, gen.Fn());
    ASSERT_TRUE(fs::exists(RegionPath({0, 0, 0})));
    EXPECT_EQ(RegionPackfile::ScanEntries(ReadFile(RegionPath({0, 0, 0}))).size(), 3u);

    // Random chunks make large frames: the region is written by the append that brings its
    // pending frames to 512 KiB, not before.
    std::int64_t pending = 0;
    int i = 0;
    for (;; ++i) {
        // Starting at Z = 3 keeps clear of the three chunks already stored at Z = 0 while staying
        // in the same region; i = 16 gives {0, 0, 4}.
        const ChunkCoord c(i % 16, 0, 3 + i / 16);
        const auto chunk = TestFixtures::MakeRandomChunk(42, c);
        // Keeps the same tally as the cache, the blob plus 16 bytes for a frame, so that the test
        // knows which append should cross the limit.
        pending += static_cast<std::int64_t>(ChunkBlob::Serialize(*chunk, chunk->ComputeChecksum(), 33).size()) + 16;
        // Returns the chunk just measured, so the size counted and the size stored agree. The
        // clock stands still in this loop, which leaves the size rule as the only trigger.
        cache->GetOrGenerate(c, [&](const ChunkCoord&) { return chunk; });
        const auto onDisk = RegionPackfile::ScanEntries(ReadFile(RegionPath({0, 0, 0}))).size();
        if (pending < 512 * 1024) {
            ASSERT_EQ(onDisk, 3u) << i;
        } else {
            // The append that crosses the limit is written along with those before it: if that
            // were i = 5, the file would hold 3 + 5 + 1 = 9 entries.
            EXPECT_EQ(onDisk, 3u + static_cast<std::size_t>(i) + 1);
            break;
        }
    }
    // Makes sure the "not yet written" branch ran at least five times before the limit was
    // reached.
    EXPECT_GT(i, 4);
}

TEST_F(GenChunkCacheTest, ResidentCapDehydratesOldestRegionsAndTheyReloadFromDisk)
{
    auto cache = Make(8ll << 30, 1000); // raised to 1 MiB
    CountingGenerator gen;
    gen.random = true;
    std::vector<ChunkCoord> coords;
    // X steps by 16 for each r, the width of a region, so this gives six regions of six chunks.
    for (int r = 0; r < 6; ++r)
        for (int i = 0; i < 6; ++i)
            coords.emplace_back(16 * r + i, 0, 0);
    // No Flush is called here, so a region has to have its pending frames written before it is
    // dropped from memory. Otherwise the chunk asked for again below would be generated a second
    // time.
    for (const auto& c : coords)
        cache->GetOrGenerate(c, gen.Fn());
    auto s = cache->GetStats();
    EXPECT_GT(s.Dehydrations, 0);
    EXPECT_LE(s.ResidentBytes, MiB);
    EXPECT_EQ(s.ResidentBytes, cache->ResidentBytes());
    EXPECT_EQ(s.Regions, 6) << "dehydrated regions stay known";

    // The first region was dropped from memory; its chunks come back from its file.
    const auto back = cache->GetOrGenerate(coords[0], gen.Fn());
    EXPECT_EQ(back->Voxels, TestFixtures::MakeRandomChunk(42, coords[0])->Voxels);
    EXPECT_EQ(gen.Calls(), static_cast<int>(coords.size()));
    s = cache->GetStats();
    EXPECT_GE(s.RegionLoads, 1);
    // Loading the region again starts a new residency, so this chunk counts as a first hit even
    // though the same cache generated it earlier.
    EXPECT_EQ(s.FirstHits, 1);
    EXPECT_GT(cache->IoReadHealth().LatencyMs, -1.0);
}

TEST_F(GenChunkCacheTest, SetResidentByteCapEnforcesAtOnce)
{
    auto cache = Make(8ll << 30, 64 * MiB);
    CountingGenerator gen;
    gen.random = true;
    for (int r = 0; r < 4; ++r)
        for (int i = 0; i < 8; ++i)
            cache->GetOrGenerate({16 * r + i, 0, 0}, gen.Fn());
    EXPECT_GT(cache->ResidentBytes(), MiB);
    EXPECT_EQ(cache->GetStats().Dehydrations, 0);
    // The setter has to do the dropping itself, since no request comes between it and the checks.
    cache->SetResidentByteCap(MiB);
    EXPECT_LE(cache->ResidentBytes(), MiB);
    EXPECT_GT(cache->GetStats().Dehydrations, 0);
}

TEST_F(GenChunkCacheTest, DiskCapEvictsOldestRegionFiles)
{
    auto cache = Make(0, 256 * MiB); // raised to 64 MiB
    // One random chunk's voxels, copied to every coordinate: large frames without the cost of
    // drawing each.
    const auto pattern = TestFixtures::MakeRandomChunk(5, {0, 0, 0});
    GenChunkCache::Generator copy = [&](const ChunkCoord& c) {
        // The coordinates must be set on the copy, because the cache throws when a generator
        // returns a chunk other than the one asked for.
        auto chunk = std::make_shared<Chunk32>(*pattern);
        chunk->X = c.X;
        chunk->Y = c.Y;
        chunk->Z = c.Z;
        return chunk;
    };
    const int regions = 100;
    for (int r = 0; r < regions; ++r) {
        for (int i = 0; i < 16; ++i)
            cache->GetOrGenerate({16 * r + i, 0, 0}, copy);
        // Flushing after each region fixes the order in which the files appear, and with it which
        // one is the oldest.
        cache->Flush();
    }
    const auto s = cache->GetStats();
    EXPECT_GT(s.Evictions, 0);
    EXPECT_LE(s.OnDiskBytes, 64 * MiB);
    EXPECT_FALSE(fs::exists(RegionPath({0, 0, 0}))) << "the oldest region went first";
    EXPECT_TRUE(fs::exists(RegionPath({regions - 1, 0, 0})));
    std::int64_t files = 0;
    for (const auto& entry : fs::directory_iterator(CacheDir()))
        files += static_cast<std::int64_t>(entry.file_size());
    EXPECT_EQ(files, s.OnDiskBytes);
    // An evicted region is forgotten altogether, unlike a dehydrated one, so the regions still
    // known and those evicted add up to all 100.
    EXPECT_EQ(s.Regions + s.Evictions, regions);
}

TEST_F(GenChunkCacheTest, RegionFileLargerThanTheDiskCapServesTheRequestBeforeItIsEvicted)
{
    const ChunkCoord c(1, 0, 2);
    const auto stored = TestFixtures::MakeTerrainChunk(42, c);
    const fs::path path = RegionPath({0, 0, 0});
    WriteRegion(path, {0, 0, 0}, {ChunkBlob::Serialize(*stored, stored->ComputeChecksum(), 33)});
    // A tail of zeros (sparse, costing no disk) grows the file past the 64 MiB cap; the scan
    // stops at it after the whole frame.
    fs::resize_file(path, 65 * MiB);

    auto cache = Make(0); // raised to 64 MiB
    CountingGenerator gen;
    // Loading, serving and evicting all happen within this one call. The chunk has to be taken
    // from the region before the cap is applied, or the request would end as a miss and call the
    // generator.
    const Chunk32Ptr served = cache->GetOrGenerate(c, gen.Fn());
    EXPECT_EQ(gen.Calls(), 0) << "served from the oversized file";
    EXPECT_EQ(served->Voxels, stored->Voxels);
    const auto s = cache->GetStats();
    EXPECT_EQ(s.Hits, 1);
    EXPECT_EQ(s.RegionLoads, 1);
    EXPECT_EQ(s.Evictions, 1) << "then the disk cap evicts it";
    EXPECT_EQ(s.OnDiskBytes, 0);
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(GenChunkCacheTest, TornTailOnDiskIsCutAndNewFramesStayReadable)
{
    CountingGenerator gen;
    {
        auto cache = Make();
        cache->GetOrGenerate({0, 0, 0}, gen.Fn());
    }
    // A crash in the middle of a later write left half a frame.
    const auto chunk = TestFixtures::MakeTerrainChunk(42, {1, 0, 0});
    const auto frame = RegionPackfile::FrameEntry(ChunkBlob::Serialize(*chunk, chunk->ComputeChecksum(), 33));
    Bytes file = ReadFile(RegionPath({0, 0, 0}));
    // Taken before the damage, to show later that the file grew by a whole frame and was not
    // merely cut.
    const std::size_t goodSize = file.size();
    file.insert(file.end(), frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(frame.size() / 2));
    WriteFile(RegionPath({0, 0, 0}), file);
    {
        auto cache = Make();
        cache->GetOrGenerate({0, 0, 0}, gen.Fn()); // from disk
        // This frame is written when the scope ends. The half frame must be cut first, because a
        // scan stops at the first broken frame and would not reach anything placed after it.
        cache->GetOrGenerate({2, 0, 0}, gen.Fn()); // new
    }
    EXPECT_EQ(gen.Calls(), 2);
    const Bytes after = ReadFile(RegionPath({0, 0, 0}));
    const auto scan = RegionPackfile::ScanFrames(after);
    EXPECT_EQ(scan.End, after.size()) << "no torn bytes left in the file";
    EXPECT_EQ(scan.Frames.size(), 2u);
    EXPECT_GT(after.size(), goodSize);
    EXPECT_THAT(m_log, ::testing::Contains(HasSubstr("torn tail")));

    // A third cache proves the point: the chunk appended after the cut is found on disk, and the
    // generator is not called again.
    auto cache = Make();
    cache->GetOrGenerate({2, 0, 0}, gen.Fn());
    EXPECT_EQ(gen.Calls(), 2);
}

TEST_F(GenChunkCacheTest, FailedWritesAreLoggedOncePerRegionAndNeverLeaveATornFrame)
{
    CountingGenerator gen;
    gen.random = true;
    auto cache = Make();
    cache->GetOrGenerate({0, 0, 0}, gen.Fn());
    cache->Flush();
    const auto goodSize = static_cast<rlim_t>(fs::file_size(RegionPath({0, 0, 0})));
    {
        // Writes past a little more than the file's size fail part-way, as on a full disk.
        std::signal(SIGXFSZ, SIG_IGN);
        // With SIGXFSZ ignored, a write past the limit returns an error instead of ending the
        // process. The old limits are kept so that they can be put back.
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit low = old;
        // Only the soft limit is lowered; the hard one stays, so the process may raise it again
        // afterwards. The 1000 bytes of room let a write begin but not finish.
        low.rlim_cur = goodSize + 1000;
        setrlimit(RLIMIT_FSIZE, &low);
        cache->GetOrGenerate({1, 0, 0}, gen.Fn());
        cache->Flush();
        // A second failure in the same region, which must not add another log line.
        cache->GetOrGenerate({2, 0, 0}, gen.Fn());
        cache->Flush();
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, SIG_DFL);
    }
    ASSERT_EQ(std::count_if(m_log.begin(), m_log.end(),
                            [](const std::string& l) { return l.find("failed") != std::string::npos; }),
              1);
    EXPECT_THAT(m_log, ::testing::Contains(
                           ::testing::AllOf(HasSubstr("write of r.0.0.0.kmr failed"), HasSubstr("1 chunk(s)"))));
    EXPECT_EQ(fs::file_size(RegionPath({0, 0, 0})), goodSize) << "cut back after the failed write";
    // The lost frames' chunks are still served from memory.
    EXPECT_EQ(cache->GetOrGenerate({1, 0, 0}, gen.Fn())->Voxels, TestFixtures::MakeRandomChunk(42, {1, 0, 0})->Voxels);
    // One call for each of chunks 0, 1 and 2, so asking for chunk 1 again did not generate it.
    EXPECT_EQ(gen.Calls(), 3);

    cache->GetOrGenerate({3, 0, 0}, gen.Fn());
    // Destruction writes the pending frame of chunk 3, now that the limit is lifted. The frames
    // that failed are not queued again, which is why the file ends with two entries and not four.
    cache.reset();
    const Bytes after = ReadFile(RegionPath({0, 0, 0}));
    const auto scan = RegionPackfile::ScanFrames(after);
    EXPECT_EQ(scan.End, after.size());
    EXPECT_EQ(RegionPackfile::EntriesOf(scan).size(), 2u) << "chunks 0 and 3 on disk";
}

TEST_F(GenChunkCacheTest, LegacyCacheIsRemovedOnceWithoutFollowingLinks)
{
    const fs::path dir = CacheDir();
    fs::create_directories(dir / "old" / "deeper");
    // The .chunk files in the cache directory and below it add up to 2 MiB and 110 bytes, the "~2
    // MiB" of the log line. Following the link to the 3 MiB file would have given about 5.
    WriteFile(dir / "a.chunk", Bytes(MiB, 1));
    WriteFile(dir / "old" / "b.chunk", Bytes(MiB + 100, 2));
    WriteFile(dir / "old" / "deeper" / "c.chunk", Bytes(10, 3));
    WriteFile(dir / "notes.txt", Bytes(5, 4));
    const auto chunk = TestFixtures::MakeTerrainChunk(42, {0, 0, 0});
    WriteRegion(RegionPath({0, 0, 0}), {0, 0, 0}, {ChunkBlob::Serialize(*chunk, chunk->ComputeChecksum(), 33)});
    // Links to things outside the cache must survive, as must their targets.
    const fs::path outside = m_dir.Path() / "outside";
    fs::create_directories(outside / "dir");
    WriteFile(outside / "keep.chunk", Bytes(3 * MiB, 5));
    WriteFile(outside / "dir" / "keep2.chunk", Bytes(7, 6));
    // A link to a file, a link to a directory, and one more inside a subdirectory, so both the top
    // level and the recursive part of the removal meet links.
    fs::create_symlink(outside / "keep.chunk", dir / "link.chunk");
    fs::create_symlink(outside / "dir", dir / "linkdir");
    fs::create_symlink(outside / "dir", dir / "old" / "linkdir");

    auto cache = Make();
    CountingGenerator gen;
    cache->GetOrGenerate({0, 0, 0}, gen.Fn());
    cache->GetOrGenerate({1, 0, 0}, gen.Fn());
    EXPECT_EQ(gen.Calls(), 1) << "the .kmr file survived and serves its chunk";
    ASSERT_EQ(m_log.size(), 1u);
    EXPECT_EQ(m_log[0],
              "format migration: dropped legacy v1 per-chunk cache (~2 MiB reclaimed), re-packing as v2 region files");
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir))
        left.push_back(entry.path().filename().string());
    // The match is exact: notes.txt, the old subdirectories and the links themselves are gone, and
    // only what the links point at remains.
    EXPECT_THAT(left, ::testing::ElementsAre("r.0.0.0.kmr"));
    EXPECT_TRUE(fs::exists(outside / "keep.chunk"));
    EXPECT_EQ(fs::file_size(outside / "keep.chunk"), static_cast<std::uintmax_t>(3 * MiB));
    EXPECT_TRUE(fs::exists(outside / "dir" / "keep2.chunk"));

    // Once only, and a second cache later finds nothing to clean.
    WriteFile(dir / "late.chunk", Bytes(1, 1));
    // Another request on the same cache does not repeat the clean-up, so a .chunk file that turns
    // up later stays.
    cache->GetOrGenerate({2, 0, 0}, gen.Fn());
    EXPECT_EQ(m_log.size(), 1u);
    EXPECT_TRUE(fs::exists(dir / "late.chunk"));
}

TEST_F(GenChunkCacheTest, NoCleanUpWithoutLegacyTraces)
{
    fs::create_directories(CacheDir());
    // This file alone does not start a clean-up, although the test above shows it being deleted
    // when .chunk files lie beside it.
    WriteFile(CacheDir() / "notes.txt", Bytes(5, 4));
    auto cache = Make();
    CountingGenerator gen;
    cache->GetOrGenerate({0, 0, 0}, gen.Fn());
    EXPECT_TRUE(fs::exists(CacheDir() / "notes.txt"));
    EXPECT_TRUE(m_log.empty());
}

TEST_F(GenChunkCacheTest, ReadHealthTimesRegionReadsWithTheInjectedClock)
{
    CountingGenerator gen;
    Make()->GetOrGenerate({0, 0, 0}, gen.Fn());
    // A clock that moves 10 ms at every look: each read then takes 10 ms.
    auto now = std::make_shared<std::chrono::steady_clock::time_point>();
    auto cache = std::make_unique<GenChunkCache>(m_dir.Path(), 42, GenChunkCacheOptions{}, nullptr, [now] {
        *now += std::chrono::milliseconds(10);
        return *now;
    });
    // No region has been read yet, so there is no latency to report.
    EXPECT_EQ(cache->IoReadHealth().LatencyMs, 0.0);
    cache->GetOrGenerate({0, 0, 0}, gen.Fn());
    const auto health = cache->IoReadHealth();
    // The read is timed by one look at the clock before it and one after, for example at 20 and 30
    // ms. A further look in between would make this 20.
    EXPECT_DOUBLE_EQ(health.LatencyMs, 10.0);
    EXPECT_EQ(health.OldestInFlightMs, 0.0);
}

TEST_F(GenChunkCacheTest, GeneratorMustReturnTheAskedChunk)
{
    auto cache = Make();
    // Neither a null chunk nor one with other coordinates is accepted. Storing the second kind
    // would serve the wrong terrain for {0, 0, 0} from then on.
    EXPECT_THROW(cache->GetOrGenerate({0, 0, 0}, [](const ChunkCoord&) { return Chunk32Ptr(); }),
                 InvalidOperationError);
    EXPECT_THROW(cache->GetOrGenerate({0, 0, 0},
                                      [](const ChunkCoord&) { return std::make_shared<Chunk32>(ChunkCoord(1, 0, 0)); }),
                 InvalidOperationError);
}

TEST_F(GenChunkCacheTest, ManyThreadsAgreeOnEveryChunk)
{
    // The small resident cap lets regions be dropped and reloaded while other threads are asking
    // for their chunks.
    auto cache = Make(8ll << 30, 2 * MiB);
    CountingGenerator gen;
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 300; ++i) {
                // The threads walk the same coordinates out of step, so they meet on the same
                // chunks: thread 0 at i = 6 and thread 2 at i = 0 both ask for {2, 0, 0}. X up to
                // 39 spreads the work over three regions.
                const ChunkCoord c((i * 7 + t) % 40, i % 3, (i / 40) % 5);
                const auto chunk = cache->GetOrGenerate(c, gen.Fn());
                // Compared with a chunk made afresh outside the cache, so a mixed-up or
                // half-written result shows whichever thread gets it.
                if (chunk->ComputeChecksum() != TestFixtures::MakeTerrainChunk(42, c)->ComputeChecksum())
                    ++wrong;
            }
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(wrong.load(), 0);
    const auto s = cache->GetStats();
    // A request counts as exactly one hit or one miss. How the 1800 divide depends on timing, so
    // only the sum is checked.
    EXPECT_EQ(s.Hits + s.Misses, 6 * 300);
    EXPECT_EQ(s.VerifyFailures, 0);
}

} // namespace
} // namespace Kestrelmoor::Core::Worlds
