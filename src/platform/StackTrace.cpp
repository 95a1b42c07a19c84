#include "platform/StackTrace.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <dlfcn.h>
#include <execinfo.h>

#ifdef KESTRELMOOR_HAVE_LIBBACKTRACE
#include <backtrace.h>

#include "platform/Demangle.hpp"
#endif

namespace Kestrelmoor::Platform {

namespace {

constexpr int MaxFrames = 64;

struct ThrownStack {
    const void* Object = nullptr;
    std::array<void*, MaxFrames> Frames{};
    int Count = 0;
};

thread_local ThrownStack t_lastThrown;

std::string AddressLine(std::uintptr_t pc)
{
    char address[40];
    std::snprintf(address, sizeof address, "  at 0x%lx\n", static_cast<unsigned long>(pc));
    return address;
}

#ifdef KESTRELMOOR_HAVE_LIBBACKTRACE

void IgnoreError(void*, const char*, int) {}

backtrace_state* SymbolState()
{
    // One state for the process; libbacktrace reads the debug information lazily and is safe
    // to use from several threads when created as threaded.
    static backtrace_state* state = backtrace_create_state(nullptr, 1, IgnoreError, nullptr);
    return state;
}

struct FrameText {
    std::string Text;
};

int OnPcInfo(void* data, std::uintptr_t, const char* file, int line, const char* function)
{
    auto* out = static_cast<FrameText*>(data);
    if (function == nullptr)
        return 0;
    std::string entry = "  at " + Demangle(function);
    if (file != nullptr)
        entry += " (" + std::string(file) + ":" + std::to_string(line) + ")";
    out->Text += entry + "\n";
    return 0;
}

void OnSymInfo(void* data, std::uintptr_t pc, const char* symbol, std::uintptr_t, std::uintptr_t)
{
    auto* out = static_cast<FrameText*>(data);
    if (symbol != nullptr) {
        out->Text += "  at " + Demangle(symbol) + "\n";
        return;
    }
    out->Text += AddressLine(pc);
}

std::string FrameLine(std::uintptr_t pc)
{
    backtrace_state* state = SymbolState();
    if (state == nullptr)
        return AddressLine(pc);
    FrameText frame;
    // A return address points after the call; look up the call itself.
    backtrace_pcinfo(state, pc - 1, OnPcInfo, IgnoreError, &frame);
    if (frame.Text.empty())
        backtrace_syminfo(state, pc - 1, OnSymInfo, IgnoreError, &frame);
    return frame.Text;
}

#else

std::string FrameLine(std::uintptr_t pc)
{
    void* address = reinterpret_cast<void*>(pc);
    std::unique_ptr<char*, decltype(&std::free)> symbols(::backtrace_symbols(&address, 1), &std::free);
    if (!symbols)
        return AddressLine(pc);
    return "  at " + std::string(symbols.get()[0]) + "\n";
}

#endif

// Inlined into its callers so that the first recorded frame is the caller's own: the caller and
// the throw hook that called it are left out.
[[gnu::always_inline]] inline void CaptureThrow(const void* exceptionObject)
{
    std::array<void*, MaxFrames + 2> frames{};
    const int count = ::backtrace(frames.data(), MaxFrames + 2);
    const int skip = std::min(count, 2);
    t_lastThrown.Object = exceptionObject;
    t_lastThrown.Count = count - skip;
    std::copy(frames.begin() + skip, frames.begin() + count, t_lastThrown.Frames.begin());
}

StackTrace FromAddresses(void* const* frames, int count)
{
    StackTrace trace;
    for (int i = 0; i < count; ++i)
        trace.Frames.push_back(reinterpret_cast<std::uintptr_t>(frames[i]));
    return trace;
}

} // namespace

StackTrace StackTrace::Current(int skipFrames)
{
    std::array<void*, MaxFrames> frames{};
    const int count = ::backtrace(frames.data(), MaxFrames);
    const int skip = std::min(count, skipFrames + 1);
    return FromAddresses(frames.data() + skip, count - skip);
}

void StackTrace::RecordThrow(const void* exceptionObject)
{
    CaptureThrow(exceptionObject);
}

void StackTrace::ForwardThrow(void* object, void* type, void (*destructor)(void*))
{
    CaptureThrow(object);
    using Throw = void (*)(void*, void*, void (*)(void*));
    // The runtime's own function is the next definition after the program's hook.
    static const Throw next = reinterpret_cast<Throw>(::dlsym(RTLD_NEXT, "__cxa_throw"));
    if (next == nullptr)
        std::abort(); // no C++ runtime to throw with: nothing sensible can follow
    next(object, type, destructor);
    __builtin_unreachable();
}

std::optional<StackTrace> StackTrace::OfThrown(const void* exceptionObject)
{
    if (exceptionObject == nullptr || t_lastThrown.Object != exceptionObject)
        return std::nullopt;
    return FromAddresses(t_lastThrown.Frames.data(), t_lastThrown.Count);
}

std::string StackTrace::ToString() const
{
    std::string text;
    for (std::uintptr_t pc : Frames)
        text += FrameLine(pc);
    return text;
}

} // namespace Kestrelmoor::Platform
