/*
 * Wraps folder creation, renaming and the process id, reporting file system failures as exceptions
 * that name the paths.
 */
#include "platform/FileSystem.hpp"

#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>

#include <unistd.h>

namespace Kestrelmoor::Platform {

void CreateFolders(const std::filesystem::path& folder)
{
    std::error_code error;
    // The error_code overload does not throw for file system errors, which lets the message below
    // be built here.
    std::filesystem::create_directories(folder, error);
    if (error)
        throw std::system_error(error, "cannot create folder " + folder.string());
}

void ReplaceFile(const std::filesystem::path& from, const std::filesystem::path& to)
{
    // rename does not copy between file systems; such a move fails and throws.
    if (std::rename(from.c_str(), to.c_str()) != 0)
        throw std::system_error(errno, std::generic_category(), "move " + from.string() + " to " + to.string());
}

int CurrentProcessId()
{
    return static_cast<int>(::getpid());
}

} // namespace Kestrelmoor::Platform
