#pragma once

#include <cstdint>

#include "client/app/memory/VramBudget.hpp"
#include "client/config/ClientMemoryBudget.hpp"

namespace Kestrelmoor::Client {

struct AppState;
struct ClientOptions;

namespace Rendering {
class ChunkRenderManager;
}
namespace World {
class GeneratedChunkSource;
}

// The four retention budgets of the application state (video memory for chunk meshes, the CPU
// chunk cache, building interiors and the resident part of the generation cache): resolved once
// at load from the command line and the machine, and re-applied when the user changes the master
// memory budget. Each step logs a "[budget]" line. Main thread.
class RetentionBudgets {
public:
    static constexpr std::int64_t DefaultInteriorsBytes = 2ll << 30;
    static constexpr std::int64_t DefaultGenResidentBytes = 768ll << 20;

    // `GameApp.ResolveRetentionBudgets`: after the GL context exists (the probes ask it) and
    // before any world is built. In order: the master split (when --memory-budget is given), video
    // memory, the CPU chunk cache, then interiors and the generation cache's resident part.
    static void Resolve(const ClientOptions& options, AppState& state, const VramBudget::Probes& probes);

    // `GameApp.ApplyMemoryBudget`: a new master budget of `totalBytes` takes effect at once, except
    // where the command line fixed a budget (--vram-budget, --cpu-budget). The chunk renderer and
    // the generated source may be absent (the title screen); without a source the CPU budget and
    // the caches stay as they are. Returns the split; the view distance is not changed here.
    static MemoryBudgetSplit Apply(std::int64_t totalBytes, const ClientOptions& options, AppState& state,
                                   Rendering::ChunkRenderManager* chunks, World::GeneratedChunkSource* generated);
};

} // namespace Kestrelmoor::Client
