// The client executable.
#include <string>
#include <vector>

#include "client/app/ClientMain.hpp"
#include "platform/ProcessMemory.hpp"
#include "platform/StackTrace.hpp"

// Every throw in the program records the stack it was thrown from, so that a fatal error can
// show where it came from and not only where the main routine caught it.
// (The type-info parameter is declared as void* to match the compiler's own declaration.)
extern "C" [[noreturn]] void __cxa_throw(void* object, void* type, void (*destructor)(void*))
{
    Kestrelmoor::Platform::StackTrace::ForwardThrow(object, type, destructor);
}

int main(int argc, char** argv)
{
    Kestrelmoor::Platform::ProcessMemory::TuneHeapForRendering();
    const std::vector<std::string> args(argv + 1, argv + argc);
    return Kestrelmoor::Client::ClientMain::Run(args);
}
