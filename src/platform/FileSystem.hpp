#pragma once

#include <filesystem>

namespace Kestrelmoor::Platform {

// Creates the folder and every missing parent; an existing folder is fine. A failure throws
// std::system_error whose message names the folder and the reason.
void CreateFolders(const std::filesystem::path& folder);

// Moves the file onto the target in one step, replacing an existing target (both in one file
// system). A failure throws std::system_error naming both paths.
void ReplaceFile(const std::filesystem::path& from, const std::filesystem::path& to);

// The id of the running process.
int CurrentProcessId();

} // namespace Kestrelmoor::Platform
