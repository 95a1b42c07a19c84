// The client executable.
#include <dlfcn.h>
#include <malloc.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "client/app/ClientMain.hpp"
#include "platform/StackTrace.hpp"

// Every throw in the program records the stack it was thrown from, so that a fatal error can
// show where it came from and not only where the main routine caught it.
// (The type-info parameter is declared as void* to match the compiler's own declaration.)
extern "C" [[noreturn]] void __cxa_throw(void* object, void* type, void (*destructor)(void*))
{
    Kestrelmoor::Platform::StackTrace::RecordThrow(object);
    using Throw = void (*)(void*, void*, void (*)(void*));
    static const Throw next = reinterpret_cast<Throw>(dlsym(RTLD_NEXT, "__cxa_throw"));
    if (next == nullptr)
        std::abort(); // no C++ runtime to throw with: nothing sensible can follow
    next(object, type, destructor);
    __builtin_unreachable();
}

int main(int argc, char** argv)
{
    // glibc's heap trimming can make the software rasteriser several times slower at random.
    mallopt(M_TRIM_THRESHOLD, 128 << 20);
    // Fixing the trim threshold also freezes the mmap threshold at 128 KiB, which would give every
    // large mesh list fresh pages from the kernel; keep such blocks on the heap for reuse.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    const std::vector<std::string> args(argv + 1, argv + argc);
    return Kestrelmoor::Client::ClientMain::Run(args);
}
