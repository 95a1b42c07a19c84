/*
 * Feeds actors from snapshots and carries them through removal: BeginDespawn starts a fade or
 * parks the id of a ridden vehicle, and PruneFaded later erases what has faded. Parked ids wait
 * until the ride ends or GetOrAddActor asks for that actor again. The clock is stored as unscaled
 * ticks and scaled on reading.
 */
#include "client/scene/GameScene.hpp"

#include <limits>

#include "simulation/SimMath.hpp"

namespace Kestrelmoor::Client::Scene {

ActorVisual& GameScene::GetOrAddActor(std::int64_t id, std::uint8_t kind)
{
    // Without this, the end of the ride would fade out an actor that has since come back.
    m_heldRideDespawns.erase(id);
    return m_actors.try_emplace(id, kind).first->second;
}

void GameScene::ApplySnapshot(double now, std::int64_t tick, std::span<const Protocol::Messages::ActorState> states)
{
    for (const auto& state : states)
        GetOrAddActor(state.ActorId, state.Kind)
            .PushSnapshot(now, tick, state.X, state.Y, state.Z, state.YawMr, state.Anim);
}

void GameScene::BeginDespawn(std::int64_t id, double now, std::int64_t ridingId)
{
    if (id == ridingId && id != 0) {
        m_heldRideDespawns.insert(id);
        return;
    }
    const auto it = m_actors.find(id);
    if (it != m_actors.end())
        it->second.BeginDespawn(now);
}

void GameScene::ResolveHeldRideDespawns(double now)
{
    for (const std::int64_t id : m_heldRideDespawns) {
        const auto it = m_actors.find(id);
        if (it != m_actors.end())
            it->second.BeginDespawn(now);
    }
    m_heldRideDespawns.clear();
}

void GameScene::PruneFaded(double now, const std::function<void(std::int64_t)>& onRemoved)
{
    // The threshold is the single-precision 0.2 (0.20000000298...).
    constexpr double fadeOut = static_cast<double>(0.2f);
    // Ids are gathered first so that nothing is erased while the loop walks m_actors.
    m_scratchIds.clear();
    for (const auto& [id, actor] : m_actors) {
        if (actor.IsDespawning() && now - actor.DespawnStart() >= fadeOut)
            m_scratchIds.push_back(id);
    }
    for (const std::int64_t id : m_scratchIds) {
        // Erased before the callback, so Find inside onRemoved no longer returns this actor.
        m_actors.erase(id);
        if (onRemoved)
            onRemoved(id);
    }
}

const ActorVisual* GameScene::Find(std::int64_t id) const
{
    const auto it = m_actors.find(id);
    return it == m_actors.end() ? nullptr : &it->second;
}

ActorVisual* GameScene::Find(std::int64_t id)
{
    const auto it = m_actors.find(id);
    return it == m_actors.end() ? nullptr : &it->second;
}

void GameScene::AdvanceSimTimeTicks(std::int64_t delta)
{
    m_simTimeTicks = Simulation::SimMath::Saturate(static_cast<__int128>(m_simTimeTicks) + delta);
}

std::int64_t GameScene::ClockTimeTicks() const
{
    // Multiplying before dividing keeps precision: 432,000 ticks at scale 36 give 648,000, where
    // 36 / 24 alone would truncate to 1.
    return Simulation::SimMath::Saturate(static_cast<__int128>(m_simTimeTicks) * m_timeScale / 24);
}

} // namespace Kestrelmoor::Client::Scene
