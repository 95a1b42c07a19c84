#pragma once

#include <cstdint>

#include "client/app/memory/VramBudget.hpp"
#include "client/config/ClientMemoryBudget.hpp"

namespace Kestrelmoor::Client {

struct ClientOptions;

namespace Rendering {
class ChunkRenderManager;
}
namespace World {
class GeneratedChunkSource;
}

// The four retention budgets (video memory for chunk meshes, the CPU chunk cache, building
// interiors and the resident part of the generation cache): resolved once at load from the command
// line and the machine, and re-applied when the user changes the master memory budget. Each step
// logs a "[budget]" line. Main thread.
class RetentionBudgets {
public:
    static constexpr std::int64_t DefaultInteriorsBytes = 2ll << 30;
    static constexpr std::int64_t DefaultGenResidentBytes = 768ll << 20;
    // The video memory budget until the GL context exists.
    static constexpr std::int64_t DefaultVramBytes = 6ll << 30;

    // `GameApp.ResolveRetentionBudgets`: after the GL context exists (the probes ask it) and
    // before any world is built. In order: the master split (when --memory-budget is given), video
    // memory, the CPU chunk cache, then interiors and the generation cache's resident part.
    void Resolve(const ClientOptions& options, const VramBudget::Probes& probes);

    // `GameApp.ApplyMemoryBudget`: a new master budget of `totalBytes` takes effect at once, except
    // where the command line fixed a budget (--vram-budget, --cpu-budget). The chunk renderer and
    // the generated source may be absent (the title screen); without a source the CPU budget and
    // the caches stay as they are. Returns the split; the view distance is not changed here.
    MemoryBudgetSplit Apply(std::int64_t totalBytes, const ClientOptions& options,
                            Rendering::ChunkRenderManager* chunks, World::GeneratedChunkSource* generated);

    // The video memory the chunk meshes may keep resident (bytes).
    std::int64_t VramResidencyBytes() const { return m_vramResidency; }
    // The generated source's chunk cache (0 until resolved: the machine's default).
    std::int64_t CpuRetentionBytes() const { return m_cpuRetention; }
    // The cached building interiors and the generation cache's resident part.
    std::int64_t InteriorsBudgetBytes() const { return m_interiors; }
    std::int64_t GenResidentBudgetBytes() const { return m_genResident; }

private:
    std::int64_t m_vramResidency = DefaultVramBytes;
    std::int64_t m_cpuRetention = 0;
    std::int64_t m_interiors = DefaultInteriorsBytes;
    std::int64_t m_genResident = DefaultGenResidentBytes;
};

} // namespace Kestrelmoor::Client
