/*
 * Times the continent and terrain tiers in two ways: solving whole windows afresh with
 * SolveWindow, and asking GetCell for cells whose windows were filled beforehand. Both tiers live
 * in one function-local static that the benchmarks share, so what one run memoises stays for the
 * next. The loops that run before timing fill what the timed part is meant to find ready.
 */
#include <cstdint>
#include <memory>

#include <benchmark/benchmark.h>

#include "worldgen/outdoor/ContinentTier.hpp"
#include "worldgen/outdoor/TerrainTier.hpp"

using namespace Kestrelmoor::WorldGen::Outdoor;

namespace {

constexpr std::uint64_t TierSeed = 12648430;

// Members initialise in declaration order, and Terrain takes Continent in its initialiser, so
// Continent must stay first.
struct Stack {
    std::shared_ptr<const ContinentTier> Continent = std::make_shared<const ContinentTier>(TierSeed);
    TerrainTier Terrain{TierSeed, Continent};
};

Stack& Tiers()
{
    static Stack stack;
    return stack;
}

// One continent window solved from scratch (priors, restrictions, solve), cycling over 64 windows.
void BM_ContinentSolveWindow(benchmark::State& state)
{
    const ContinentTier& tier = *Tiers().Continent;
    std::int64_t i = 0;
    for (auto _ : state) {
        // Both window coordinates run from -4 to 3; i = 13 gives (1, -3), and i = 64 starts over
        // at (-4, -4).
        benchmark::DoNotOptimize(tier.SolveWindow(i % 8 - 4, i / 8 % 8 - 4));
        ++i;
    }
}
BENCHMARK(BM_ContinentSolveWindow)->Unit(benchmark::kMicrosecond);

// One terrain window solved from scratch; its continent parents come from the warm cache.
void BM_TerrainSolveWindow(benchmark::State& state)
{
    const TerrainTier& tier = Tiers().Terrain;
    for (std::int64_t w = 0; w < 64; ++w)
        tier.GetWindow(w % 8 - 4, w / 8 - 4);
    std::int64_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(tier.SolveWindow(i % 8 - 4, i / 8 % 8 - 4));
        ++i;
    }
}
BENCHMARK(BM_TerrainSolveWindow)->Unit(benchmark::kMicrosecond);

// A terrain cell query whose window is memoised: walks the cells of four neighbouring windows.
void BM_TerrainGetCellCached(benchmark::State& state)
{
    const TerrainTier& tier = Tiers().Terrain;
    for (std::int64_t z = -16; z < 16; ++z)
        for (std::int64_t x = -16; x < 16; ++x)
            tier.GetCell(x, z);
    // Each thread starts 97 further on, so thread 1 begins at cell (-15, -13) and thread 0 at
    // (-16, -16).
    std::uint32_t i = static_cast<std::uint32_t>(state.thread_index()) * 97;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            tier.GetCell(static_cast<std::int64_t>(i & 31) - 16, static_cast<std::int64_t>((i >> 5) & 31) - 16));
        // The step is odd, so the low ten bits reach all 1024 warmed cells before one repeats.
        i += 7;
    }
}
BENCHMARK(BM_TerrainGetCellCached);
BENCHMARK(BM_TerrainGetCellCached)->Threads(8);

void BM_ContinentGetCellCached(benchmark::State& state)
{
    const ContinentTier& tier = *Tiers().Continent;
    for (std::int64_t z = -16; z < 16; ++z)
        for (std::int64_t x = -16; x < 16; ++x)
            tier.GetCell(x, z);
    std::uint32_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            tier.GetCell(static_cast<std::int64_t>(i & 31) - 16, static_cast<std::int64_t>((i >> 5) & 31) - 16));
        i += 7;
    }
}
BENCHMARK(BM_ContinentGetCellCached);

} // namespace
