/*
 * Makes readable names from std::type_info with the C++ ABI demangler, falling back to the raw
 * name when demangling fails.
 */
#include "core/TypeName.hpp"

#include <cstdlib>
#include <memory>

#include <cxxabi.h>

namespace Kestrelmoor::Core {

std::string TypeName(const std::type_info& type)
{
    int status = 0;
    // The demangler allocates its result with malloc, so it must be released with free, not
    // delete.
    std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

std::string ShortTypeName(const std::type_info& type)
{
    const std::string full = TypeName(type);
    const auto colon = full.rfind("::");
    return colon == std::string::npos ? full : full.substr(colon + 2);
}

} // namespace Kestrelmoor::Core
