/*
 * Encodes and decodes the bytes of a region pack without touching any file. A pack is built from
 * one Header and a FrameEntry per blob; it is read by checking the header, walking the frames with
 * ScanFrames and folding them into a map with EntriesOf. Field offsets are literal numbers on both
 * the writing and the reading side, so a layout change must be made in both, and in HeaderSize and
 * FrameOverhead.
 */
#include "core/Worlds/RegionPackfile.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "core/Determinism/Checksum.hpp"
#include "core/LittleEndian.hpp"
#include "core/NumberText.hpp"

namespace Kestrelmoor::Core::Worlds {

namespace {

namespace Le = LittleEndian;

constexpr std::array<std::uint8_t, 4> FileMagic{'K', 'M', 'R', '2'};
constexpr std::array<std::uint8_t, 4> FrameMagic{'K', 'M', 'C', 'E'};

// Reads four bytes at p without a length check; the callers first make sure that they are there.
bool HasMagic(const std::uint8_t* p, const std::array<std::uint8_t, 4>& magic)
{
    return std::equal(magic.begin(), magic.end(), p);
}

} // namespace

std::string RegionPackfile::FileName(const RegionCoord& region)
{
    return fmt::format("r.{}.{}.{}.kmr", region.Rx, region.Ry, region.Rz);
}

std::optional<RegionCoord> RegionPackfile::ParseFileName(std::string_view name)
{
    if (!name.starts_with("r.") || !name.ends_with(".kmr"))
        return std::nullopt;
    // The 6 is the prefix plus the suffix. In "r.kmr" the two share a dot, so the count wraps
    // around and substr clamps it to "kmr", which the missing dot below rejects.
    std::string_view body = name.substr(2, name.size() - 6);
    std::array<std::int32_t, 3> values{};
    for (std::size_t i = 0; i < values.size(); ++i) {
        // The first two numbers end at a dot and the last takes the rest: "r.-1.0.12.kmr" gives
        // -1, 0 and 12.
        const std::size_t dot = i + 1 < values.size() ? body.find('.') : body.size();
        if (dot == std::string_view::npos)
            return std::nullopt;
        const auto value = NumberText::ParseInteger<std::int32_t>(body.substr(0, dot));
        if (!value)
            return std::nullopt;
        values[i] = *value;
        // On the last pass dot equals the body's size, and substr from one past that would throw.
        body = dot < body.size() ? body.substr(dot + 1) : std::string_view();
    }
    const RegionCoord region{values[0], values[1], values[2]};
    // Only the one spelling FileName gives ("r.01.0.0.kmr" is not a region's name).
    if (FileName(region) != name)
        return std::nullopt;
    return region;
}

std::array<std::uint8_t, RegionPackfile::HeaderSize>
RegionPackfile::Header(const RegionCoord& region, std::int32_t layoutVersion, std::int32_t generatorVersion)
{
    std::array<std::uint8_t, HeaderSize> header{};
    std::copy(FileMagic.begin(), FileMagic.end(), header.begin());
    Le::WriteI32(header.data() + 4, layoutVersion);
    Le::WriteI32(header.data() + 8, generatorVersion);
    Le::WriteI32(header.data() + 12, region.Rx);
    Le::WriteI32(header.data() + 16, region.Ry);
    Le::WriteI32(header.data() + 20, region.Rz);
    return header;
}

bool RegionPackfile::IsValidHeader(std::span<const std::uint8_t> bytes, const RegionCoord& expected,
                                   std::int32_t layoutVersion, std::int32_t generatorVersion)
{
    // HeaderRegion must come first: a match proves that 24 bytes are present, which keeps the two
    // version reads in bounds.
    return HeaderRegion(bytes) == expected && Le::ReadI32(bytes.data() + 4) == layoutVersion &&
           Le::ReadI32(bytes.data() + 8) == generatorVersion;
}

std::optional<RegionCoord> RegionPackfile::HeaderRegion(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < HeaderSize || !HasMagic(bytes.data(), FileMagic))
        return std::nullopt;
    const std::uint8_t* p = bytes.data();
    return RegionCoord{Le::ReadI32(p + 12), Le::ReadI32(p + 16), Le::ReadI32(p + 20)};
}

std::vector<std::uint8_t> RegionPackfile::FrameEntry(std::span<const std::uint8_t> blob)
{
    // A blob of 100 bytes gives a 116-byte frame: magic at 0, length at 4, blob at 8 and hash at
    // 108. The hash covers bytes 0 to 107, so damage to the magic or length is covered as well as
    // damage to the blob.
    std::vector<std::uint8_t> frame(blob.size() + FrameOverhead);
    std::copy(FrameMagic.begin(), FrameMagic.end(), frame.begin());
    Le::WriteI32(frame.data() + 4, static_cast<std::int32_t>(blob.size()));
    std::copy(blob.begin(), blob.end(), frame.begin() + 8);
    const std::size_t hashed = 8 + blob.size();
    Le::WriteU64(frame.data() + hashed,
                 Determinism::Checksum::Hash(std::span<const std::uint8_t>(frame.data(), hashed), 0));
    return frame;
}

RegionPackfile::ScanResult RegionPackfile::ScanFrames(std::span<const std::uint8_t> file)
{
    ScanResult scan;
    // Input shorter than a header starts at its own end, so the loop does not run and no frame is
    // found.
    std::size_t p = std::min(HeaderSize, file.size());
    scan.End = p;
    // Sixteen bytes are the frame of an empty blob, enough to read the magic and length in bounds.
    while (p + FrameOverhead <= file.size()) {
        const std::uint8_t* frame = file.data() + p;
        if (!HasMagic(frame, FrameMagic)) {
            scan.StoppedBy = Stop::BadMagic;
            return scan;
        }
        const std::int32_t length = Le::ReadI32(frame + 4);
        // The sign is tested before the cast, which would turn a negative length into a huge one.
        // Passing this check also keeps the hash below inside the file.
        if (length < 0 || p + 8 + static_cast<std::size_t>(length) + 8 > file.size()) {
            scan.StoppedBy = Stop::BadLength;
            return scan;
        }
        const std::size_t hashed = 8 + static_cast<std::size_t>(length);
        // A mismatch ends the walk, since the next frame's position is known only through this
        // frame's length.
        if (Le::ReadU64(frame + hashed) != Determinism::Checksum::Hash(file.subspan(p, hashed), 0)) {
            scan.StoppedBy = Stop::BadHash;
            return scan;
        }
        Frame entry{p, file.subspan(p + 8, static_cast<std::size_t>(length)), std::nullopt};
        ChunkCoord coord;
        // A blob too short to name a chunk is still a whole frame: End moves past it, but
        // EntriesOf leaves it out.
        if (TryReadCoord(entry.Blob, coord))
            entry.Coord = coord;
        scan.Frames.push_back(entry);
        p += hashed + 8;
        // Moves only past a verified frame. A header and one 116-byte frame give 140; with 10
        // stray bytes after them End stays 140 and the stop is TrailingBytes.
        scan.End = p;
    }
    scan.StoppedBy = p == file.size() ? Stop::EndOfFile : Stop::TrailingBytes;
    return scan;
}

RegionPackfile::Entries RegionPackfile::EntriesOf(const ScanResult& scan)
{
    Entries entries;
    // Going in file order, assign replaces an earlier blob of the same chunk.
    for (const Frame& frame : scan.Frames)
        if (frame.Coord)
            entries[*frame.Coord].assign(frame.Blob.begin(), frame.Blob.end());
    return entries;
}

RegionPackfile::Entries RegionPackfile::ScanEntries(std::span<const std::uint8_t> file)
{
    return EntriesOf(ScanFrames(file));
}

bool RegionPackfile::TryReadCoord(std::span<const std::uint8_t> blob, ChunkCoord& coord)
{
    // The last of the three coordinates occupies bytes 20 to 23. On false, coord is left as it
    // was.
    if (blob.size() < 24)
        return false;
    coord = ChunkCoord(Le::ReadI32(blob.data() + 12), Le::ReadI32(blob.data() + 16), Le::ReadI32(blob.data() + 20));
    return true;
}

std::string_view RegionPackfile::Describe(Stop stop)
{
    switch (stop) {
    case Stop::EndOfFile: return "end of file";
    case Stop::TrailingBytes: return "torn tail: fewer than 16 bytes after the last frame";
    case Stop::BadMagic: return "frame magic is not KMCE";
    case Stop::BadLength: return "frame length negative or past the end of the file";
    case Stop::BadHash: return "frame hash mismatch";
    }
    // Reached only when stop holds a value outside the enumerators, as a cast could produce.
    return "unknown";
}

} // namespace Kestrelmoor::Core::Worlds
