#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "client/audio/SoundEvent.hpp"
#include "client/state/JsonMember.hpp"

namespace Kestrelmoor::Client::Audio {

// The table of logical sound events, read once at start-up: from a manifest file beside the
// program, else the copy built into the program, else the built-in rows. Never written.
class SoundManifest {
public:
    // The root of "audio-manifest.json"; other root members (a comment) are ignored.
    struct ManifestFile {
        static constexpr std::string_view TypeName = "ManifestFile";

        std::int32_t Version = 0;
        std::optional<std::vector<SoundEvent>> Events;

        static constexpr auto JsonMembers()
        {
            return std::tuple{JsonMember{"version", &ManifestFile::Version},
                              JsonMember{"events", &ManifestFile::Events}};
        }

        bool operator==(const ManifestFile&) const = default;
        std::string ToString() const;
    };

    static constexpr std::string_view ResourceName = "audio-manifest.json";
    // The largest manifest file read; a real one is a few kilobytes.
    static constexpr std::int64_t MaxFileBytes = 16 << 20;

    // Event id → event, ids compared byte for byte (and so listed in ordinal order).
    std::map<std::string, SoundEvent, std::less<>> Events;
    // The folder relative sample paths are resolved against first; empty when there is none.
    std::string BaseDirectory;

    const SoundEvent* Find(std::string_view id) const;

    // The program folder's "Audio/audio-manifest.json" when it exists, else its
    // "audio-manifest.json".
    static std::filesystem::path DefaultPath();
    // Never fails: the file at the path, else the embedded copy, else the built-in rows, logging
    // why a source was passed over.
    static SoundManifest Load(const std::filesystem::path& path);
    // The manifest of a JSON text; no root or no "events" gives an empty table. Raises
    // JsonFileError for text that is not a manifest.
    static SoundManifest Parse(std::string_view json, std::string baseDirectory);
    // Drops rows without an id, strips the samples of rows whose licence is refused, and lets a
    // later row replace an earlier one of the same id.
    static SoundManifest FromEvents(std::span<const SoundEvent> events, std::string baseDirectory);
    // The embedded "audio-manifest.json"; none when the program carries none.
    static std::optional<std::string> EmbeddedJson();
    // The seventeen rows the embedded copy holds, in its order.
    static std::vector<SoundEvent> BuiltInEvents();
};

} // namespace Kestrelmoor::Client::Audio
