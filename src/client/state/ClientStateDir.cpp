/*
 * Works out where client state lives and clears the generation caches below it. ForSeed and
 * WipeGenerationCache both start from Root(), so a changed data directory takes effect on the next
 * call. The wipe tells caches from other entries by name alone, which is why the names ForSeed
 * makes must pass NamesSeed.
 */
#include "client/state/ClientStateDir.hpp"

#include <string>
#include <system_error>

#include <fmt/format.h>

#include "client/config/AppEnvironment.hpp"
#include "core/Log.hpp"
#include "core/NumberText.hpp"

namespace Kestrelmoor::Client {

namespace {

bool IsBlank(const std::string& text)
{
    return text.find_first_not_of(" \t\n\v\f\r") == std::string::npos;
}

// A per-seed directory name: ASCII digits only (leading zeros allowed) that fit 64 unsigned bits.
bool NamesSeed(const std::string& name)
{
    // The digit test comes first, so a sign or space is refused whatever the parser accepts. "007"
    // passes; "18446744073709551616", one above the 64-bit maximum, does not.
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
        return false;
    std::uint64_t ignored = 0;
    return Core::NumberText::ParseUInt64(name, ignored) == Core::NumberStatus::Ok;
}

} // namespace

std::filesystem::path ClientStateDir::Root()
{
    const auto dataDir = AppEnvironment::DataDir();
    std::error_code ignored;
    // If the current directory cannot be determined, current_path() gives an empty path and the
    // root becomes the relative "data-client".
    const std::filesystem::path base =
        dataDir && !IsBlank(*dataDir) ? std::filesystem::path(*dataDir) : std::filesystem::current_path(ignored);
    return base / "data-client";
}

std::filesystem::path ClientStateDir::ForSeed(std::uint64_t seed)
{
    return Root() / fmt::format("{}", seed);
}

std::int32_t ClientStateDir::WipeGenerationCache()
{
    const std::filesystem::path root = Root();
    std::error_code error;
    if (!std::filesystem::is_directory(root, error)) {
        Core::LogLine("wipe-cache", fmt::format("nothing to wipe \u2014 {} does not exist", root.string()));
        return 0;
    }
    std::int32_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(root, error)) {
        std::error_code kindError;
        // is_directory() follows links, so a link to a directory has to be ruled out by its own
        // test.
        if (!entry.is_directory(kindError) || entry.is_symlink(kindError) ||
            !NamesSeed(entry.path().filename().string()))
            continue;
        std::error_code removeError;
        std::filesystem::remove_all(entry.path(), removeError);
        if (removeError) {
            Core::LogErrorLine("wipe-cache", fmt::format("WARNING - could not remove {}: {}", entry.path().string(),
                                                         removeError.message()));
            // One failed removal does not stop the wipe; the directory is left out of the count,
            // though part of its contents may already be gone.
            continue;
        }
        ++count;
        Core::LogLine("wipe-cache", fmt::format("removed {}", entry.path().string()));
    }
    // When the root cannot be opened, the iterator starts at its end, so the loop is skipped and
    // the error arrives here with a count of 0.
    if (error)
        Core::LogErrorLine("wipe-cache",
                           fmt::format("WARNING - could not list {}: {}", root.string(), error.message()));
    Core::LogLine("wipe-cache",
                  fmt::format("done \u2014 {} per-seed cache dir(s) wiped; identity/settings/servers kept. "
                              "Next launch is a cold first start.",
                              count));
    return count;
}

} // namespace Kestrelmoor::Client
