#include "client/state/StateStore.hpp"

#include "client/state/UtcDateTime.hpp"

namespace Kestrelmoor::Client {

bool StateStore::KeepAside(const std::filesystem::path& path, const Names& names)
{
    const std::string stamp = UtcDateTime::Now().ToFileStamp();
    std::filesystem::path aside = path;
    aside += ".bad-" + stamp;
    // Two failures within one second keep both files.
    for (int k = 1; std::filesystem::exists(std::filesystem::symlink_status(aside)); ++k) {
        aside = path;
        aside += fmt::format(".bad-{}-{}", stamp, k);
    }
    std::error_code error;
    std::filesystem::rename(path, aside, error);
    if (error) {
        // The suffix reads ") - ... not persisted ...": the part after the bracket says what is lost.
        Core::LogLine(names.Tag, fmt::format("could not keep the unreadable {} aside ({}) - leaving it in place{}",
                                             path.string(), error.message(), names.SaveFailedSuffix.substr(1)));
        return false;
    }
    Core::LogLine(names.Tag, fmt::format("kept the unreadable {} file as {}", names.Tag, aside.string()));
    return true;
}

} // namespace Kestrelmoor::Client
