#pragma once

#include <filesystem>
#include <functional>
#include <optional>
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
        try {
            const auto text = StateFile::ReadIfExists(path);
            if (!text)
                return {};
            return {ClientJsonContext::Deserialize<T>(*text), false};
        } catch (const JsonFileError& error) {
            LogUnreadable(path, error.what(), names);
        } catch (const std::system_error& error) {
            LogUnreadable(path, error.what(), names);
        }
        return {std::nullopt, true};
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
    static void LogUnreadable(const std::filesystem::path& path, const char* why, const Names& names)
    {
        Core::LogLine(names.Tag, fmt::format("unreadable {} ({}{}", path.string(), why, names.UnreadableSuffix));
    }
};

} // namespace Kestrelmoor::Client
