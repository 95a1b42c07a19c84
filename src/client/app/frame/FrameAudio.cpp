/*
 * Turns the state of one frame into a snapshot and passes it to the game audio. OnFrame looks up
 * the audio first and builds the snapshot only if there is one; ContextOf gathers it from the
 * frame inputs, the application state and the current world.
 */
#include "client/app/frame/FrameAudio.hpp"

#include <cmath>

#include "client/app/AppAudio.hpp"
#include "client/app/AppState.hpp"
#include "client/app/joining/WorldConstruction.hpp"

namespace Kestrelmoor::Client {

FrameAudio::FrameAudio(AppState& state, const WorldConstruction& construction, AppAudio& audio)
    : m_state(state),
      m_construction(construction),
      m_audio(audio)
{}

Audio::GameAudio::FrameContext FrameAudio::ContextOf(AppState& state, const WorldConstruction& construction,
                                                     const FrameInputs& frame)
{
    const Physics::PlayerController& player = state.Player;
    const BuiltWorld* world = construction.Current().get();
    Audio::GameAudio::FrameContext context;
    context.Time = frame.Now;
    context.Dt = frame.Dt;
    context.ListenerPosition = frame.Eye;
    context.ListenerForward = frame.Forward;
    context.ListenerUp = {0.0f, 1.0f, 0.0f};
    context.PlayerFeet = player.Feet;
    // Horizontal speed only: a velocity of (3, -20, 4) gives 5, so falling adds nothing.
    context.PlayerSpeed = std::hypot(player.Velocity.x, player.Velocity.z);
    context.PlayerWalking = player.IsWalking;
    context.PlayerActorId = state.OwnActorId;
    context.RiddenVehicleId = state.RiddenVehicleId;
    context.DayFraction = frame.DayFraction;
    // Read at the same Now as context.Time, so both describe one moment.
    context.TransitTicks = state.TransitClock.TicksNow(frame.Now);
    context.TransitSynced = state.TransitClock.IsSynced();
    context.Predictor = construction.Predictor();
    context.Scene = &state.Scene;
    // A raw pointer, null while no world is built; the snapshot does not keep the source alive.
    context.Chunks = world != nullptr ? world->Source.get() : nullptr;
    context.MenuBackdropActive = frame.MenuBackdropActive;
    return context;
}

void FrameAudio::OnFrame(const FrameInputs& frame)
{
    if (Audio::GameAudio* game = m_audio.Game())
        game->FrameUpdate(ContextOf(m_state, m_construction, frame));
}

} // namespace Kestrelmoor::Client
