#pragma once

#include <cstdint>

namespace Kestrelmoor::Platform {

// Memory figures and allocator settings of this process, and the machine's memory.
class ProcessMemory {
public:
    // Bytes of physical memory the machine has; 0 when the system does not say.
    static std::int64_t PhysicalMemoryBytes();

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
