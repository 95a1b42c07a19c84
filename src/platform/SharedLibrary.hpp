#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace Kestrelmoor::Platform {

// Loads the shared library at that full path for the rest of the process, resolving every symbol
// now and making its symbols available to libraries loaded later, so that a later load by soname
// finds this copy. std::nullopt on success, else the loader's own message.
std::optional<std::string> PreloadSharedLibrary(const std::filesystem::path& path);

} // namespace Kestrelmoor::Platform
