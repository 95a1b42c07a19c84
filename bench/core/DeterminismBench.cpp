/*
 * Times three deterministic building blocks: hashing a 64 KiB buffer, deriving a seed from a
 * label, and drawing a bounded integer. Fixed starting seeds give each run the same inputs, and
 * the buffer is filled before timing starts.
 */
#include <vector>

#include <benchmark/benchmark.h>

#include "core/Determinism/Checksum.hpp"
#include "core/Determinism/DeterministicRng.hpp"
#include "core/Determinism/SeedDerivation.hpp"

using namespace Kestrelmoor::Core::Determinism;

namespace {

void BM_ChecksumHash64KiB(benchmark::State& state)
{
    std::vector<std::uint8_t> bytes(65536);
    DeterministicRng rng(1);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(rng.NextUInt64());
    for (auto _ : state)
        benchmark::DoNotOptimize(Checksum::Hash(std::span<const std::uint8_t>(bytes), 0));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 65536);
}
BENCHMARK(BM_ChecksumHash64KiB);

void BM_DeriveLabel(benchmark::State& state)
{
    std::uint64_t seed = 12345;
    for (auto _ : state) {
        // Each result is the seed of the next call, so the calls must run one after another and
        // none can be lifted out of the loop.
        seed = SeedDerivation::Derive(seed, "continent", 0xC00001);
        benchmark::DoNotOptimize(seed);
    }
}
BENCHMARK(BM_DeriveLabel);

void BM_NextInt(benchmark::State& state)
{
    DeterministicRng rng(7);
    for (auto _ : state)
        benchmark::DoNotOptimize(rng.NextInt(1001));
}
BENCHMARK(BM_NextInt);

} // namespace
