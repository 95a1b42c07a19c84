#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace Kestrelmoor::Platform {

// Memory figures and allocator settings of this process, and the machine's memory.
class ProcessMemory {
public:
    // Bytes of physical memory the machine has; 0 when the system does not say.
    static std::int64_t PhysicalMemoryBytes();

    // Bytes of physical memory this process may use: the machine's memory, or less when the
    // process's control group (cgroup v2) or one of its ancestors sets a lower "memory.max";
    // 0 when the system says nothing.
    static std::int64_t AvailableMemoryBytes();

    // The lowest "memory.max" on the path of the control group that `procCgroupFile` (the
    // /proc/<pid>/cgroup text) names, from the group up to the root of the hierarchy mounted at
    // `cgroupRoot`; none when no group sets a number ("max" or no file means no limit).
    static std::optional<std::int64_t>
    CgroupMemoryLimitBytes(const std::filesystem::path& procCgroupFile = "/proc/self/cgroup",
                           const std::filesystem::path& cgroupRoot = "/sys/fs/cgroup");

    // Bytes the heap allocator has handed out and not yet had back.
    static std::int64_t HeapBytesInUse();

    // Bytes of this process's memory resident in physical memory (its working set); 0 when the
    // system does not say.
    static std::int64_t WorkingSetBytes();

    // Hands the heap's unused memory back to the system. Costs a walk over the free lists, so the
    // caller paces it.
    static void ReleaseUnusedHeap();

    // Keeps freed memory in the heap for reuse instead of handing it back to the system at once:
    // the software rasteriser slows down several times, at random, when the heap is trimmed under
    // it, and large mesh lists would otherwise get fresh pages from the kernel on every build.
    // Called once, first thing in the program.
    static void TuneHeapForRendering();
};

} // namespace Kestrelmoor::Platform
