#pragma once

#include <filesystem>

#include "client/config/ClientOptions.hpp"
#include "client/state/ClientSettings.hpp"

namespace Kestrelmoor::Client {

// Reads, sanitises and writes "settings.json", and folds the saved settings into the options.
// Keeps no state: every Load reads the file anew, every Save writes the whole record.
class ClientSettingsStore {
public:
    // The sanitised settings; the default settings when the file is missing, null or unreadable.
    static ClientSettings Load(const std::filesystem::path& path);
    // A failure is logged; the caller keeps using the record in memory. A file at the path that
    // cannot be read is first kept as "<path>.bad-<UTC time>" (and logged); when that fails the
    // file stays and nothing is written.
    static void Save(const std::filesystem::path& path, const ClientSettings& settings);
    // Every member within its range; the window size both present or both absent.
    static ClientSettings Sanitize(const ClientSettings& settings);
    // The options with the saved view distance, FXAA switch and memory budget applied where the
    // command line left them at their defaults.
    static ClientOptions ApplyToOptions(const ClientOptions& options, const ClientSettings& settings);
};

} // namespace Kestrelmoor::Client
