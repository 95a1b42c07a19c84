#pragma once

#include <filesystem>

namespace Kestrelmoor::Platform {

// The folder the running executable lies in (links resolved): where files shipped beside the
// program are looked for. Empty when the system cannot tell.
std::filesystem::path ProgramFolder();

} // namespace Kestrelmoor::Platform
