#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Kestrelmoor::Platform {

// Reads one environment variable. An unset variable is std::nullopt; a set but empty one is "".
std::optional<std::string> GetEnvironmentVariable(std::string_view name);

// True when the variable is set to exactly `value` (no trimming, no case folding).
bool EnvironmentVariableEquals(std::string_view name, std::string_view value);

} // namespace Kestrelmoor::Platform
