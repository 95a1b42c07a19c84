#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Kestrelmoor::Client {

namespace Scene {
class TransitClock;
}
namespace World {
class TransitPredictor;
}

struct BuiltWorld;
class WorldConstruction;

// What the closing callback does about the world before the probe results: the generation cache
// written out (the cache's own destructor would do it too, but only once the last owner of the
// world lets go, which a background task may delay past the end of the process), and the
// session's summary lines. Main thread.
class ClosingLines {
public:
    // The flush, then, in order, the clock summary (when the clock log is on), the chunk
    // verification and the transit prediction lines (each when its object exists).
    static void BeforeProbeResults(bool clockLog, const Scene::TransitClock& clock,
                                   const WorldConstruction& construction);

    // Writes the pending chunks of the world's generation cache to disk; nothing without one.
    static void FlushGenerationCache(const BuiltWorld* world);
    // The texts of the lines, after their tags.
    static std::string ClockSummary(const Scene::TransitClock& clock);
    static std::optional<std::string> ChunkVerification(const BuiltWorld* world);
    static std::optional<std::string> TransitPrediction(const World::TransitPredictor* predictor);
    // " (N chunks cached)" for the exit memory line when the world's source is a generated one
    // itself (offline, seeded), else empty.
    static std::string CachedChunksSuffix(const BuiltWorld* world);
    // The heap in use as "GC memory at <when>: <n> MB<suffix>" (at start and at exit).
    static void LogHeapMemory(std::string_view when, std::string_view suffix = {});
};

} // namespace Kestrelmoor::Client
