// First-start pregeneration's parallel loop: the first 4,096 chunks of seed 1337's plan (spawn
// (8, 8), the default radius of 2000) generated into a fresh generation cache at 1, 2, 4 and 8
// workers, in chunks per second. The goal: at w workers at least 0.8 × w × the one-worker rate,
// up to the core count (the loop must not serialise on the caches). Each run composes its own
// world first, outside the timing, so every worker count starts from cold generator memos.
// BM_PregenLoopTerrain runs the same list through the same caches with the seeded terrain
// fixture as generator: the loop and the caches alone, without the world generator's own locks.
#include <atomic>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "client/boot/PregenRunner.hpp"
#include "client/boot/SpawnPregen.hpp"
#include "client/world/GeneratedChunkSource.hpp"
#include "fixtures/ScopedEnv.hpp"
#include "fixtures/TempDirectory.hpp"
#include "fixtures/TerrainChunk.hpp"

using namespace Kestrelmoor;
using Client::PregenRunner;
using Core::Worlds::ChunkCoord;
namespace Fixtures = Kestrelmoor::TestFixtures;

namespace {

constexpr std::uint64_t PregenBenchSeed = 1337;
constexpr std::size_t PregenBenchChunks = 4096;

PregenRunner::Target ComposeTarget()
{
    const Core::Worlds::GenChunkCacheOptions options{.DiskCap = Client::World::GeneratedChunkSource::DiskCapBytes};
    return PregenRunner::ComposedWorld(options)(PregenBenchSeed);
}

// The first chunks of the target's plan for the default spawn and radius, and the chunk of its
// anchor.
std::pair<std::vector<ChunkCoord>, ChunkCoord> FirstPlannedChunks(const PregenRunner::Target& target)
{
    const PregenRunner::Anchoring anchoring = PregenRunner::FindAnchor(target, 8, 8, 2000);
    std::vector<ChunkCoord> chunks =
        Client::SpawnPregen::PlanChunks(target.GroundHeight, anchoring.Anchor.X, anchoring.Anchor.Z, anchoring.Radius,
                                        static_cast<std::int32_t>(anchoring.Anchor.Y));
    chunks.resize(std::min(chunks.size(), PregenBenchChunks));
    return {std::move(chunks), anchoring.Anchor.ToChunk()};
}

void RunPregenLoop(benchmark::State& state, bool terrainFixture)
{
    const auto workers = static_cast<std::int32_t>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        Fixtures::TempDirectory dir;
        Fixtures::ScopedEnv dataDir("KESTRELMOOR_DATA_DIR", dir.Path().c_str());
        PregenRunner::Target target = ComposeTarget();
        const auto [chunks, focus] = FirstPlannedChunks(target);
        // One source at a time may own the seed's cache directory.
        if (terrainFixture) {
            target.Source.reset();
            target.Source = std::make_shared<Client::World::GeneratedChunkSource>(
                PregenBenchSeed, PregenRunner::KeepRadiusChunks, PregenRunner::SweepInterval,
                PregenRunner::MemoryCacheBytes,
                Core::Worlds::GenChunkCacheOptions{.DiskCap = Client::World::GeneratedChunkSource::DiskCapBytes,
                                                   .ResidentCap = PregenRunner::GenResidentBytes},
                [](const ChunkCoord& c) { return Fixtures::MakeTerrainChunk(PregenBenchSeed, c); });
        }
        target.Source->SetFocus(focus);
        std::atomic<bool> cancel{false};
        std::atomic<std::int32_t> done{0};
        state.ResumeTiming();
        PregenRunner::GenerateChunks(*target.Source, chunks, workers, cancel, done);
        state.PauseTiming();
        state.counters["chunks"] = static_cast<double>(done.load());
        target = {};
        state.ResumeTiming();
    }
    state.counters["chunks/s"] = benchmark::Counter(
        static_cast<double>(PregenBenchChunks) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_PregenChunks(benchmark::State& state)
{
    RunPregenLoop(state, false);
}
BENCHMARK(BM_PregenChunks)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

void BM_PregenLoopTerrain(benchmark::State& state)
{
    RunPregenLoop(state, true);
}
BENCHMARK(BM_PregenLoopTerrain)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

} // namespace
