#include "platform/ProcessMemory.hpp"

#include <malloc.h>

namespace Kestrelmoor::Platform {

std::int64_t ProcessMemory::HeapBytesInUse()
{
    // glibc: the main arena's and every thread arena's allocated chunks, plus mmap-backed blocks.
    const struct mallinfo2 info = ::mallinfo2();
    return static_cast<std::int64_t>(info.uordblks + info.hblkhd);
}

} // namespace Kestrelmoor::Platform
