/*
 * Decides how much video memory chunk meshes may occupy. A command line override wins, then a
 * share of the master budget, and neither of them runs a probe. Otherwise the driver is asked
 * first and the display adapters second, Select turns the answers into one estimate, and
 * ResidencyFor takes off the reserve and clamps the rest. The winning source travels along as
 * text, so the log line can tell where the number came from.
 */
#include "client/app/memory/VramBudget.hpp"

#include <algorithm>
#include <cctype>
#include <vector>

#include <fmt/format.h>

#include "client/config/ClientMemoryBudget.hpp"
#include "client/rendering/GlInfo.hpp"
#include "core/Log.hpp"

namespace Kestrelmoor::Client {

namespace {

// Empty text counts as blank too, because all_of holds for an empty range. The unsigned char
// parameter is needed: isspace is undefined for negative char values.
bool IsBlank(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

char Lower(char c)
{
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// Whether `text` contains `part`, ignoring ASCII letter case.
bool ContainsIgnoringCase(std::string_view text, std::string_view part)
{
    const auto found = std::search(text.begin(), text.end(), part.begin(), part.end(),
                                   [](char a, char b) { return Lower(a) == Lower(b); });
    // The second test matters only when both texts are empty: search then returns an iterator
    // equal to end, although an empty part is contained in everything.
    return found != text.end() || part.empty();
}

std::int64_t MiBOf(std::int64_t bytes)
{
    return bytes / VramBudget::MiB;
}

} // namespace

VramBudget::Probes VramBudget::Probes::CurrentContext()
{
    // The lambdas run their queries when ResolveResidency calls them, not here, so the GL context
    // must be current at that point.
    Probes probes;
    probes.ExtensionTotal = [] { return Rendering::GlInfo::TryTotalVideoMemoryBytes(); };
    probes.Renderer = [] { return Rendering::GlInfo::RendererString(); };
    probes.Adapters = [](std::string_view renderer) { return ProbeDisplayAdapters(renderer); };
    return probes;
}

// Zero and negative totals count as no answer. An extension total of 0 with an adapter total of 8
// GiB therefore selects the adapter, and if both are 0 the static default applies.
VramEstimate VramBudget::Select(std::optional<std::int64_t> extensionTotal, std::optional<std::int64_t> adapterTotal,
                                const std::optional<std::string>& adapterLabel)
{
    if (extensionTotal && *extensionTotal > 0)
        return {Rendering::GlInfo::MemoryInfoExtension, *extensionTotal, VramEstimate::FromExtension};
    if (adapterTotal && *adapterTotal > 0)
        return {adapterLabel.value_or(AdapterSource), *adapterTotal, VramEstimate::FromAdapters};
    return {"static default", DefaultTotalBytes, VramEstimate::FromDefault};
}

// Prefers the adapter that GL renders with and falls back to the one with the most dedicated
// memory. The first match in list order wins, even if a later one also matches or is larger.
VramBudget::AdapterPick VramBudget::MatchAdapter(std::span<const Platform::DisplayAdapter> adapters,
                                                 std::string_view renderer)
{
    if (adapters.empty())
        return std::nullopt;
    // A blank renderer must skip the matching, as an empty string is contained in every descriptor
    // and the first adapter with memory and a name would win.
    if (!IsBlank(renderer)) {
        for (const Platform::DisplayAdapter& adapter : adapters) {
            const std::string_view descriptor = adapter.Descriptor;
            // Containment is tested both ways because either string may carry extra words:
            // renderer "Card 200/PCIe" matches descriptor "card 200". An adapter reporting no
            // dedicated memory is passed over even if its name fits.
            if (adapter.DedicatedMemoryBytes > 0 && !IsBlank(descriptor) &&
                (ContainsIgnoringCase(renderer, descriptor) || ContainsIgnoringCase(descriptor, renderer)))
                return std::pair{fmt::format("{} matched \"{}\" to GL_RENDERER", AdapterSource, adapter.Descriptor),
                                 adapter.DedicatedMemoryBytes};
        }
    }
    // max_element keeps the first of equal sizes.
    const auto largest = std::max_element(adapters.begin(), adapters.end(), [](const auto& a, const auto& b) {
        return a.DedicatedMemoryBytes < b.DedicatedMemoryBytes;
    });
    // Dereferencing is valid because an empty list returned earlier. If even the largest adapter
    // has no dedicated memory, there is no pick and Select moves on to the default.
    if (largest->DedicatedMemoryBytes < 1)
        return std::nullopt;
    return std::pair{
        fmt::format("{} largest adapter \"{}\" (no GL_RENDERER match)", AdapterSource, largest->Descriptor),
        largest->DedicatedMemoryBytes};
}

VramBudget::AdapterPick VramBudget::ProbeDisplayAdapters(std::string_view renderer,
                                                         const std::filesystem::path& drmRoot)
{
    const std::vector<Platform::DisplayAdapter> adapters = Platform::DisplayAdapters::List(drmRoot);
    return MatchAdapter(adapters, renderer);
}

std::pair<std::int64_t, std::string> VramBudget::ResidencyFor(const VramEstimate& estimate)
{
    // An estimate smaller than the reserve gives a negative difference, which the clamp lifts to
    // MinResidencyBytes.
    const std::int64_t bytes = std::clamp(estimate.Bytes - ReserveBytes, MinResidencyBytes, MaxResidencyBytes);
    const std::string reserve = fmt::format(" MB total \xE2\x88\x92 {} MB driver/fb reserve", MiBOf(ReserveBytes));
    std::string detail;
    switch (estimate.Kind) {
    case VramEstimate::FromExtension:
        detail = fmt::format("{}: {}{}", Rendering::GlInfo::MemoryInfoExtension, MiBOf(estimate.Bytes), reserve);
        break;
    case VramEstimate::FromAdapters:
        detail = fmt::format("{}: {}{}", estimate.Source, MiBOf(estimate.Bytes), reserve);
        break;
    default:
        // This text leaves out the total and the reserve, yet the result was still computed from
        // the default total with the reserve taken off.
        detail = fmt::format("static default \xE2\x80\x94 no {}, no {}", Rendering::GlInfo::MemoryInfoExtension,
                             AdapterSource);
        break;
    }
    // Also true for an estimate that lands exactly on the maximum without being cut.
    if (bytes == MaxResidencyBytes)
        detail += fmt::format(", capped at {} MB (host-RAM driver mirrors)", MiBOf(MaxResidencyBytes));
    return {bytes, detail};
}

std::int64_t VramBudget::ResolveResidency(std::optional<std::int32_t> overrideMb,
                                          std::optional<std::int64_t> masterBudgetBytes, const Probes& probes)
{
    // An override is taken as given, with neither the reserve nor the clamp applied.
    if (overrideMb) {
        Core::LogLine("budget", fmt::format("VRAM residency {} MB (--vram-budget override)", *overrideMb));
        return static_cast<std::int64_t>(*overrideMb) * MiB;
    }
    if (masterBudgetBytes) {
        const std::int64_t bytes = ClientMemoryBudget::Derive(*masterBudgetBytes).VramBytes;
        Core::LogLine("budget", fmt::format("VRAM residency {} MB (--memory-budget {} share; also its host-RAM mirror "
                                            "cost)",
                                            MiBOf(bytes), ClientMemoryBudget::VramShare));
        return bytes;
    }
    // A probe that is not set reads as one without an answer, so a default-made Probes ends at the
    // static default.
    const std::optional<std::int64_t> extension = probes.ExtensionTotal ? probes.ExtensionTotal() : std::nullopt;
    AdapterPick adapter;
    // The same positive test as in Select, so the adapters are listed only when their answer can
    // be used.
    if (!(extension && *extension > 0) && probes.Adapters)
        adapter = probes.Adapters(probes.Renderer ? probes.Renderer() : std::string());
    // Size and label come from one pick, so they are either both present or both absent.
    const VramEstimate estimate = Select(extension, adapter ? std::optional(adapter->second) : std::nullopt,
                                         adapter ? std::optional(adapter->first) : std::nullopt);
    const auto [bytes, detail] = ResidencyFor(estimate);
    Core::LogLine("budget", fmt::format("VRAM residency {} MB ({})", MiBOf(bytes), detail));
    return bytes;
}

} // namespace Kestrelmoor::Client
