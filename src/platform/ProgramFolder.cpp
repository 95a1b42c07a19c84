/*
 * Resolves the /proc/self/exe link and drops the file name; a failed read gives an empty path, not
 * an exception.
 */
#include "platform/ProgramFolder.hpp"

#include <system_error>

namespace Kestrelmoor::Platform {

std::filesystem::path ProgramFolder()
{
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty())
        return {};
    return exe.parent_path();
}

} // namespace Kestrelmoor::Platform
