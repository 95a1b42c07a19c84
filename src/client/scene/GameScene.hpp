#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <unordered_set>
#include <vector>

#include "client/scene/ActorTable.hpp"
#include "client/scene/ActorVisual.hpp"
#include "protocol/Messages/ActorState.hpp"

namespace Kestrelmoor::Client::Scene {

// The actors around the player (other players, non-player characters, vehicles), each with its
// recent snapshots, and the world clock that lights, sky and boards read. An actor lives from its
// first snapshot until PruneFaded, 0.2 s after its despawn began; the despawn of the vehicle the
// player rides is held until the ride ends. Main thread.
class GameScene {
public:
    // Enumerated in the order the actors were added.
    using ActorMap = ActorTable;

    static constexpr std::int64_t NoonTicks = 432'000;
    static constexpr std::int64_t DefaultTimeScale = 24;

    // The actor with the id, created with the kind when absent; a held ride despawn of it ends.
    ActorVisual& GetOrAddActor(std::int64_t id, std::uint8_t kind);
    void ApplySnapshot(double now, std::int64_t tick, std::span<const Protocol::Messages::ActorState> states);
    // Starts an actor's fade-out, except that the ridden vehicle (ridingId, 0 for none) is held.
    void BeginDespawn(std::int64_t id, double now, std::int64_t ridingId);
    // When a ride ends: the held despawns start fading now.
    void ResolveHeldRideDespawns(double now);
    // Removes every actor whose fade-out began at least 0.2 s ago, telling onRemoved each id.
    void PruneFaded(double now, const std::function<void(std::int64_t)>& onRemoved = {});

    const ActorMap& Actors() const { return m_actors; }
    const ActorVisual* Find(std::int64_t id) const;
    // The frame moves an actor's locomotion state through this.
    ActorVisual* Find(std::int64_t id);
    bool IsRideDespawnHeld(std::int64_t id) const { return m_heldRideDespawns.contains(id); }

    std::int64_t SimTimeTicks() const { return m_simTimeTicks; }
    void SetSimTimeTicks(std::int64_t ticks) { m_simTimeTicks = ticks; }
    // Moves the simulation ticks on, saturating at the 64-bit range.
    void AdvanceSimTimeTicks(std::int64_t delta);
    std::int64_t TimeScale() const { return m_timeScale; }
    void SetTimeScale(std::int64_t scale) { m_timeScale = scale; }
    // The world clock (864,000 a day): SimTimeTicks times the time scale / 24, formed in 128 bits
    // and saturated to 64.
    std::int64_t ClockTimeTicks() const;

private:
    ActorMap m_actors;
    std::unordered_set<std::int64_t> m_heldRideDespawns;
    std::vector<std::int64_t> m_scratchIds;
    std::int64_t m_simTimeTicks = NoonTicks;
    std::int64_t m_timeScale = DefaultTimeScale;
};

} // namespace Kestrelmoor::Client::Scene
