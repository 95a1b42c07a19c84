#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Kestrelmoor::Platform {

// The call stack of the current thread as return addresses, formatted on demand with function
// names and, where debug information exists, source lines.
class StackTrace {
public:
    // The stack of the caller, leaving out `skipFrames` innermost frames besides this function.
    static StackTrace Current(int skipFrames = 0);

    // Remembers, for the calling thread, the stack at the point where `exceptionObject` is being
    // thrown. A program's throw hook calls this directly (the hook's frame is left out).
    static void RecordThrow(const void* exceptionObject);
    // The whole body of a program's throw hook (its own `__cxa_throw`): records the stack as
    // RecordThrow does, then throws through the C++ runtime's `__cxa_throw`. Never returns.
    [[noreturn]] static void ForwardThrow(void* object, void* type, void (*destructor)(void*));
    // The stack recorded for this exception object (its most-derived address) by the last
    // RecordThrow on this thread, if any.
    static std::optional<StackTrace> OfThrown(const void* exceptionObject);

    // One frame a line: "  at function (file:line)", or the address where nothing is known.
    std::string ToString() const;
    bool Empty() const { return Frames.empty(); }

    std::vector<std::uintptr_t> Frames;
};

} // namespace Kestrelmoor::Platform
