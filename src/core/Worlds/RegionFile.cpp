/*
 * Moves region packs between disk and memory, leaving the byte format to RegionPackfile. Loading
 * reads the file in one go, checks its header and only then scans its frames. Appending first
 * settles where the last whole frame ends, cuts whatever lies beyond and writes the new frames in
 * one call. The End it returns can come back as knownEnd of the next append, which spares the scan
 * while the size still matches.
 */
#include "core/Worlds/RegionFile.hpp"

#include <cerrno>
#include <system_error>

#include "platform/File.hpp"

namespace Kestrelmoor::Core::Worlds {

using Platform::File;

std::optional<RegionFile::Loaded> RegionFile::Load(const std::filesystem::path& path, const RegionCoord& region,
                                                   std::int32_t layoutVersion, std::int32_t generatorVersion,
                                                   std::int64_t maxBytes)
{
    std::optional<File> file;
    try {
        file.emplace(File::OpenForRead(path));
    } catch (const std::system_error& e) {
        // Only a missing file gives the empty result; any other failure to open, such as a
        // permission error, reaches the caller.
        if (e.code() == std::errc::no_such_file_or_directory)
            return std::nullopt;
        throw;
    }
    const std::vector<std::uint8_t> bytes = file->ReadAll(maxBytes);
    Loaded loaded;
    loaded.FileSize = static_cast<std::int64_t>(bytes.size());
    loaded.ValidHeader = RegionPackfile::IsValidHeader(bytes, region, layoutVersion, generatorVersion);
    // With a header that does not match, GoodEnd stays 0 and Entries empty, but the result still
    // carries FileSize, so the caller can tell a stale file from a missing one.
    if (loaded.ValidHeader) {
        const auto scan = RegionPackfile::ScanFrames(bytes);
        loaded.GoodEnd = static_cast<std::int64_t>(scan.End);
        loaded.Entries = RegionPackfile::EntriesOf(scan);
    }
    return loaded;
}

RegionFile::Appended RegionFile::Append(const std::filesystem::path& path, const RegionCoord& region,
                                        std::int32_t layoutVersion, std::int32_t generatorVersion,
                                        std::optional<std::int64_t> knownEnd,
                                        std::span<const std::vector<std::uint8_t>> frames, std::int64_t maxBytes)
{
    File file = File::OpenForUpdate(path);
    const std::int64_t size = file.Size();
    std::int64_t end = size;
    if (!knownEnd || *knownEnd != size) {
        // Someone else's write, a torn frame of ours or a file we never read: find the last whole
        // frame. A file too large to read is started again.
        end = 0;
        try {
            const std::vector<std::uint8_t> bytes = file.ReadAll(maxBytes);
            if (RegionPackfile::IsValidHeader(bytes, region, layoutVersion, generatorVersion))
                end = static_cast<std::int64_t>(RegionPackfile::ScanFrames(bytes).End);
        } catch (const std::system_error& e) {
            if (e.code() != std::errc::file_too_large)
                throw;
        }
    }

    Appended result;
    // A matching header puts the end at 24 or later, so 0 means a new, empty, mismatched or
    // oversized file, each of which needs a fresh header.
    result.Created = end == 0;
    std::vector<std::uint8_t> buffer;
    std::size_t total = result.Created ? RegionPackfile::HeaderSize : 0;
    for (const auto& frame : frames)
        total += frame.size();
    buffer.reserve(total);
    if (result.Created) {
        const auto header = RegionPackfile::Header(region, layoutVersion, generatorVersion);
        buffer.insert(buffer.end(), header.begin(), header.end());
    }
    for (const auto& frame : frames)
        buffer.insert(buffer.end(), frame.begin(), frame.end());

    // Cut before writing, or old bytes could remain behind a shorter append. With size 5300 and
    // end 5000, CutBytes is 300; a restart leaves it 0.
    if (size > end) {
        file.Truncate(end);
        if (!result.Created)
            result.CutBytes = size - end;
    }
    try {
        file.WriteAt(end, buffer);
    } catch (const std::system_error&) {
        // A failure of this cut is swallowed so that the rethrow below reports the original write
        // error.
        try {
            file.Truncate(end);
        } catch (const std::system_error&) {
        }
        throw;
    }
    result.End = end + static_cast<std::int64_t>(buffer.size());
    return result;
}

} // namespace Kestrelmoor::Core::Worlds
