// The generated chunk source: a warm TryGetChunk (the chunk in the memory cache; 1 and 8 threads
// reading the same chunks) and a cold one through the disk cache (a memory miss served from the
// generation cache's resident region, and the first chunk of a fresh source, which reads the
// region file).
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "client/world/GeneratedChunkSource.hpp"
#include "fixtures/ScopedEnv.hpp"
#include "fixtures/TempDirectory.hpp"
#include "fixtures/TerrainChunk.hpp"

using namespace Kestrelmoor;
using Client::World::GeneratedChunkSource;
using Core::Voxels::Chunk32Ptr;
using Core::Worlds::ChunkCoord;
namespace Fixtures = Kestrelmoor::TestFixtures;

namespace {

constexpr std::uint64_t Seed = 42;

Chunk32Ptr Generate(const ChunkCoord& c)
{
    return Fixtures::MakeTerrainChunk(Seed, c);
}

// A state directory whose generation cache holds one whole region (16 x 4 x 16 chunks) of
// terrain.
class StateOnDisk {
public:
    static StateOnDisk& Get()
    {
        static StateOnDisk state;
        return state;
    }
    const std::vector<ChunkCoord>& Coords() const { return m_coords; }
    static std::unique_ptr<GeneratedChunkSource> MakeSource()
    {
        const Core::Worlds::GenChunkCacheOptions options{.DiskCap = GeneratedChunkSource::DiskCapBytes,
                                                         .ResidentCap = 1ll << 30};
        return std::make_unique<GeneratedChunkSource>(Seed, 48, 256, 1ll << 30, options, Generate);
    }

private:
    StateOnDisk()
    {
        for (int y = 0; y < 4; ++y)
            for (int z = 0; z < 16; ++z)
                for (int x = 0; x < 16; ++x)
                    m_coords.emplace_back(x, y, z);
        auto source = MakeSource();
        for (const auto& c : m_coords)
            source->TryGetChunk(c);
    }

    Fixtures::TempDirectory m_dir;
    Fixtures::ScopedEnv m_dataDir{"KESTRELMOOR_DATA_DIR", m_dir.Path().c_str()};
    std::vector<ChunkCoord> m_coords;
};

void BM_TryGetChunkWarm(benchmark::State& state)
{
    static std::unique_ptr<GeneratedChunkSource> source;
    const auto& coords = StateOnDisk::Get().Coords();
    if (state.thread_index() == 0) {
        source = StateOnDisk::MakeSource();
        for (std::size_t i = 0; i < 64; ++i)
            source->TryGetChunk(coords[i]);
    }
    std::size_t i = static_cast<std::size_t>(state.thread_index()) * 7;
    for (auto _ : state)
        benchmark::DoNotOptimize(source->TryGetChunk(coords[i++ & 63]).get());
    if (state.thread_index() == 0) {
        if (source->DiskCache() && source->DiskCache()->GetStats().Misses != 0)
            state.SkipWithError("a chunk was generated");
        source.reset();
    }
}
BENCHMARK(BM_TryGetChunkWarm)->Unit(benchmark::kNanosecond)->Threads(1)->Threads(8)->UseRealTime();

// A memory-cache miss served by the generation cache's resident region: decode and checksum.
void BM_TryGetChunkColdFromDiskCache(benchmark::State& state)
{
    const auto& coords = StateOnDisk::Get().Coords();
    auto source = StateOnDisk::MakeSource();
    source->TryGetChunk(coords[0]); // loads the region file once
    source->Cache().EvictOutside({0, 0, 0}, -1);
    std::size_t i = 0;
    for (auto _ : state) {
        if (i == coords.size()) {
            state.PauseTiming();
            source->Cache().EvictOutside({0, 0, 0}, -1);
            i = 0;
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(source->TryGetChunk(coords[i++]).get());
    }
    if (!source->DiskCache() || source->DiskCache()->GetStats().Misses != 0)
        state.SkipWithError("not served from the disk cache");
}
BENCHMARK(BM_TryGetChunkColdFromDiskCache)->Unit(benchmark::kMicrosecond);

// The first chunk of a fresh source: the whole region file is read and scanned.
void BM_TryGetChunkColdFromRegionFile(benchmark::State& state)
{
    const auto& coords = StateOnDisk::Get().Coords();
    for (auto _ : state) {
        state.PauseTiming();
        auto source = StateOnDisk::MakeSource();
        state.ResumeTiming();
        benchmark::DoNotOptimize(source->TryGetChunk(coords[300]).get());
        state.PauseTiming();
        if (!source->DiskCache() || source->DiskCache()->GetStats().Misses != 0)
            state.SkipWithError("not served from the disk cache");
        source.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TryGetChunkColdFromRegionFile)->Unit(benchmark::kMicrosecond);

} // namespace
