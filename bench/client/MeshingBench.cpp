// The greedy mesher on one core: the typical terrain chunk with its terrain neighbours, a chunk
// holding one voxel, a dense city block, and the checkerboard worst case (every face visible,
// nothing merges); the lights of a city block alone; the small-prop search of the typical terrain
// chunk, which holds none (a tenth of the mesher's goal at most).
#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include <benchmark/benchmark.h>

#include "client/rendering/ChunkMeshGpu.hpp"
#include "client/rendering/EmissiveLights.hpp"
#include "client/rendering/GreedyMesher.hpp"
#include "client/rendering/MicroPropInstances.hpp"
#include "fixtures/FixedChunkSource.hpp"
#include "fixtures/MeshPatterns.hpp"
#include "fixtures/TerrainChunk.hpp"

using namespace Kestrelmoor;
using Client::Rendering::GreedyMesher;
using Core::Voxels::Chunk32Ptr;
using Core::Worlds::ChunkCoord;
namespace Fixtures = Kestrelmoor::TestFixtures;

namespace {

// As in the client: without it glibc hands the freed mesh arrays back to the kernel after every
// call and the page faults dominate the figures. Fixing the trim threshold also freezes glibc's
// mmap threshold at 128 KiB, which would put every large mesh (the checkerboard's is 5 MB) into
// fresh pages each time; raise it as well.
const int MeshingTrimThresholdSet = mallopt(M_TRIM_THRESHOLD, 128 << 20) + mallopt(M_MMAP_THRESHOLD, 32 << 20);

// The voxel faces a list covers: the area of each quad (corners 0 and 2 are opposite).
std::size_t FacesOf(const std::vector<Client::Rendering::MeshVertex>& vertices)
{
    std::size_t faces = 0;
    for (std::size_t i = 0; i + 3 < vertices.size(); i += 4) {
        const auto& a = vertices[i];
        const auto& c = vertices[i + 2];
        const int extents[3] = {std::abs(c.X - a.X), std::abs(c.Y - a.Y), std::abs(c.Z - a.Z)};
        faces += static_cast<std::size_t>(std::max(extents[0], 1) * std::max(extents[1], 1) * std::max(extents[2], 1));
    }
    return faces;
}

void RunMesher(benchmark::State& state, const Chunk32Ptr& chunk, Fixtures::FixedChunkSource& source)
{
    Client::Rendering::ChunkMeshDataPtr mesh;
    for (auto _ : state) {
        mesh = GreedyMesher::Mesh(*chunk, source);
        benchmark::DoNotOptimize(mesh.get());
    }
    state.counters["quads"] = static_cast<double>(
        (mesh->OpaqueIndices.size() + mesh->TransparentIndices.size() + mesh->WaterIndices.size()) / 6);
    state.counters["gpu_bytes"] = static_cast<double>(Client::Rendering::ChunkMeshGpu::BytesFor(*mesh));
    state.counters["faces"] = static_cast<double>(FacesOf(mesh->OpaqueVertices) + FacesOf(mesh->TransparentVertices) +
                                                  FacesOf(mesh->WaterVertices));
}

void BM_MeshTerrain(benchmark::State& state)
{
    Fixtures::FixedChunkSource source(false);
    const ChunkCoord centre = Fixtures::TypicalTerrainCoord;
    Fixtures::ForEachNeighbour([&](int dx, int dy, int dz) {
        source.Put(Fixtures::MakeTerrainChunk(Fixtures::TypicalTerrainSeed, centre.Offset(dx, dy, dz)));
    });
    RunMesher(state, Fixtures::MakeTerrainChunk(Fixtures::TypicalTerrainSeed, centre), source);
}
BENCHMARK(BM_MeshTerrain)->Unit(benchmark::kMicrosecond);

// One stone voxel among solid neighbours, as mesh-stats meshes it.
void BM_MeshSingleVoxel(benchmark::State& state)
{
    Fixtures::FixedChunkSource source(false);
    source.Fill = Fixtures::MakeSolidChunk({0, 0, 0});
    RunMesher(state, Fixtures::MakeSingleVoxelChunk(Fixtures::TypicalTerrainCoord), source);
}
BENCHMARK(BM_MeshSingleVoxel)->Unit(benchmark::kMicrosecond);

void BM_MeshCity(benchmark::State& state)
{
    Fixtures::FixedChunkSource source(false);
    const ChunkCoord centre(0, 0, 0);
    // City blocks around it, solid ground below, open sky above.
    Fixtures::ForEachNeighbour([&](int dx, int dy, int dz) {
        if (dy == 0)
            source.Put(Fixtures::MakeCityChunk(static_cast<std::uint64_t>(7 + dx + 3 * dz), centre.Offset(dx, dy, dz)));
        else if (dy < 0)
            source.Put(Fixtures::MakeSolidChunk(centre.Offset(dx, dy, dz)));
    });
    RunMesher(state, Fixtures::MakeCityChunk(7, centre), source);
}
BENCHMARK(BM_MeshCity)->Unit(benchmark::kMicrosecond);

void BM_MeshChecker(benchmark::State& state)
{
    Fixtures::FixedChunkSource source(false);
    source.Fill = Fixtures::MakeSolidChunk({0, 0, 0});
    RunMesher(state, Fixtures::MakeCheckerChunk({0, 0, 0}), source);
}
BENCHMARK(BM_MeshChecker)->Unit(benchmark::kMicrosecond);

void BM_CollectLightsCity(benchmark::State& state)
{
    const auto chunk = Fixtures::MakeCityChunk(7, {0, 0, 0});
    std::size_t lights = 0;
    for (auto _ : state) {
        const auto collected = Client::Rendering::EmissiveLights::Collect(*chunk);
        lights = collected.size();
        benchmark::DoNotOptimize(collected.data());
    }
    state.counters["lights"] = static_cast<double>(lights);
}
BENCHMARK(BM_CollectLightsCity)->Unit(benchmark::kMicrosecond);

void BM_CollectMicroPropsTerrain(benchmark::State& state)
{
    const Chunk32Ptr chunk = Fixtures::MakeTerrainChunk(Fixtures::TypicalTerrainSeed, Fixtures::TypicalTerrainCoord);
    std::size_t found = 0;
    for (auto _ : state) {
        const auto props = Client::Rendering::MicroPropInstances::Collect(*chunk);
        found = props.size();
        benchmark::DoNotOptimize(props.data());
    }
    state.counters["props"] = static_cast<double>(found);
}
BENCHMARK(BM_CollectMicroPropsTerrain)->Unit(benchmark::kMicrosecond);

} // namespace
