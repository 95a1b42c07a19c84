// Column samples per second of the relief, river and terrace fields: per column the nearest river
// within 512 voxels, the natural height damped by it, the zone cell's terrace level and the ring
// target, as the column computation of the outdoor world asks them.
#include <cstdint>
#include <memory>

#include <benchmark/benchmark.h>

#include "fixtures/SharedOutdoorStack.hpp"

using namespace Kestrelmoor::WorldGen::Outdoor;

namespace {

constexpr std::uint64_t FieldsSeed = 12648430;

std::int64_t SampleColumn(const OutdoorStack& s, std::int64_t x, std::int64_t z)
{
    RiverSample river;
    const bool found = s.Rivers->TrySample(x, z, 512, river);
    std::int64_t v = s.Relief->Natural(x, z, found ? river.Distance : 512);
    v += s.Terraces->TerraceAt(x >> 8, z >> 8);
    v += s.Terraces->RingTargetAt(x, z);
    return v;
}

// Windows of every cache already computed for a 16,384-voxel square around a river-rich area.
const OutdoorStack& WarmFieldsStack()
{
    static const OutdoorStack& stack = []() -> const OutdoorStack& {
        const OutdoorStack& s = SharedOutdoorStack(FieldsSeed);
        for (std::int64_t z = -8192; z < 8192; z += 64)
            for (std::int64_t x = -8192; x < 8192; x += 64)
                SampleColumn(s, x, z);
        return s;
    }();
    return stack;
}

// Warm memos: neighbouring columns in row order, as a chunk's columns are asked; threads walk
// their own rows of the same area and share the single-entry memos.
void BM_ColumnFieldsWarm(benchmark::State& state)
{
    const OutdoorStack& s = WarmFieldsStack();
    std::int64_t i = state.thread_index() * 4096;
    for (auto _ : state) {
        const std::int64_t x = (i & 255) - 128 + 2000, z = ((i >> 8) & 1023) - 512 - 1000;
        benchmark::DoNotOptimize(SampleColumn(s, x, z));
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ColumnFieldsWarm);
BENCHMARK(BM_ColumnFieldsWarm)->Threads(8);

// Cold memos: every column far from the last, so each single-entry memo misses; the window
// caches are warm.
void BM_ColumnFieldsColdMemo(benchmark::State& state)
{
    const OutdoorStack& s = WarmFieldsStack();
    std::uint64_t i = static_cast<std::uint64_t>(state.thread_index()) * 977;
    for (auto _ : state) {
        const auto x = static_cast<std::int64_t>((i * 7919) % 16384) - 8192;
        const auto z = static_cast<std::int64_t>((i * 104729) % 16384) - 8192;
        benchmark::DoNotOptimize(SampleColumn(s, x, z));
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ColumnFieldsColdMemo);
BENCHMARK(BM_ColumnFieldsColdMemo)->Threads(8);

// A cold world: a fresh stack samples one 256 x 256 zone cell's worth of columns (step 4) of a
// new area, solving every tier window, proximity window, terrace and ring window it needs.
void BM_ColumnFieldsColdWorld(benchmark::State& state)
{
    std::int64_t round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto s = std::make_unique<OutdoorStack>(FieldsSeed + static_cast<std::uint64_t>(round));
        state.ResumeTiming();
        for (std::int64_t z = 0; z < 256; z += 4)
            for (std::int64_t x = 0; x < 256; x += 4)
                benchmark::DoNotOptimize(SampleColumn(*s, 30000 + x, -20000 + z));
        state.PauseTiming();
        s.reset();
        state.ResumeTiming();
        ++round;
    }
    state.SetItemsProcessed(state.iterations() * 64 * 64);
}
BENCHMARK(BM_ColumnFieldsColdWorld)->Unit(benchmark::kMillisecond);

} // namespace
