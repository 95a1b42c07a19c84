#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include <fmt/format.h>

#include "client/state/ClientJsonContext.hpp"
#include "client/state/StateFile.hpp"
#include "core/Log.hpp"

namespace Kestrelmoor::Client {

// The load and save discipline the root state files share: a missing file or a null document is
// the store's empty result; an unreadable file is logged as "[tag] unreadable <path> (<why><suffix>"
// and gives the empty result too; a save goes through a temporary sibling and a failed one is
// logged as "[tag] save failed (<why><suffix>". Nothing here stops the program.
class StateStore {
public:
    struct Names {
        std::string_view Tag;
        std::string_view UnreadableSuffix;
        std::string_view SaveFailedSuffix;
    };

    template <typename T>
    struct Loaded {
        std::optional<T> Value;
        // The file exists but could not be read or parsed.
        bool Unreadable = false;
    };

    template <typename T>
    static Loaded<T> Load(const std::filesystem::path& path, const Names& names)
    {
        std::string why;
        Loaded<T> loaded = Read<T>(path, why);
        if (loaded.Unreadable)
            Core::LogLine(names.Tag, fmt::format("unreadable {} ({}{}", path.string(), why, names.UnreadableSuffix));
        return loaded;
    }

    // Moves a file that could not be read to "<path>.bad-<UTC time>" (with a counter when that
    // name is taken), so what replaces it never destroys the only copy, and logs where it went.
    // Returns whether the path is now free to be written; when the move fails the file stays.
    static bool KeepAside(const std::filesystem::path& path, const Names& names);

    // Before a save: a file at the path that does not read as a T is kept aside first. Returns
    // whether the save may go ahead (nothing there, a readable file, or the bad one moved away).
    template <typename T>
    static bool KeepAsideIfUnreadable(const std::filesystem::path& path, const Names& names)
    {
        std::string why;
        return !Read<T>(path, why).Unreadable || KeepAside(path, names);
    }

    // Returns whether the file was written.
    template <typename T>
    static bool Save(const std::filesystem::path& path, const T& value, const Names& names,
                     const std::function<void()>& beforeMove = {})
    {
        try {
            StateFile::WriteReplacing(path, ClientJsonContext::Serialize(value), beforeMove);
            return true;
        } catch (const std::system_error& error) {
            Core::LogLine(names.Tag, fmt::format("save failed ({}{}", error.what(), names.SaveFailedSuffix));
        }
        return false;
    }

private:
    // The file read quietly; `why` tells what made it unreadable.
    template <typename T>
    static Loaded<T> Read(const std::filesystem::path& path, std::string& why)
    {
        try {
            const auto text = StateFile::ReadIfExists(path);
            if (!text)
                return {};
            return {ClientJsonContext::Deserialize<T>(*text), false};
        } catch (const JsonFileError& error) {
            why = error.what();
        } catch (const std::system_error& error) {
            why = error.what();
        }
        return {std::nullopt, true};
    }
};

} // namespace Kestrelmoor::Client
