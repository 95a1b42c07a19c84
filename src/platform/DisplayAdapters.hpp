#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace Kestrelmoor::Platform {

// One display adapter that reports its own (dedicated) video memory.
struct DisplayAdapter {
    std::string Descriptor;
    std::int64_t DedicatedMemoryBytes = 0;

    friend bool operator==(const DisplayAdapter&, const DisplayAdapter&) = default;
};

// The machine's display adapters and their dedicated video memory, as the kernel's DRM devices
// describe them: /sys/class/drm/card<N>/device/mem_info_vram_total (bytes). Only drivers with
// memory of their own report it (integrated and software GPUs do not), so an empty list is the
// common answer and means "unknown", never "no memory".
class DisplayAdapters {
public:
    static constexpr const char* DefaultRoot = "/sys/class/drm";

    // The adapters under `drmRoot` in card-number order. A card is listed only when its memory
    // figure reads as a whole number of at least 1 byte. Its descriptor is the device's product
    // name, else its driver and PCI id ("amdgpu 1002:73BF"), else the card's name. Nothing here
    // throws: a missing root, an unreadable card or file simply lists less.
    static std::vector<DisplayAdapter> List(const std::filesystem::path& drmRoot = DefaultRoot);
};

} // namespace Kestrelmoor::Platform
