#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "core/Worlds/RegionCoord.hpp"
#include "core/Worlds/RegionPackfile.hpp"

namespace Kestrelmoor::Core::Worlds {

// Reading and appending one region pack file on disk, for the generation cache and the tools.
// Appends only ever go after the last whole frame: a torn or corrupt tail is cut off first, and a
// failed append is cut back, so one bad write never hides the frames written after it.
// Callers serialise access to one file.
class RegionFile {
public:
    struct Loaded {
        std::int64_t FileSize = 0;
        bool ValidHeader = false;
        std::int64_t GoodEnd = 0; // end of the last whole frame (valid header only)
        RegionPackfile::Entries Entries;
    };

    struct Appended {
        std::int64_t End = 0;      // the file's size and end of its last frame now
        bool Created = false;      // the file was (re)started with a header
        std::int64_t CutBytes = 0; // bytes of a torn or corrupt tail removed first
    };

    // The file's blobs by chunk, or none when there is no file. A file larger than maxBytes, or one
    // that cannot be read, throws std::system_error.
    static std::optional<Loaded> Load(const std::filesystem::path& path, const RegionCoord& region,
                                      std::int32_t layoutVersion, std::int32_t generatorVersion, std::int64_t maxBytes);

    // Appends the frames after the last whole frame, creating the file (or restarting one without a
    // valid header) with its header first. knownEnd is where the caller last left the file; when
    // the file's size differs, or it is not given, the file is scanned to find its last whole
    // frame. Throws std::system_error when writing fails, after cutting the file back to where the
    // append began (if that too fails the next append finds the torn frame by its scan).
    static Appended Append(const std::filesystem::path& path, const RegionCoord& region, std::int32_t layoutVersion,
                           std::int32_t generatorVersion, std::optional<std::int64_t> knownEnd,
                           std::span<const std::vector<std::uint8_t>> frames, std::int64_t maxBytes);
};

} // namespace Kestrelmoor::Core::Worlds
