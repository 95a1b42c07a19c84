// Chunk blobs and the generation cache: encode and decode of a typical terrain chunk and of a
// random one (the worst case), and cache hits from a resident region and from disk.
#include <vector>

#include <benchmark/benchmark.h>

#include "core/Worlds/ChunkBlob.hpp"
#include "core/Worlds/GenChunkCache.hpp"
#include "fixtures/TempDirectory.hpp"
#include "fixtures/TerrainChunk.hpp"

using namespace Kestrelmoor::Core::Worlds;
using Kestrelmoor::Core::Voxels::Chunk32Ptr;
namespace Fixtures = Kestrelmoor::TestFixtures;

namespace {

// A chunk holding the surface: ground, dirt, grass, some water and air.
const ChunkCoord TerrainCoord(3, 1, 5);

Chunk32Ptr MakeChunk(bool random)
{
    return random ? Fixtures::MakeRandomChunk(42, TerrainCoord) : Fixtures::MakeTerrainChunk(42, TerrainCoord);
}

void BM_BlobEncode(benchmark::State& state)
{
    const auto chunk = MakeChunk(state.range(0) != 0);
    const std::uint64_t checksum = chunk->ComputeChecksum();
    std::size_t size = 0;
    for (auto _ : state) {
        auto blob = ChunkBlob::Serialize(*chunk, checksum, GenChunkCache::GeneratorVersion);
        size = blob.size();
        benchmark::DoNotOptimize(blob.data());
    }
    state.counters["blob_bytes"] = static_cast<double>(size);
    state.SetLabel(state.range(0) ? "random" : "terrain");
}
BENCHMARK(BM_BlobEncode)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Decoding plus the checksum check the cache makes on every hit.
void BM_BlobDecodeAndVerify(benchmark::State& state)
{
    const auto chunk = MakeChunk(state.range(0) != 0);
    const auto blob = ChunkBlob::Serialize(*chunk, chunk->ComputeChecksum(), GenChunkCache::GeneratorVersion);
    for (auto _ : state) {
        Chunk32Ptr decoded;
        std::uint64_t stored = 0;
        const bool ok =
            ChunkBlob::TryDeserialize(TerrainCoord, blob, decoded, stored, GenChunkCache::GeneratorVersion) &&
            decoded->ComputeChecksum() == stored;
        if (!ok)
            state.SkipWithError("blob did not decode");
        benchmark::DoNotOptimize(decoded.get());
    }
    state.counters["blob_bytes"] = static_cast<double>(blob.size());
    state.SetLabel(state.range(0) ? "random" : "terrain");
}
BENCHMARK(BM_BlobDecodeAndVerify)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// One whole region (16 x 4 x 16 chunks) of terrain written to a cache directory once.
class RegionOnDisk {
public:
    static RegionOnDisk& Get()
    {
        static RegionOnDisk region;
        return region;
    }
    const std::filesystem::path& Parent() const { return m_dir.Path(); }
    const std::vector<ChunkCoord>& Coords() const { return m_coords; }
    static Chunk32Ptr Generate(const ChunkCoord& c) { return Fixtures::MakeTerrainChunk(42, c); }

private:
    RegionOnDisk()
    {
        for (int y = 0; y < 4; ++y)
            for (int z = 0; z < 16; ++z)
                for (int x = 0; x < 16; ++x)
                    m_coords.emplace_back(x, y, z);
        GenChunkCache cache(m_dir.Path(), 42, {.ResidentCap = 1ll << 30}, {});
        for (const auto& c : m_coords)
            cache.GetOrGenerate(c, Generate);
    }

    Fixtures::TempDirectory m_dir;
    std::vector<ChunkCoord> m_coords;
};

void BM_CacheHitResident(benchmark::State& state)
{
    auto& region = RegionOnDisk::Get();
    GenChunkCache cache(region.Parent(), 42, {.ResidentCap = 1ll << 30}, {});
    for (const auto& c : region.Coords())
        cache.GetOrGenerate(c, RegionOnDisk::Generate); // loads the region once
    std::size_t i = 0;
    for (auto _ : state) {
        const auto& c = region.Coords()[i++ % region.Coords().size()];
        benchmark::DoNotOptimize(cache.GetOrGenerate(c, RegionOnDisk::Generate).get());
    }
    if (cache.GetStats().Misses != 0)
        state.SkipWithError("a hit missed");
}
BENCHMARK(BM_CacheHitResident)->Unit(benchmark::kMicrosecond);

// The first hit in a region not in memory: read the whole region file, check every frame's hash,
// decode one chunk.
void BM_CacheHitFromDisk(benchmark::State& state)
{
    auto& region = RegionOnDisk::Get();
    for (auto _ : state) {
        state.PauseTiming();
        auto cache = std::make_unique<GenChunkCache>(
            region.Parent(), 42, GenChunkCacheOptions{.ResidentCap = 1ll << 30}, GenChunkCache::LogFn{});
        state.ResumeTiming();
        benchmark::DoNotOptimize(cache->GetOrGenerate(region.Coords()[300], RegionOnDisk::Generate).get());
        state.PauseTiming();
        if (cache->GetStats().Misses != 0)
            state.SkipWithError("a hit missed");
        cache.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CacheHitFromDisk)->Unit(benchmark::kMicrosecond);

// Every chunk of a region from disk through a fresh cache: the load spread over its 1,024 hits.
void BM_CacheRegionFromDiskPerChunk(benchmark::State& state)
{
    auto& region = RegionOnDisk::Get();
    for (auto _ : state) {
        state.PauseTiming();
        auto cache = std::make_unique<GenChunkCache>(
            region.Parent(), 42, GenChunkCacheOptions{.ResidentCap = 1ll << 30}, GenChunkCache::LogFn{});
        state.ResumeTiming();
        for (const auto& c : region.Coords())
            benchmark::DoNotOptimize(cache->GetOrGenerate(c, RegionOnDisk::Generate).get());
        state.PauseTiming();
        cache.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(region.Coords().size()));
}
BENCHMARK(BM_CacheRegionFromDiskPerChunk)->Unit(benchmark::kMillisecond);

} // namespace
