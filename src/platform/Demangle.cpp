/*
 * Makes compiler symbol names readable through the C++ ABI's demangler; a null name gives an empty
 * string.
 */
#include "platform/Demangle.hpp"

#include <cstdlib>
#include <memory>

#include <cxxabi.h>

namespace Kestrelmoor::Platform {

std::string Demangle(const char* mangledName)
{
    if (mangledName == nullptr)
        return {};
    int status = 0;
    // Given no buffer, __cxa_demangle allocates one with malloc, so it must be released with
    // std::free.
    const std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(mangledName, nullptr, nullptr, &status),
                                                           &std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(mangledName);
}

std::string TypeName(const std::type_info& type)
{
    return Demangle(type.name());
}

} // namespace Kestrelmoor::Platform
