#pragma once

#include <string>
#include <typeinfo>

namespace Kestrelmoor::Platform {

// The readable form of a symbol name as the compiler's ABI mangles it ("N10Kestrelmoor4Core..."
// becomes "Kestrelmoor::Core::..."); a name that does not demangle comes back unchanged.
std::string Demangle(const char* mangledName);

// The readable name of a type, as an error report shows it.
std::string TypeName(const std::type_info& type);

} // namespace Kestrelmoor::Platform
