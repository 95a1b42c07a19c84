#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "worldgen/streets/RelaxedQuadMesh.hpp"

using namespace Kestrelmoor::WorldGen::Streets;

namespace {

constexpr std::int32_t V = 256;        // one voxel in 1/256 voxel
constexpr std::int32_t Zone = 256 * V; // one zone cell
constexpr std::int32_t Edge = 176 * V; // the precinct districts' target edge

constexpr PointQ24_8 P(std::int32_t x, std::int32_t z)
{
    return PointQ24_8{x, z};
}

// The largest precinct district a city has, 6 x 6 zone cells, as the city plan meshes it.
void BM_RelaxedQuadMeshLargeDistrict(benchmark::State& state)
{
    const std::vector<PointQ24_8> district{P(0, 0), P(6 * Zone, 0), P(6 * Zone, 6 * Zone), P(0, 6 * Zone)};
    std::uint64_t seed = 0;
    std::int64_t quads = 0;
    for (auto _ : state) {
        const RelaxedQuadMesh mesh = RelaxedQuadMesh::Generate(seed++, district, Edge);
        quads = mesh.QuadCount();
        benchmark::DoNotOptimize(mesh.Quads.data());
    }
    state.counters["quads"] = static_cast<double>(quads);
}
BENCHMARK(BM_RelaxedQuadMeshLargeDistrict)->Unit(benchmark::kMillisecond);

// An L-shaped district of the same extent with a bevelled corner: a concave outline with edges
// that are not axis-aligned.
void BM_RelaxedQuadMeshConcaveDistrict(benchmark::State& state)
{
    const std::vector<PointQ24_8> district{
        P(0, 0), P(6 * Zone, 0), P(6 * Zone, 2 * Zone), P(3 * Zone, 3 * Zone), P(2 * Zone, 6 * Zone), P(0, 6 * Zone)};
    std::uint64_t seed = 0;
    std::int64_t quads = 0;
    for (auto _ : state) {
        const RelaxedQuadMesh mesh = RelaxedQuadMesh::Generate(seed++, district, Edge);
        quads = mesh.QuadCount();
        benchmark::DoNotOptimize(mesh.Quads.data());
    }
    state.counters["quads"] = static_cast<double>(quads);
}
BENCHMARK(BM_RelaxedQuadMeshConcaveDistrict)->Unit(benchmark::kMillisecond);

} // namespace
