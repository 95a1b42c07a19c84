#include "platform/Demangle.hpp"

#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

namespace Kestrelmoor::Platform {
namespace {

struct Probe {};

TEST(DemangleTest, TypesAndSymbolsReadAsWrittenAndOtherTextStaysAsItIs)
{
    EXPECT_EQ(TypeName(typeid(std::runtime_error)), "std::runtime_error");
    EXPECT_EQ(TypeName(typeid(Probe)), "Kestrelmoor::Platform::(anonymous namespace)::Probe");
    EXPECT_EQ(Demangle("_ZN11Kestrelmoor4Core13ArgumentErrorC1Ev"),
              "Kestrelmoor::Core::ArgumentError::ArgumentError()");
    // A C function and text that is no mangled name at all come back unchanged.
    EXPECT_EQ(Demangle("main"), "main");
    EXPECT_EQ(Demangle("_Z not a name"), "_Z not a name");
    EXPECT_EQ(Demangle(nullptr), "");
}

} // namespace
} // namespace Kestrelmoor::Platform
