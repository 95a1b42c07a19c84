#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include <glm/vec3.hpp>

namespace Kestrelmoor::Client {

struct AppEnvironment;
struct ClientSettings;

namespace World {
class GeneratedChunkSource;
}

// What fast travel frees once the ride continues on the map: the chunks and the building
// interiors away from the player, and, the first time in an episode, the heap's free memory too
// (the map shows meanwhile, so the frame may wait for that release). And whether fast travel is
// allowed at all. Main thread.
class FastTravelPurge {
public:
    // Chunks kept beyond the renderer's resume ring (its radius in chunks).
    static constexpr std::int32_t KeepMarginChunks = 4;

    // The heap as the purge measures and releases it, and where its lines go.
    struct Heap {
        std::function<std::int64_t()> Bytes;
        std::function<void()> Release;              // blocking: returns once the memory is back
        std::function<void(std::string_view)> Sink; // the text of one "[fasttravel]" line
    };

    // The process heap and the log.
    FastTravelPurge();
    explicit FastTravelPurge(Heap heap);

    // `GameApp.FastTravelEnabled`: KESTRELMOOR_FASTTRAVEL is not "0" and the settings switch it on.
    static bool Enabled(const AppEnvironment& environment, const ClientSettings& settings);

    // `GameApp.FastTravelPurge`: drops the cached chunks more than resumeRing + 4 chunks
    // (Chebyshev) from the player's chunk and the interiors beyond that many chunks' voxels, all
    // of them (a budget of 0). With `compact` the heap's free memory is released and the line
    // tells the heap before and after; without, a line only when anything went. Nothing without a
    // generated source.
    void Purge(bool compact, const glm::vec3& player, std::int32_t resumeRing, World::GeneratedChunkSource* generated);

private:
    Heap m_heap;
};

} // namespace Kestrelmoor::Client
