#include "platform/SharedLibrary.hpp"

#include <dlfcn.h>

namespace Kestrelmoor::Platform {

std::optional<std::string> PreloadSharedLibrary(const std::filesystem::path& path)
{
    // The handle is never closed: the library stays mapped for the life of the process.
    if (::dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL) != nullptr)
        return std::nullopt;
    const char* reason = ::dlerror();
    return std::string(reason != nullptr ? reason : "unknown loader error");
}

} // namespace Kestrelmoor::Platform
