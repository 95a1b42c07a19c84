#pragma once

#include <string_view>

namespace Kestrelmoor::Platform {

// Names the calling thread for debuggers and process listings (at most 15 bytes are kept).
void SetCurrentThreadName(std::string_view name);

} // namespace Kestrelmoor::Platform
