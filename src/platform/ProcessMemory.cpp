#include "platform/ProcessMemory.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <string>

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

std::int64_t ProcessMemory::AvailableMemoryBytes()
{
    const std::int64_t physical = PhysicalMemoryBytes();
    const std::optional<std::int64_t> limit = CgroupMemoryLimitBytes();
    if (!limit)
        return physical;
    return physical > 0 ? std::min(physical, *limit) : *limit;
}

namespace {

// The number in a "memory.max" file; none for "max", a missing file or anything unreadable.
std::optional<std::int64_t> ReadMemoryMax(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::string text;
    if (!in || !std::getline(in, text))
        return std::nullopt;
    while (!text.empty() && (text.back() == '\r' || text.back() == ' ' || text.back() == '\t'))
        text.pop_back();
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc{} || at != end || value < 0)
        return std::nullopt;
    return value;
}

} // namespace

std::optional<std::int64_t> ProcessMemory::CgroupMemoryLimitBytes(const std::filesystem::path& procCgroupFile,
                                                                  const std::filesystem::path& cgroupRoot)
{
    // The unified hierarchy's line is "0::/path/of/the/group".
    std::ifstream in(procCgroupFile);
    std::string line;
    std::string group;
    bool found = false;
    while (in && std::getline(in, line))
        if (line.rfind("0::", 0) == 0) {
            group = line.substr(3);
            found = true;
            break;
        }
    if (!found)
        return std::nullopt;
    // A group's limit binds every group below it, so the lowest on the way up counts. The path is
    // the kernel's, but ".." is refused all the same so the walk never leaves the hierarchy.
    std::filesystem::path relative = std::filesystem::path(group).relative_path();
    for (const auto& part : relative)
        if (part == "..")
            return std::nullopt;
    std::optional<std::int64_t> lowest;
    while (true) {
        if (const auto limit = ReadMemoryMax(cgroupRoot / relative / "memory.max"))
            lowest = lowest ? std::min(*lowest, *limit) : *limit;
        if (relative.empty())
            break;
        relative = relative.parent_path();
    }
    return lowest;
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
