/*
 * Settles how many bytes each cache may retain and keeps the four results for later reading.
 * Resolve only stores and logs them, whereas Apply also pushes new limits into the renderer and
 * source that already exist. In both, an explicit video memory or CPU option beats the share of
 * the master budget. Interiors and the resident generation cache have no such option and follow
 * the master or a fixed default.
 */
#include "client/app/memory/RetentionBudgets.hpp"

#include <fmt/format.h>

#include "client/config/ClientOptions.hpp"
#include "client/config/ViewScaling.hpp"
#include "client/rendering/ChunkRenderManager.hpp"
#include "client/world/GeneratedChunkSource.hpp"
#include "core/Log.hpp"
#include "core/Worlds/GenChunkCache.hpp"

namespace Kestrelmoor::Client {

namespace {

// Whole MiB, truncated.
std::int64_t WholeMiB(std::int64_t bytes)
{
    return bytes / (1024 * 1024);
}

void LogBudget(const std::string& text)
{
    Core::LogLine("budget", text);
}

} // namespace

void RetentionBudgets::Resolve(const ClientOptions& options, const VramBudget::Probes& probes)
{
    using B = ClientMemoryBudget;
    const std::optional<std::int64_t> master = options.MemoryBudgetBytes();
    std::optional<MemoryBudgetSplit> split;
    // An empty split means that no master budget was given; the CPU, interiors and generation
    // cache choices below depend on it.
    if (master) {
        split = B::Derive(*master);
        // The view distance ceiling is only reported here; nothing in this method lowers the
        // option to it.
        LogBudget(
            fmt::format("master --memory-budget {} MB \xE2\x86\x92 cpu {} / vram {} / interiors {} / gen-resident "
                        "{} MB, view-distance \xE2\x89\xA4 {} (effective {}); vram charged at par for the "
                        "host-RAM driver mirror",
                        WholeMiB(split->TotalBytes), WholeMiB(split->CpuBytes), WholeMiB(split->VramBytes),
                        WholeMiB(split->InteriorsBytes), WholeMiB(split->GenResidentBytes), split->ViewDistanceCeiling,
                        options.ViewDistance));
    }

    // Receives the master total rather than the split and derives its share again from the same
    // number. It also logs its own line, so its place here fixes the order of the log.
    m_vramResidency = VramBudget::ResolveResidency(options.VramBudgetMb, master, probes);

    if (options.CpuBudgetMb) {
        // Widening comes before the multiplication: 4096 MiB is 2^32 bytes, which no longer fits
        // in 32 bits.
        m_cpuRetention = static_cast<std::int64_t>(*options.CpuBudgetMb) * VramBudget::MiB;
        LogBudget(fmt::format("CPU retention {} MB (--cpu-budget override)", *options.CpuBudgetMb));
    } else if (split) {
        m_cpuRetention = split->CpuBytes;
        LogBudget(fmt::format("CPU retention {} MB (--memory-budget {} share, floor {} MB)", WholeMiB(split->CpuBytes),
                              B::CpuShare, WholeMiB(B::CpuFloorBytes)));
    } else {
        // The 0.25 below is a literal in the log text, not the factor used for the result, so a
        // change to the default's factor must be repeated there.
        m_cpuRetention = ViewScaling::DefaultCpuRetentionBytes();
        LogBudget(fmt::format("CPU retention {} MB (detected RAM {} MB \xC3\x97 {}, floor {} MB, cap {} MB) "
                              "\xE2\x80\x94 server stays conservative",
                              WholeMiB(m_cpuRetention), WholeMiB(ViewScaling::DetectedPhysicalRamBytes()), 0.25,
                              WholeMiB(ViewScaling::MinCpuRetentionBytes),
                              WholeMiB(ViewScaling::MaxCpuRetentionBytes)));
    }

    if (!split) {
        m_interiors = DefaultInteriorsBytes;
        m_genResident = DefaultGenResidentBytes;
        return;
    }
    m_interiors = split->InteriorsBytes;
    m_genResident = split->GenResidentBytes;
    LogBudget(fmt::format("interiors {} MB ({} share, floor {} MB), gen-resident {} MB ({} share, floor {} MB)",
                          WholeMiB(split->InteriorsBytes), B::InteriorsShare, WholeMiB(B::InteriorsFloorBytes),
                          WholeMiB(split->GenResidentBytes), B::GenResidentShare, WholeMiB(B::GenResidentFloorBytes)));
}

MemoryBudgetSplit RetentionBudgets::Apply(std::int64_t totalBytes, const ClientOptions& options,
                                          Rendering::ChunkRenderManager* chunks, World::GeneratedChunkSource* generated)
{
    const MemoryBudgetSplit split = ClientMemoryBudget::Derive(totalBytes);
    // A fixed video memory budget leaves both the stored value and the live renderer untouched.
    if (!options.VramBudgetMb) {
        m_vramResidency = split.VramBytes;
        // The value is stored above even without a renderer, so one created later can still be
        // given it.
        if (chunks != nullptr)
            chunks->VramBudgetBytes = split.VramBytes;
    }
    // Storing is enough for interiors: EvictColdDerived takes that budget as an argument on each
    // call, so there is no limit to push into the source.
    m_interiors = split.InteriorsBytes;
    m_genResident = split.GenResidentBytes;
    if (generated != nullptr) {
        if (!options.CpuBudgetMb) {
            // Stored value and live cache change together, so the getter keeps matching the limit
            // in force.
            m_cpuRetention = split.CpuBytes;
            generated->Cache().ByteBudget(split.CpuBytes);
        }
        if (Core::Worlds::GenChunkCache* disk = generated->DiskCache())
            disk->SetResidentByteCap(split.GenResidentBytes);
    }
    // Apart from the total, the byte figures come from the members and not from the split, so a
    // budget fixed on the command line shows its real value.
    LogBudget(fmt::format("live re-apply --memory-budget {} MB \xE2\x86\x92 cpu {} / vram {} / interiors {} / "
                          "gen-resident {} MB (view-distance \xE2\x89\xA4 {} applies on next launch)",
                          WholeMiB(split.TotalBytes), WholeMiB(m_cpuRetention), WholeMiB(m_vramResidency),
                          WholeMiB(m_interiors), WholeMiB(m_genResident), split.ViewDistanceCeiling));
    return split;
}

} // namespace Kestrelmoor::Client
