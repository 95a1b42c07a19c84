#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ResourceTable.hpp"

namespace Kestrelmoor::Client {

// Writes the native libraries the program carries into a per-user, per-version cache folder and
// loads each by its full path, so that a later load of the same soname finds the copy already
// mapped. Runs once, first thing in the entry point, on the main thread.
class NativeAssets {
public:
    // The libraries looked for among the program's resources, in load order.
    static constexpr std::array<std::string_view, 2> LibraryNames{"libglfw.so.3", "libopenal.so.1"};

    // What one run works from. Program() gives the real program's; tests pass their own.
    struct Setup {
        const Core::ResourceTable* Resources = nullptr;
        std::vector<std::string> Libraries;
        std::optional<std::string> CacheHome; // the per-user cache folder, none when unknown
        std::string Version;                  // four-part dotted version, empty when the program has none
        int ProcessId = 0;
        std::function<void(std::string_view text)> Log; // one "[native]" line's text
        // Loads a library by full path: std::nullopt, or the loader's message on failure.
        std::function<std::optional<std::string>(const std::filesystem::path& path)> Load;
    };
    static Setup Program();

    // The program's four-part version, empty when the build carries none.
    static std::string ProgramVersion();
    // The version's folder name: the version itself, or "dev" without one.
    static std::string VersionFolder(std::string_view version);
    // cacheHome/Kestrelmoor/native/<version folder>.
    static std::filesystem::path CacheFolder(const std::filesystem::path& cacheHome, std::string_view version);

    static void Ensure();
    // Creates the folder (one log line and nothing else when it cannot be), extracts every library
    // the resources hold and preloads the extracted ones; loading failures are logged by file name.
    static void Ensure(const Setup& setup);

    // The target path of the library in the folder, written through "<target>.<pid>.tmp" unless a
    // file of the resource's length is already there; std::nullopt when the resources hold no such
    // library. A refused write or move is ignored (the target path is still returned).
    static std::optional<std::filesystem::path> ExtractIfNeeded(const Setup& setup, const std::filesystem::path& folder,
                                                                std::string_view fileName);
};

} // namespace Kestrelmoor::Client
