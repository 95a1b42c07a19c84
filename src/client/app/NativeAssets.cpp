#include "client/app/NativeAssets.hpp"

#include <system_error>

#include "client/config/AppEnvironment.hpp"
#include "client/config/ProgramResources.hpp"
#include "core/Log.hpp"
#include "platform/File.hpp"
#include "platform/FileSystem.hpp"
#include "platform/SharedLibrary.hpp"

namespace Kestrelmoor::Client {

NativeAssets::Setup NativeAssets::Program()
{
    Setup setup;
    setup.Resources = &ProgramResources();
    setup.Libraries.assign(LibraryNames.begin(), LibraryNames.end());
    setup.CacheHome = AppEnvironment::CacheHome();
    setup.Version = ProgramVersion();
    setup.ProcessId = Platform::CurrentProcessId();
    setup.Log = [](std::string_view text) { Core::LogLine("native", text); };
    setup.Load = Platform::PreloadSharedLibrary;
    return setup;
}

std::string NativeAssets::ProgramVersion()
{
#ifdef KESTRELMOOR_PROGRAM_VERSION
    return KESTRELMOOR_PROGRAM_VERSION;
#else
    return {};
#endif
}

std::string NativeAssets::VersionFolder(std::string_view version)
{
    return version.empty() ? std::string("dev") : std::string(version);
}

std::filesystem::path NativeAssets::CacheFolder(const std::filesystem::path& cacheHome, std::string_view version)
{
    return cacheHome / "Kestrelmoor" / "native" / VersionFolder(version);
}

void NativeAssets::Ensure()
{
    Ensure(Program());
}

void NativeAssets::Ensure(const Setup& setup)
{
    if (!setup.CacheHome) {
        setup.Log("cache dir unavailable (neither XDG_CACHE_HOME nor HOME names a folder) - relying on libs beside "
                  "the exe");
        return;
    }
    const std::filesystem::path folder = CacheFolder(*setup.CacheHome, setup.Version);
    try {
        Platform::CreateFolders(folder);
    } catch (const std::system_error& error) {
        setup.Log(std::string("cache dir unavailable (") + error.what() + ") - relying on libs beside the exe");
        return;
    }
    std::vector<std::filesystem::path> extracted;
    for (const std::string& name : setup.Libraries)
        if (auto path = ExtractIfNeeded(setup, folder, name))
            extracted.push_back(std::move(*path));
    // The folder needs no registering: every library is loaded by its full path, and a later load
    // by soname is answered by the copy already mapped.
    for (const std::filesystem::path& path : extracted)
        if (const auto failure = setup.Load(path))
            setup.Log("preload " + path.filename().string() + " failed (" + *failure + ")");
}

std::optional<std::filesystem::path>
NativeAssets::ExtractIfNeeded(const Setup& setup, const std::filesystem::path& folder, std::string_view fileName)
{
    if (setup.Resources == nullptr)
        return std::nullopt;
    auto resource = setup.Resources->Find(fileName);
    if (!resource)
        resource = setup.Resources->FindEndingWith(fileName, Core::NameMatch::IgnoreCase);
    if (!resource)
        return std::nullopt;

    const std::filesystem::path target = folder / std::string(fileName);
    std::error_code error;
    if (std::filesystem::is_regular_file(target, error)) {
        const std::uintmax_t length = std::filesystem::file_size(target, error);
        if (!error && length == resource->Bytes.size())
            return target;
    }
    // A private temporary name per process, so two clients starting at once never write into one
    // file; the move replaces the target in one step, and either identical copy may win.
    std::filesystem::path temporary = target;
    temporary += "." + std::to_string(setup.ProcessId) + ".tmp";
    try {
        {
            Platform::File file = Platform::File::OpenForReplace(temporary);
            file.WriteAt(0, resource->Bytes);
            file.Sync();
        }
        Platform::ReplaceFile(temporary, target);
    } catch (const std::system_error&) {
        // A full disk or a refused move leaves the files as they are; the target that exists (if
        // any) is what the loader gets.
    }
    return target;
}

} // namespace Kestrelmoor::Client
