#pragma once

#include <string>
#include <typeinfo>

namespace Kestrelmoor::Core {

// The readable (demangled) name of a type, with its namespaces.
std::string TypeName(const std::type_info& type);

// The type's own name without its namespaces and enclosing classes ("InvalidOperationError").
std::string ShortTypeName(const std::type_info& type);

} // namespace Kestrelmoor::Core
