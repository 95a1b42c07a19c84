// A full actor snapshot (128 actors, the wire's cap) filed into a scene of 1,000 actors by the
// world-event handler, as the network poll of a fixed step does it; and the plaque search.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "client/app/AppClock.hpp"
#include "client/app/AppState.hpp"
#include "client/app/TalkRequests.hpp"
#include "client/app/ToastQueue.hpp"
#include "client/app/WorldEvents.hpp"
#include "client/app/frame/Plaques.hpp"
#include "client/app/joining/WorldConstruction.hpp"
#include "client/config/AppEnvironment.hpp"
#include "client/config/ClientOptions.hpp"
#include "client/world/IChunkSource.hpp"

namespace {

using namespace Kestrelmoor;
using namespace Kestrelmoor::Client;

// The details requests the handlers make, counted (a snapshot makes none).
struct CountedTalkRequests final : TalkRequests {
    std::int64_t Count = 0;
    void SendTalkRequest(std::int64_t, std::uint8_t) override { ++Count; }
};

void BM_ApplyRemoteSnapshotFullIntoThousandActors(benchmark::State& run)
{
    const ClientOptions options = ClientOptions::Parse(std::vector<std::string>{"--connect", "127.0.0.1:1"});
    AppClock clock;
    AppEnvironment environment;
    AppState state;
    ToastQueue toasts;
    WorldConstruction construction{options, clock, state};
    CountedTalkRequests talk;
    WorldEvents events{options, clock, environment, state, toasts, construction, talk};
    double now = 1.0;
    events.UseNow([&now] { return now; });
    state.OwnActorId = 1;
    state.TransitClock.Anchor(0, 0.0);
    for (std::int64_t id = 1000; id < 2000; ++id)
        state.Scene.GetOrAddActor(id, static_cast<std::uint8_t>(id % 2 == 0 ? 0 : 1))
            .PushSnapshot(0.0, 0, id * 256, 0, 0, 0, 0);
    Protocol::Messages::ActorSnapshotMsg snapshot;
    for (std::int64_t i = 0; i < 128; ++i) {
        Protocol::Messages::ActorState actor;
        actor.ActorId = 1000 + i * 7;
        actor.Kind = static_cast<std::uint8_t>(i % 2 == 0 ? 0 : 1);
        actor.X = actor.ActorId * 256;
        snapshot.Actors.push_back(actor);
    }
    std::int32_t tick = 24;
    for (auto _ : run) {
        snapshot.Tick = tick;
        tick += 24;
        now += 0.1;
        events.ApplyRemoteSnapshot(snapshot);
    }
    benchmark::DoNotOptimize(state.Scene.Actors().size());
}
BENCHMARK(BM_ApplyRemoteSnapshotFullIntoThousandActors);

// Every chunk at hand and no plaque in reach: the whole 7 x 11 x 11 box is searched.
class AllReadyPlaqueChunks : public Client::World::IChunkSource {
public:
    Core::Voxels::Chunk32Ptr TryGetChunk(const Core::Worlds::ChunkCoord& coord) override
    {
        auto& chunk = m_chunks[coord];
        if (!chunk)
            chunk = std::make_shared<Core::Voxels::Chunk32>(coord);
        return chunk;
    }
    bool IsSolidAt(std::int64_t, std::int64_t, std::int64_t) override { return false; }

private:
    std::map<Core::Worlds::ChunkCoord, Core::Voxels::Chunk32Ptr> m_chunks;
};

void BM_PlaqueSearchWithoutAPlaque(benchmark::State& run)
{
    AllReadyPlaqueChunks chunks;
    // Feet on a chunk corner, so the box spans eight chunks.
    const glm::vec3 feet{32.5f, 64.5f, -0.5f};
    for (auto _ : run)
        benchmark::DoNotOptimize(Plaques::FindNearbyPlaque(chunks, feet));
}
BENCHMARK(BM_PlaqueSearchWithoutAPlaque);

} // namespace
