#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace Kestrelmoor::Client {

// Reading and writing the small state files. Every failure throws std::system_error (a
// std::filesystem::filesystem_error for directory and rename errors) whose message names the path.
class StateFile {
public:
    // State files are a few kilobytes; anything this large is refused before it is read.
    static constexpr std::int64_t MaxBytes = 4 << 20;

    // The whole file as text; none when nothing exists at the path.
    static std::optional<std::string> ReadIfExists(const std::filesystem::path& path);

    // Writes the text to path + ".tmp" (replacing an older one), flushes it to the device and then
    // moves it over the path, so a crash at any point leaves either the old or the new file. The
    // parent directories are created first. `beforeMove` runs between the two steps.
    static void WriteReplacing(const std::filesystem::path& path, std::string_view text,
                               const std::function<void()>& beforeMove = {});

    // Writes the text straight to the path, replacing what was there; the parent directories are
    // created first.
    static void WriteDirect(const std::filesystem::path& path, std::string_view text);

    static std::filesystem::path TempPathFor(const std::filesystem::path& path);
};

} // namespace Kestrelmoor::Client
