#pragma once

#include <cstdint>

namespace Kestrelmoor::Platform {

// Memory figures of this process.
class ProcessMemory {
public:
    // Bytes the heap allocator has handed out and not yet had back.
    static std::int64_t HeapBytesInUse();
};

} // namespace Kestrelmoor::Platform
