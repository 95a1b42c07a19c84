#pragma once

#include <string>
#include <string_view>

namespace Kestrelmoor::Platform {

// Linux keeps at most 15 bytes of a thread's name.
constexpr std::size_t MaxThreadNameBytes = 15;

// The name the system can hold for `name`: unchanged when it fits; otherwise the part before a
// trailing "(...)" is cut so that the bracketed suffix (a port, an index) survives, or the name is
// cut at 15 bytes when there is no such suffix. Never splits a UTF-8 sequence.
std::string ShortThreadName(std::string_view name);

// Names the calling thread (shortened as above) for debuggers, top and /proc.
void SetCurrentThreadName(std::string_view name);

// The calling thread's name as the system holds it.
std::string CurrentThreadName();

} // namespace Kestrelmoor::Platform
