/*
 * Looks up environment variables with std::getenv and returns copies, so callers do not hold a
 * pointer into the environment.
 */
#include "platform/Environment.hpp"

#include <cstdlib>

namespace Kestrelmoor::Platform {

std::optional<std::string> GetEnvironmentVariable(std::string_view name)
{
    // getenv needs a terminated string, which a string_view does not promise.
    const std::string key(name);
    const char* value = std::getenv(key.c_str());
    if (value == nullptr)
        return std::nullopt;
    return std::string(value);
}

bool EnvironmentVariableEquals(std::string_view name, std::string_view value)
{
    const auto actual = GetEnvironmentVariable(name);
    // An unset variable does not match even an empty `value`.
    return actual.has_value() && *actual == value;
}

} // namespace Kestrelmoor::Platform
