// Writes COUNT seeded terrain-like chunks into a new region pack file through the same blob,
// frame and append code the generation cache uses, printing each chunk's coordinate, checksum and
// blob size, so readers written elsewhere can be checked against the format.
#include <cstdio>
#include <filesystem>
#include <limits>
#include <optional>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "ToolCommand.hpp"
#include "core/NumberText.hpp"
#include "core/Worlds/ChunkBlob.hpp"
#include "core/Worlds/GenChunkCache.hpp"
#include "core/Worlds/RegionFile.hpp"
#include "core/Worlds/RegionPackfile.hpp"
#include "fixtures/TerrainChunk.hpp"

namespace Kestrelmoor::Tool {

int RunRegionWrite(std::span<const std::string> args);

namespace {

const ToolCommand RegionWriteCommand = RegisterCommand({"region-write", "FILE COUNT SEED", RunRegionWrite});

} // namespace

using namespace Core::Worlds;

namespace {

constexpr int ChunksPerRegion = RegionCoord::ChunksX * RegionCoord::ChunksY * RegionCoord::ChunksZ;

// The i-th chunk of a region, Y fastest so a few chunks already span ground, surface and sky.
std::optional<ChunkCoord> NthChunk(const RegionCoord& region, int i)
{
    const std::int64_t x =
        std::int64_t{region.Rx} * RegionCoord::ChunksX + (i / RegionCoord::ChunksY) % RegionCoord::ChunksX;
    const std::int64_t y = std::int64_t{region.Ry} * RegionCoord::ChunksY + i % RegionCoord::ChunksY;
    const std::int64_t z =
        std::int64_t{region.Rz} * RegionCoord::ChunksZ + i / (RegionCoord::ChunksY * RegionCoord::ChunksX);
    constexpr auto lo = std::numeric_limits<std::int32_t>::min();
    constexpr auto hi = std::numeric_limits<std::int32_t>::max();
    if (x < lo || x > hi || y < lo || y > hi || z < lo || z > hi)
        return std::nullopt;
    return ChunkCoord(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), static_cast<std::int32_t>(z));
}

} // namespace

int RunRegionWrite(std::span<const std::string> args)
{
    if (args.size() != 3)
        return RegionWriteCommand.PrintUsage();
    const auto count = Core::NumberText::ParseInteger<int>(args[1]);
    std::uint64_t seed = 0;
    const bool seedOk = Core::NumberText::ParseSeed(args[2], seed) == Core::NumberStatus::Ok;
    if (!count || *count < 0 || *count > ChunksPerRegion || !seedOk) {
        std::fprintf(stderr, "kestrelmoor-tool region-write: COUNT is 0..%d, SEED an unsigned decimal\n",
                     ChunksPerRegion);
        return RegionWriteCommand.PrintUsage();
    }
    const std::filesystem::path path = args[0];
    // A file named like a region pack file holds that region; any other name holds region 0, 0, 0.
    const RegionCoord region = RegionPackfile::ParseFileName(path.filename().string()).value_or(RegionCoord{});

    std::vector<std::vector<std::uint8_t>> frames;
    for (int i = 0; i < *count; ++i) {
        const auto coord = NthChunk(region, i);
        if (!coord) {
            std::fprintf(stderr, "kestrelmoor-tool region-write: the region's chunks lie outside 32-bit coordinates\n");
            return ExitBadInput;
        }
        const auto chunk = TestFixtures::MakeTerrainChunk(seed, *coord);
        const std::uint64_t checksum = chunk->ComputeChecksum();
        const auto blob = ChunkBlob::Serialize(*chunk, checksum, GenChunkCache::GeneratorVersion);
        fmt::print("chunk={},{},{} checksum={:016x} payload={}\n", coord->X, coord->Y, coord->Z, checksum, blob.size());
        frames.push_back(RegionPackfile::FrameEntry(blob));
    }

    std::error_code ec;
    std::filesystem::remove(path, ec); // a new file, not an append to an old one
    if (ec) {
        std::fprintf(stderr, "kestrelmoor-tool region-write: cannot replace '%s': %s\n", path.c_str(),
                     ec.message().c_str());
        return ExitBadInput;
    }
    const auto written = RegionFile::Append(path, region, GenChunkCache::LayoutVersion, GenChunkCache::GeneratorVersion,
                                            std::nullopt, frames, std::numeric_limits<std::int64_t>::max());
    fmt::print("wrote {} chunk(s) of region {},{},{} to {} ({} bytes)\n", frames.size(), region.Rx, region.Ry,
               region.Rz, path.string(), written.End);
    return ExitOk;
}

} // namespace Kestrelmoor::Tool
