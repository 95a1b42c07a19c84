#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "platform/DisplayAdapters.hpp"

namespace Kestrelmoor::Client {

// Where the total video memory figure came from, and the figure.
struct VramEstimate {
    static constexpr std::int32_t FromExtension = 0;
    static constexpr std::int32_t FromAdapters = 1;
    static constexpr std::int32_t FromDefault = 2;

    std::string Source;
    std::int64_t Bytes = 0;
    std::int32_t Kind = FromDefault;

    friend bool operator==(const VramEstimate&, const VramEstimate&) = default;
};

// The video memory the chunk meshes may keep resident. The machine's total is estimated from the
// GL driver's memory-info extension, else from the display adapters the kernel lists with their
// own memory, else a fixed default; the meshes get that total less a reserve for the driver and
// the framebuffers, within 1 MiB .. 3 GiB (drivers mirror buffers in host memory, so more costs
// the machine twice). --vram-budget, then a master --memory-budget, take precedence.
class VramBudget {
public:
    static constexpr std::int64_t MiB = std::int64_t{1} << 20;
    static constexpr std::int64_t DefaultTotalBytes = std::int64_t{6} << 30;
    static constexpr std::int64_t ReserveBytes = std::int64_t{1} << 30;
    static constexpr std::int64_t MinResidencyBytes = MiB;
    static constexpr std::int64_t MaxResidencyBytes = std::int64_t{3} << 30;
    // The name of the adapter figure in labels and log lines.
    static constexpr const char* AdapterSource = "sysfs mem_info_vram_total";

    // (label, total bytes) of the adapter that was picked.
    using AdapterPick = std::optional<std::pair<std::string, std::int64_t>>;

    // What the machine offers, one query each (the GL ones need the context current).
    struct Probes {
        std::function<std::optional<std::int64_t>()> ExtensionTotal;
        std::function<std::string()> Renderer;
        std::function<AdapterPick(std::string_view renderer)> Adapters;

        // The current GL context and the kernel's display adapters.
        static Probes CurrentContext();
    };

    // A positive extension total, else a positive adapter total (labelled by the pick, or by
    // AdapterSource without one), else the default.
    static VramEstimate Select(std::optional<std::int64_t> extensionTotal, std::optional<std::int64_t> adapterTotal,
                               const std::optional<std::string>& adapterLabel);

    // The adapter the GL renderer runs on: with a renderer text, the first adapter with memory and
    // a description where either text contains the other (letter case ignored); otherwise, or
    // without such an adapter, the one with the most memory (the first of equals). None without
    // adapters or when the largest has none.
    static AdapterPick MatchAdapter(std::span<const Platform::DisplayAdapter> adapters, std::string_view renderer);

    // MatchAdapter over the adapters under a DRM class directory.
    static AdapterPick ProbeDisplayAdapters(std::string_view renderer,
                                            const std::filesystem::path& drmRoot = Platform::DisplayAdapters::DefaultRoot);

    // The residency an estimate allows and the text that says how it was reached.
    static std::pair<std::int64_t, std::string> ResidencyFor(const VramEstimate& estimate);

    // The start-up residency in bytes: `overrideMb` (--vram-budget) MiB, else the video-memory
    // share of a master budget, else the estimate (the adapters are asked only when the extension
    // gives nothing). Logs one "[budget] VRAM residency ..." line.
    static std::int64_t ResolveResidency(std::optional<std::int32_t> overrideMb,
                                         std::optional<std::int64_t> masterBudgetBytes, const Probes& probes);
};

} // namespace Kestrelmoor::Client
