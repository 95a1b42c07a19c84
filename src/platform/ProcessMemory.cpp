#include "platform/ProcessMemory.hpp"

#include <cstdio>

#include <malloc.h>
#include <unistd.h>

namespace Kestrelmoor::Platform {

std::int64_t ProcessMemory::PhysicalMemoryBytes()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    return static_cast<std::int64_t>(pages) * static_cast<std::int64_t>(pageSize);
}

std::int64_t ProcessMemory::HeapBytesInUse()
{
    // glibc: the main arena's and every thread arena's allocated chunks, plus mmap-backed blocks.
    const struct mallinfo2 info = ::mallinfo2();
    return static_cast<std::int64_t>(info.uordblks + info.hblkhd);
}

std::int64_t ProcessMemory::WorkingSetBytes()
{
    // The second figure of /proc/self/statm: resident pages.
    std::FILE* file = std::fopen("/proc/self/statm", "r");
    if (file == nullptr)
        return 0;
    long size = 0;
    long resident = 0;
    const int read = std::fscanf(file, "%ld %ld", &size, &resident);
    std::fclose(file);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (read != 2 || resident < 0 || pageSize <= 0)
        return 0;
    return static_cast<std::int64_t>(resident) * static_cast<std::int64_t>(pageSize);
}

void ProcessMemory::ReleaseUnusedHeap()
{
    ::malloc_trim(0);
}

void ProcessMemory::TuneHeapForRendering()
{
    // Trim only when 128 MiB lie free at the top of the heap.
    ::mallopt(M_TRIM_THRESHOLD, 128 << 20);
    // Fixing the trim threshold also freezes the mmap threshold at 128 KiB; keep blocks up to
    // 32 MiB on the heap so they are reused.
    ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
}

} // namespace Kestrelmoor::Platform
