// Lists the frames of a region pack file: per frame its chunk, stored checksum, blob size and
// whether it is valid (or why not), then a summary line. Exits 1 when the file is not a region
// pack file of this layout.
#include <cstdio>
#include <limits>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "ToolCommand.hpp"
#include "core/LittleEndian.hpp"
#include "core/Worlds/ChunkBlob.hpp"
#include "core/Worlds/GenChunkCache.hpp"
#include "core/Worlds/RegionPackfile.hpp"
#include "platform/File.hpp"

namespace Kestrelmoor::Tool {

// Reads the whole file into memory and accepts its header before it looks at a frame. The frames
// are then walked twice: once to learn which frame is the last for each chunk, once to judge and
// print them. Bad frames are only reported, so the exit code is ExitOk as soon as the header has
// passed. The listing goes to standard output and the errors to stderr.
int RunRegionDump(std::span<const std::string> args);

namespace {

const ToolCommand RegionDumpCommand = RegisterCommand({"region-dump", "FILE", RunRegionDump});

} // namespace

using namespace Core::Worlds;

namespace {

// Why a frame's blob would not be served by the cache.
std::string FrameVerdict(const RegionPackfile::Frame& frame, const RegionCoord& region)
{
    // Has to come first, since the checks below dereference the coordinate.
    if (!frame.Coord)
        return "invalid: blob shorter than 24 bytes (skipped)";
    Core::Voxels::Chunk32Ptr chunk;
    std::uint64_t stored = 0;
    const auto status = ChunkBlob::Decode(*frame.Coord, frame.Blob, chunk, stored, GenChunkCache::GeneratorVersion);
    if (status != ChunkBlob::Status::Ok)
        return fmt::format("invalid: {}", ChunkBlob::Describe(status));
    if (RegionCoord::Of(*frame.Coord) != region)
        return "invalid: chunk outside the file's region";
    // The checksum is computed again from the decoded voxels, so a blob that decodes without error
    // but yields other voxels is still caught.
    if (chunk->ComputeChecksum() != stored)
        return "invalid: stored checksum differs from the voxels";
    // The caller counts valid frames by comparing with this exact text, so both places must change
    // together.
    return "valid";
}

} // namespace

int RunRegionDump(std::span<const std::string> args)
{
    if (args.size() != 1)
        return RegionDumpCommand.PrintUsage();
    std::vector<std::uint8_t> bytes;
    try {
        bytes = Platform::File::OpenForRead(args[0]).ReadAll(std::numeric_limits<std::int64_t>::max());
    } catch (const std::system_error& e) {
        std::fprintf(stderr, "kestrelmoor-tool region-dump: %s\n", e.what());
        return ExitBadInput;
    }
    const auto region = RegionPackfile::HeaderRegion(bytes);
    if (!region) {
        std::fprintf(stderr, "kestrelmoor-tool region-dump: '%s' is not a region pack file (no KMR2 header)\n",
                     args[0].c_str());
        return ExitBadInput;
    }
    const std::int32_t layout = Core::LittleEndian::ReadI32(bytes.data() + 4);
    const std::int32_t generator = Core::LittleEndian::ReadI32(bytes.data() + 8);
    // The region passed in is the header's own, so a file under another name is not refused here;
    // the name is compared below and leads only to a note.
    if (!RegionPackfile::IsValidHeader(bytes, *region, GenChunkCache::LayoutVersion, GenChunkCache::GeneratorVersion)) {
        std::fprintf(
            stderr,
            "kestrelmoor-tool region-dump: '%s' is not a region pack file of this layout (layout %d, generator "
            "%d; expected %d, %d)\n",
            args[0].c_str(), layout, generator, GenChunkCache::LayoutVersion, GenChunkCache::GeneratorVersion);
        return ExitBadInput;
    }
    fmt::print("header region={},{},{} layout={} generator={}\n", region->Rx, region->Ry, region->Rz, layout,
               generator);
    const std::string name = std::filesystem::path(args[0]).filename().string();
    if (const auto named = RegionPackfile::ParseFileName(name); named && *named != *region)
        fmt::print("note: the file name names region {},{},{}; the cache would drop this file\n", named->Rx, named->Ry,
                   named->Rz);

    const auto scan = RegionPackfile::ScanFrames(bytes);
    // A later frame overwrites the entry of an earlier one: if frames 0 and 3 hold the same chunk,
    // the map keeps 3 and frame 0 is listed as superseded. The verdict plays no part in this.
    std::map<ChunkCoord, std::size_t> lastFrame;
    for (std::size_t i = 0; i < scan.Frames.size(); ++i)
        if (scan.Frames[i].Coord)
            lastFrame[*scan.Frames[i].Coord] = i;

    int valid = 0;
    for (std::size_t i = 0; i < scan.Frames.size(); ++i) {
        const auto& frame = scan.Frames[i];
        const std::string verdict = FrameVerdict(frame, *region);
        valid += verdict == "valid" ? 1 : 0;
        const std::string chunk =
            frame.Coord ? fmt::format("{},{},{}", frame.Coord->X, frame.Coord->Y, frame.Coord->Z) : std::string("?");
        // The checksum takes bytes 24 to 31 of the blob, hence the minimum of 32. A shorter blob
        // gets 16 question marks, as wide as the hex digits.
        const std::string checksum = frame.Blob.size() >= 32
                                         ? fmt::format("{:016x}", Core::LittleEndian::ReadU64(frame.Blob.data() + 24))
                                         : std::string(16, '?');
        // The first pass entered each frame that has a coordinate, so at() finds its key here.
        const bool superseded = frame.Coord && lastFrame.at(*frame.Coord) != i;
        fmt::print("frame={} offset={} chunk={} checksum={} payload={} {}{}\n", i, frame.Offset, chunk, checksum,
                   frame.Blob.size(), verdict, superseded ? " (superseded by a later frame)" : "");
    }
    const std::size_t ignored = bytes.size() - scan.End;
    // Any other stop gets a line of its own, numbered one past the last listed frame: after frames
    // 0 to 2 it says frame=3. The summary's invalid count leaves it out.
    if (scan.StoppedBy != RegionPackfile::Stop::EndOfFile && scan.StoppedBy != RegionPackfile::Stop::TrailingBytes)
        fmt::print("frame={} offset={} invalid: {}; the scan stops here\n", scan.Frames.size(), scan.End,
                   RegionPackfile::Describe(scan.StoppedBy));
    fmt::print("summary frames={} valid={} invalid={} chunks={} end={} size={} ignored={} stop={}\n",
               scan.Frames.size(), valid, scan.Frames.size() - static_cast<std::size_t>(valid), lastFrame.size(),
               scan.End, bytes.size(), ignored, RegionPackfile::Describe(scan.StoppedBy));
    return ExitOk;
}

} // namespace Kestrelmoor::Tool
