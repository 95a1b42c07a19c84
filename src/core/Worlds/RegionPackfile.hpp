#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/Worlds/ChunkCoord.hpp"
#include "core/Worlds/RegionCoord.hpp"

namespace Kestrelmoor::Core::Worlds {

// The format of a region pack file "r.Rx.Ry.Rz.kmr": a 24-byte little-endian header ("KMR2",
// layout version, generator version, Rx, Ry, Rz) followed by append-only frames ("KMCE", blob
// length L, the chunk blob, XXH64 of the frame's first 8 + L bytes). The last frame for a chunk
// wins. Stateless: the bytes in, the bytes out.
class RegionPackfile {
public:
    static constexpr std::size_t HeaderSize = 24;
    static constexpr std::size_t FrameOverhead = 16;

    using Blob = std::vector<std::uint8_t>;
    using Entries = std::unordered_map<ChunkCoord, Blob>;

    // Why a scan stopped.
    enum class Stop : std::uint8_t {
        EndOfFile,     // every byte after the header belongs to a whole frame
        TrailingBytes, // fewer than 16 bytes after the last frame
        BadMagic,
        BadLength, // negative, or running past the end of the file
        BadHash,
    };

    // One whole frame whose hash holds. Coord is set when its blob is long enough to name a chunk.
    struct Frame {
        std::size_t Offset = 0;
        std::span<const std::uint8_t> Blob;
        std::optional<ChunkCoord> Coord;
    };

    struct ScanResult {
        std::vector<Frame> Frames; // in file order, pointing into the scanned bytes
        std::size_t End = 0;       // end of the last whole frame: where the next frame belongs
        Stop StoppedBy = Stop::EndOfFile;
    };

    static std::string FileName(const RegionCoord& region);
    // Reads the region back from a name of the form FileName gives.
    static std::optional<RegionCoord> ParseFileName(std::string_view name);

    static std::array<std::uint8_t, HeaderSize> Header(const RegionCoord& region, std::int32_t layoutVersion,
                                                       std::int32_t generatorVersion);
    static bool IsValidHeader(std::span<const std::uint8_t> bytes, const RegionCoord& expected,
                              std::int32_t layoutVersion, std::int32_t generatorVersion);
    // The region a header with the right magic names, whatever its versions.
    static std::optional<RegionCoord> HeaderRegion(std::span<const std::uint8_t> bytes);

    static std::vector<std::uint8_t> FrameEntry(std::span<const std::uint8_t> blob);

    // Walks the frames after the header (which the caller validates) up to the first bad one.
    static ScanResult ScanFrames(std::span<const std::uint8_t> file);
    // The blobs of a scan by chunk, each copied out of the file; the later frame wins.
    static Entries EntriesOf(const ScanResult& scan);
    static Entries ScanEntries(std::span<const std::uint8_t> file);

    // The chunk a blob names (its bytes 12..23); false when it holds fewer than 24 bytes.
    static bool TryReadCoord(std::span<const std::uint8_t> blob, ChunkCoord& coord);

    static std::string_view Describe(Stop stop);
};

} // namespace Kestrelmoor::Core::Worlds
