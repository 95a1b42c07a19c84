// Meshes a synthetic chunk whose 26 neighbours are solid stone and prints the vertex and index
// counts of each list, the light count, the bytes the mesh keeps on the GPU and the mean time
// of one mesh in microseconds.
#include <chrono>

#include <fmt/format.h>

#include "ToolCommand.hpp"
#include "client/rendering/ChunkMeshGpu.hpp"
#include "client/rendering/GreedyMesher.hpp"
#include "fixtures/FixedChunkSource.hpp"
#include "fixtures/MeshPatterns.hpp"

namespace Kestrelmoor::Tool {

int RunMeshStats(std::span<const std::string> args);

namespace {

const ToolCommand MeshStatsCommand = RegisterCommand({"mesh-stats", "single|slab|terrain|checker", RunMeshStats});

// Repeat for at least this long (and at least this often) so the mean is steady.
constexpr auto MinTiming = std::chrono::milliseconds(200);
constexpr int MinRuns = 20;

} // namespace

int RunMeshStats(std::span<const std::string> args)
{
    if (args.size() != 1)
        return MeshStatsCommand.PrintUsage();
    const auto chunk = TestFixtures::MakePatternChunk(args[0]);
    if (!chunk)
        return MeshStatsCommand.PrintUsage();

    TestFixtures::FixedChunkSource source(false);
    source.Fill = TestFixtures::MakeSolidChunk({0, 0, 0});
    const auto mesh = Client::Rendering::GreedyMesher::Mesh(**chunk, source);

    using Clock = std::chrono::steady_clock;
    int runs = 0;
    const auto start = Clock::now();
    auto elapsed = Clock::duration::zero();
    while (runs < MinRuns || elapsed < MinTiming) {
        const auto again = Client::Rendering::GreedyMesher::Mesh(**chunk, source);
        ++runs;
        elapsed = Clock::now() - start;
    }
    const double microseconds = std::chrono::duration<double, std::micro>(elapsed).count() / runs;

    fmt::print("pattern {}\n", args[0]);
    fmt::print("opaque vertices={} indices={}\n", mesh->OpaqueVertices.size(), mesh->OpaqueIndices.size());
    fmt::print("transparent vertices={} indices={}\n", mesh->TransparentVertices.size(),
               mesh->TransparentIndices.size());
    fmt::print("water vertices={} indices={}\n", mesh->WaterVertices.size(), mesh->WaterIndices.size());
    fmt::print("lights {}\n", mesh->Lights.size());
    fmt::print("gpu_bytes {}\n", Client::Rendering::ChunkMeshGpu::BytesFor(*mesh));
    fmt::print("time_us {:.1f} runs={}\n", microseconds, runs);
    return ExitOk;
}

} // namespace Kestrelmoor::Tool
