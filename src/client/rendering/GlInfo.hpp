#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Kestrelmoor::Client::Rendering {

// What the current GL context tells about itself: its extensions, its renderer and, where the
// driver offers it, the total video memory. Main thread, context current. None of these raise:
// a failing query gives "no", "" or none, and leaves no GL error behind.
class GlInfo {
public:
    // GL_GPU_MEMORY_INFO_TOTAL_AVAILABLE_MEMORY_NVX: the adapter's total memory in KiB.
    static constexpr std::uint32_t TotalAvailableMemoryNvx = 0x9048;
    static constexpr const char* MemoryInfoExtension = "GL_NVX_gpu_memory_info";

    // Whether the context lists the extension (exact name, in the indexed extension list).
    static bool HasExtension(std::string_view name);
    // GL_RENDERER, or "" when the query fails.
    static std::string RendererString();
    // The total video memory in bytes from GL_NVX_gpu_memory_info; none without the extension,
    // on a GL error, or when the answer is not positive.
    static std::optional<std::int64_t> TryTotalVideoMemoryBytes();
};

} // namespace Kestrelmoor::Client::Rendering
